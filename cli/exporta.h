#pragma once

#include "gift/bank.h"

namespace cli {

// The program's own questions as a teacher's bank: the menu's names and the statements without padding.
gift::Bank banco_incorporado();

}  // namespace cli
