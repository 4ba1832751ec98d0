#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// QR codes of the classroom's address, for a phone's camera: on the console at start and on the teacher's
// page. Built with libqrencode where it is found; without it there is no code, and nothing else changes.
namespace qr {

// A QR code's modules, row by row from the top, without the quiet zone around them.
class Code {
  public:
    Code(int size, std::vector<bool> dark) : size_(size), dark_(std::move(dark)) {}
    int size() const { return size_; }
    bool dark(int column, int row) const { return dark_[static_cast<std::size_t>(row * size_ + column)]; }

  private:
    int size_;
    std::vector<bool> dark_;
};

// The light modules every reader needs around the code.
inline constexpr int quiet_zone = 4;

// The QR code of a text; none when the program is built without libqrencode or the text does not fit.
std::optional<Code> encode(std::string_view text);

// The code for a terminal, two rows of modules a line in Unicode half blocks, light modules white and dark
// ones black, the quiet zone included; each line sets those colours and resets them at its end. None when
// the code is wider than `columns`.
std::vector<std::string> terminal_lines(const Code& code, int columns);

// The code as an SVG picture of its dark modules on white, the quiet zone included; it takes the size of
// whatever holds it, its modules kept sharp.
std::string svg(const Code& code);

}  // namespace qr
