#include "bancos.h"

#include <cerrno>
#include <cstdio>

#include "banco_propio.h"
#include "gift/reader.h"
#include "resultados/bank_digest.h"
#include "trivel1.h"

namespace cli {

namespace {

std::string porque(int error) {
    switch (error) {
        case ENOENT:
            return "no existe";
        case EACCES:
            return "no tiene permiso para leerlo";
        case EISDIR:
            return "es una carpeta, no un fichero";
        default:
            return "no se puede leer (error " + std::to_string(error) + ")";
    }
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
        std::fprintf(stderr, "%s: %s\n", nombre, porque(errno).c_str());
        return std::nullopt;
    }
    std::string bytes;
    char bloque[65536];
    std::size_t leidos;
    while (bytes.size() <= gift::max_file_bytes &&
           (leidos = std::fread(bloque, 1, sizeof bloque, fichero)) > 0)
        bytes.append(bloque, leidos);
    const int error = std::ferror(fichero) ? errno : 0;
    std::fclose(fichero);
    if (error != 0) {
        std::fprintf(stderr, "%s: %s\n", nombre, porque(error).c_str());
        return std::nullopt;
    }
    return bytes;
}

std::optional<gift::Bank> lee_banco(const char* nombre, const std::string& bytes, bool con_avisos) {
    gift::Reading lectura = gift::read_bank(bytes);
    informa(nombre, lectura, con_avisos || !lectura.ok());
    if (!lectura.ok()) return std::nullopt;
    return std::move(lectura.bank);
}

std::optional<BancoElegido> banco_elegido(const Ordenes& ordenes) {
    if (ordenes.preguntas == nullptr) return BancoElegido{};
    const std::optional<std::string> bytes = lee_fichero(ordenes.preguntas);
    if (!bytes) return std::nullopt;
    Banco banco = lee_banco(ordenes.preguntas, *bytes, false);
    if (!banco) return std::nullopt;
    return BancoElegido{std::move(banco), resultados::bank_played(ordenes.preguntas, *bytes)};
}

int pregunta(const Banco& banco) { return banco ? trivel1(*banco) : trivel1(); }

}  // namespace cli
