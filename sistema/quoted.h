#pragma once

#include <string>
#include <string_view>

namespace sistema {

// A name, a path or a text inside a Spanish sentence: «text».
inline std::string quoted(std::string_view text) { return "«" + std::string(text) + "»"; }

}  // namespace sistema
