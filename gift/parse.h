#pragma once

#include <string_view>

#include "gift/text.h"

namespace gift {

// GIFT syntax: valid UTF-8 without its byte order mark in; categories, topics and multiple-choice questions
// out, in the order of first use, with their texts still in UTF-8 and unfitted. Faults go to diagnostics.
ParsedBank parse(std::string_view utf8, Diagnostics& diagnostics);

}  // namespace gift
