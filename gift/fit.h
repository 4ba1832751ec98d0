#pragma once

#include "gift/text.h"

namespace gift {

// What fits the screen: statements wrapped into two rows, the widths of options and names, the counts of
// categories and topics, the category labels on the menu bar.
Bank fit(const ParsedBank& cp437, Diagnostics& diagnostics);

}  // namespace gift
