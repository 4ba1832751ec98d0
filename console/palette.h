/*
 * Gives the sixteen text-mode colours as red, green and blue channels of 0 to 255, for code that
 * must send a colour's actual value.
 */
#pragma once

#include <array>

namespace console {

struct Rgb {
    int red, green, blue;
};

// The classic text-mode palette, colour numbers 0-15.
inline constexpr std::array<Rgb, 16> classic_palette = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

}  // namespace console
