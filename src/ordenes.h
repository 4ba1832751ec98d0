#pragma once

#include "gift/bank.h"

// Plays the program's own questions, or a teacher's bank when one is given: at the terminal, or, when the
// classroom server gives a pupil's socket, in that pupil's page.
using Juego = int (*)(const gift::Bank* banco, int socket_del_alumno);

// The command line, from the options to the exit status: 0 done, 1 a bad bank or file, 2 a bad option.
// --aula serves the classroom until it is told to stop.
int ordenes(int argc, char** argv, Juego juega);
