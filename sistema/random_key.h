#pragma once

#include <cstddef>
#include <string>

namespace sistema {

// That many bytes from the system's random source, as twice as many lowercase hexadecimal digits: the
// program's one source of keys (the teacher's key, a seat's token, a quiz process's source of events).
std::string random_key(std::size_t bytes);

}  // namespace sistema
