#pragma once

#include "gift/bank.h"

// Opens the terminal and plays: the program's own questions, or a teacher's bank when one is given.
using Juego = int (*)(const gift::Bank* banco);

// The command line, from the options to the exit status: 0 done, 1 a bad bank or file, 2 a bad option.
int ordenes(int argc, char** argv, Juego juega);
