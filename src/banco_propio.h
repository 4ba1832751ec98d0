#pragma once

#include "gift/bank.h"

// The whole program on a teacher's bank: the same menu, question screen and topic runs as the built-in
// bank, with that bank's categories, topics and questions. The result is the exit status.
int trivel1(const gift::Bank& banco);
