#pragma once

#include <optional>
#include <string>

#include "gift/reader.h"

// Banks read from files, their faults printed on standard error as "FICHERO:LÍNEA:COLUMNA: mensaje"; the
// program's modes and the pupil's program share them.
namespace cli {

// The bytes of a file, at most one past the reader's cap so that a larger file is seen as such.
std::optional<std::string> lee_fichero(const char* nombre);

// The bank in a file's bytes, read under the file's name (strictly if asked); its errors always printed,
// its warnings when asked for. Nothing when it cannot be played.
std::optional<gift::Reading> lee_banco(const char* nombre, const std::string& bytes, bool estricto,
                                       bool con_avisos);

// "FICHERO: 2 categorías, 4 temas, 7 preguntas (1 dejada fuera)", on standard output.
void dice_lo_que_tiene(const char* nombre, const gift::Reading& lectura);

// The questions to ask: a teacher's bank, or none for the program's own.
using Banco = std::optional<gift::Bank>;

// The whole quiz on the device attached, a bank's answers shuffled when asked; the exit status.
int pregunta(const Banco& banco, bool barajar);

}  // namespace cli
