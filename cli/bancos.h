#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gift/reader.h"
#include "src/banco_propio.h"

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

// The number of questions a topic run asks, as «--por-tema» writes it; nothing when it is no number of 1
// to max_preguntas_por_tema.
std::optional<int> por_tema_de(std::string_view texto);

// The questions to ask: a teacher's bank, or none for the program's own.
using Banco = std::optional<gift::Bank>;

// The whole quiz on the device attached, a bank's questions drawn and answers shuffled when asked, with
// por_tema questions a topic run; the exit status.
int pregunta(const Banco& banco, bool barajar, int por_tema);

}  // namespace cli
