#pragma once

#include <string>

#include "gift/bank.h"

namespace gift {

// A bank as GIFT text in UTF-8 that read_bank reads back to the same bank, and Moodle imports.
std::string write_gift(const Bank& bank);

}  // namespace gift
