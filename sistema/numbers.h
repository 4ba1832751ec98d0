#pragma once

#include <concepts>
#include <string>

// How the program writes a number for a person, in Spanish: one rule for every count it shows.
namespace sistema {

// "8080", "10 000", "12 345": grouped by threes with a non-breaking space from five digits on.
std::string grouped(long long number);
template <std::integral Integer>
std::string grouped(Integer number) {
    return grouped(static_cast<long long>(number));
}

// "0,01", "1000", "86 400": a decimal comma, the whole part grouped as above, no trailing zeros.
std::string grouped(double number);

// A text that follows a colon in mid-sentence: "El nombre…" becomes "el nombre…".
std::string after_colon(std::string text);

}  // namespace sistema
