#pragma once

#include <string>

#include "console/cell_screen.h"

namespace tools {

// The screen as an SVG picture, the way a VGA text screen shows it: every cell its code page 437 glyph in
// its foreground colour on its background colour, in a monospace font. The cursor is not drawn.
std::string svg_screen(const console::CellScreen& screen);

}  // namespace tools
