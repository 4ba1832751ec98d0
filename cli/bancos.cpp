/*
 * Takes a question bank from a file name to a running quiz. Loading the bytes and parsing them are
 * separate steps, so a caller can also use the very bytes that were parsed. Each of the two prints
 * its own faults on standard error and returns nothing on failure, which leaves the caller only to
 * stop; the summary of a good bank goes to standard output.
 */
#include "bancos.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <random>

#include "gift/reader.h"
#include "sistema/error_text.h"
#include "sistema/numbers.h"
#include "src/banco_propio.h"
#include "src/trivel1.h"

namespace cli {

namespace {

// Zero takes the plural: 1 gives "1 tema", 0 gives "0 temas".
std::string cuenta(std::size_t n, const char* una, const char* varias) {
    return sistema::grouped(n) + " " + (n == 1 ? una : varias);
}

void informa(const char* nombre, const gift::Reading& lectura, bool con_avisos) {
    for (const gift::Diagnostic& d : lectura.diagnostics)
        if (!d.warning || con_avisos) std::fprintf(stderr, "%s:%s\n", nombre, gift::to_string(d).c_str());
    if (lectura.errors_left_out)
        std::fprintf(stderr, "%s: hay más errores que no se muestran: corrija estos y vuelva a comprobarlo\n",
                     nombre);
    if (lectura.warnings_left_out && con_avisos)
        std::fprintf(stderr, "%s: hay más avisos que no se muestran\n", nombre);
}

}  // namespace

std::optional<std::string> lee_fichero(const char* nombre) {
    std::FILE* fichero = std::fopen(nombre, "rb");
    if (fichero == nullptr) {
        std::fprintf(stderr, "%s: %s\n", nombre, sistema::error_text(errno, sistema::Doing::reading).c_str());
        return std::nullopt;
    }
    std::string bytes;
    char bloque[65536];
    std::size_t leidos;
    // A file exactly at the cap gets one more read, to learn whether it goes on. The first block
    // past the cap ends the loop, so a huge file is not loaded whole.
    while (bytes.size() <= gift::max_file_bytes &&
           (leidos = std::fread(bloque, 1, sizeof bloque, fichero)) > 0)
        bytes.append(bloque, leidos);
    // errno is saved here because fclose may overwrite it.
    const int error = std::ferror(fichero) ? errno : 0;
    std::fclose(fichero);
    if (error != 0) {
        std::fprintf(stderr, "%s: %s\n", nombre, sistema::error_text(error, sistema::Doing::reading).c_str());
        return std::nullopt;
    }
    return bytes;
}

std::optional<gift::Reading> lee_banco(const char* nombre, const std::string& bytes, bool estricto,
                                       bool con_avisos) {
    gift::Reading lectura = gift::read_bank(bytes, {.file_name = nombre, .strict = estricto});
    // A bank that is refused shows its warnings too, even when they were not asked for.
    informa(nombre, lectura, con_avisos || !lectura.ok());
    if (!lectura.ok()) return std::nullopt;
    return lectura;
}

void dice_lo_que_tiene(const char* nombre, const gift::Reading& lectura) {
    std::size_t temas = 0, preguntas = 0;
    for (const gift::Category& categoria : lectura.bank.categories) {
        temas += categoria.topics.size();
        for (const gift::Topic& tema : categoria.topics) preguntas += tema.questions.size();
    }
    const std::size_t fuera = lectura.questions_left_out;
    std::printf("%s: %s, %s, %s%s\n", nombre,
                cuenta(lectura.bank.categories.size(), "categoría", "categorías").c_str(),
                cuenta(temas, "tema", "temas").c_str(), cuenta(preguntas, "pregunta", "preguntas").c_str(),
                fuera == 0 ? "" : (" (" + cuenta(fuera, "dejada fuera", "dejadas fuera") + ")").c_str());
}

std::optional<int> por_tema_de(std::string_view texto) {
    int n = 0;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
    // "5x" parses as 5 but leaves fin short of the end; empty or overflowing text sets error; "-3"
    // parses whole and fails n < 1.
    if (error != std::errc{} || fin != texto.data() + texto.size() || n < 1 || n > max_preguntas_por_tema)
        return std::nullopt;
    return n;
}

int pregunta(const Banco& banco, bool barajar, int por_tema) {
    if (!banco) return trivel1();
    // Without a seed the file's order is kept; with shuffling, a fresh seed is drawn on each call.
    return trivel1(*banco, {barajar ? std::optional(std::random_device{}()) : std::nullopt, por_tema});
}

}  // namespace cli
