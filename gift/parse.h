#pragma once

#include <string_view>

#include "gift/text.h"

namespace gift {

// GIFT syntax: valid UTF-8 without its byte order mark in; categories, topics and the questions that can
// be played (multiple choice with one right answer, true or false) out, in the order of first use, with
// their texts still in UTF-8 and unfitted. Questions before any category go into one topic of file_topic's
// name. Faults go to diagnostics, and so do the questions left out.
ParsedBank parse(std::string_view utf8, std::string_view file_topic, Diagnostics& diagnostics);

}  // namespace gift
