/*
 * Turns numbers into Spanish text; the double version sends its whole part through the integer
 * one, so both group alike.
 */
#include "numbers.h"

#include <cstdio>

namespace sistema {

std::string grouped(long long number) {
    // Negated as unsigned, since the lowest long long has no positive counterpart.
    const unsigned long long magnitude =
        number < 0 ? 0ULL - static_cast<unsigned long long>(number) : static_cast<unsigned long long>(number);
    std::string digits = std::to_string(magnitude);
    // Works from the right, so positions still to come stay valid: 1234567 gets spaces at 4, then
    // 1.
    if (digits.size() >= 5)
        for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, "\u00A0");
    return (number < 0 ? "-" : "") + digits;
}

std::string grouped(double number) {
    char text[48];
    std::snprintf(text, sizeof text, "%.15g", number < 0 ? -number : number);
    const std::string figures = text;
    if (figures.find_first_not_of("0123456789.") != std::string::npos) return text;  // 1e+20, inf
    const std::size_t point = figures.find('.');
    // With no exponent, %.15g leaves at most 15 whole digits, which stoll can hold.
    const std::string whole = grouped(std::stoll(figures.substr(0, point)));
    return (number < 0 ? "-" : "") + whole +
           (point == std::string::npos ? "" : "," + figures.substr(point + 1));
}

std::string after_colon(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

}  // namespace sistema
