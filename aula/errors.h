#pragma once

#include <string>

namespace aula {

// A system error as a Spanish sentence says it ("ya hay otro programa en ese puerto"), for the errors
// the classroom meets; any other is named by its number.
std::string system_error_text(int error);

}  // namespace aula
