#pragma once

#include <string>

// What a system call's error means, in the teacher's language rather than the system's (no strerror inside
// a Spanish sentence): one table for the program, worded for what was being done.
namespace sistema {

enum class Doing { reading, writing, other };

// "ya hay otro programa en ese puerto", "no tiene permiso para leerlo"; an error not in the table is named
// by its number.
std::string error_text(int error, Doing doing = Doing::other);

}  // namespace sistema
