#pragma once

#include <cstdint>
#include <optional>

#include "gift/bank.h"

// The whole program on a teacher's bank: the same menu, question screen and topic runs as the built-in
// bank, with that bank's categories, topics and questions. Each time a question comes up in a run its
// options are shuffled by a source of that seed (but for true or false); without a seed they keep the
// file's order. The result is the exit status.
int trivel1(const gift::Bank& banco, std::optional<std::uint32_t> semilla);
