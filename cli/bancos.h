#pragma once

#include <optional>
#include <string>

#include "gift/reader.h"
#include "ordenes.h"
#include "resultados/events.h"

// Banks read from files, their faults printed on standard error as "FICHERO:LÍNEA:COLUMNA: mensaje".
namespace cli {

// The bytes of a file, at most one past the reader's cap so that a larger file is seen as such.
std::optional<std::string> lee_fichero(const char* nombre);

// The bank in a file's bytes, read as the options say; its errors always printed, its warnings when asked
// for. Nothing when it cannot be played.
std::optional<gift::Reading> lee_banco(const char* nombre, const std::string& bytes, const Ordenes& ordenes,
                                       bool con_avisos);

// "FICHERO: 2 categorías, 4 temas, 7 preguntas (1 dejada fuera)", on standard output.
void dice_lo_que_tiene(const char* nombre, const gift::Reading& lectura);

// The questions to ask: a teacher's bank, or none for the program's own.
using Banco = std::optional<gift::Bank>;

// The bank --preguntas names, or the program's own questions without it, with the name the results give
// it (the file's name and the SHA-256 of the very bytes read; empty for the program's own).
struct BancoElegido {
    Banco banco;
    resultados::ClassStarted procedencia;
};

// The bank chosen; none when that bank cannot be played.
std::optional<BancoElegido> banco_elegido(const Ordenes& ordenes);

// The whole quiz on the device attached, a bank's answers shuffled unless the options say not; the exit
// status.
int pregunta(const Banco& banco, const Ordenes& ordenes);

}  // namespace cli
