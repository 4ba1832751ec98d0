#pragma once

#include "gift/text.h"

namespace gift {

// What fits the screen: statements wrapped into two rows and options of their width, or the question is
// left out; names cut to fit their place, with a warning; more categories or topics than the menu holds
// an error. Topics and categories left with no question are not kept.
Bank fit(const ParsedBank& cp437, Diagnostics& diagnostics);

}  // namespace gift
