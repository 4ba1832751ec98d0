#include <cstdio>
#include <string_view>

#include "modos.h"

// --help, made from the table of options so that the two cannot drift, and --version.
namespace cli {

namespace {

constexpr std::size_t ancho = 80;
constexpr std::size_t sangria = 29;  // where an option's text starts

// Columns in a terminal: one per character, not per UTF-8 byte.
std::size_t columnas(std::string_view texto) {
    std::size_t n = 0;
    for (char c : texto) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The text's words after what `salida` already holds on its last line, wrapped at the screen's width with
// every following line indented.
void envuelve(std::string& salida, std::string_view texto, std::size_t indentado) {
    std::size_t columna = columnas(salida.substr(salida.rfind('\n') + 1));
    bool primera = true;
    while (!texto.empty()) {
        const std::string_view palabra = texto.substr(0, texto.find(' '));
        texto.remove_prefix(std::min(texto.size(), palabra.size() + 1));
        if (!primera && columna + 1 + columnas(palabra) > ancho) {
            salida += '\n' + std::string(indentado, ' ');
            columna = indentado;
        } else if (!primera) {
            salida += ' ';
            ++columna;
        }
        salida += palabra;
        columna += columnas(palabra);
        primera = false;
    }
    salida += '\n';
}

std::string forma(const Opcion& o) {
    std::string escrita = o.corta != 0 ? std::string("  -") + o.corta + ", --" : std::string("      --");
    escrita += o.larga;
    if (o.valor != nullptr)
        escrita += (o.varios ? std::string(" ") + o.valor + "..." : std::string("=") + o.valor);
    return escrita;
}

std::string ayuda() {
    std::string texto = "Uso: trivelmandusa [OPCIÓN]...\n";
    envuelve(texto,
             "Ejercicios de cultura general para un alumno ante un terminal de texto de 80\u00A0×\u00A025 "
             "caracteres.",
             0);
    envuelve(texto, "Sin opciones, hace las preguntas que trae el programa.", 0);
    texto += '\n';
    for (const Opcion& o : opciones()) {
        texto += forma(o);
        const std::size_t escritas = columnas(forma(o));
        texto += escritas < sangria ? std::string(sangria - escritas, ' ') : '\n' + std::string(sangria, ' ');
        envuelve(texto, o.ayuda, sangria);
    }
    texto += '\n';
    envuelve(
        texto,
        "Estado de salida: 0 si todo va bien; 1 si un banco tiene errores, un fichero no se puede leer, "
        "no hay terminal o el almacén de resultados no se puede usar; 2 si las opciones están mal escritas.",
        0);
    texto += '\n';
    envuelve(texto, "El formato de los bancos se explica en «man trivelmandusa».", 0);
    return texto;
}

int escribe(const std::string& texto) {
    std::fputs(texto.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int muestra_ayuda(const Ordenes&) { return escribe(ayuda()); }

int muestra_version(const Ordenes&) { return escribe("trivelmandusa " TRIVEL_VERSION "\n"); }

}  // namespace cli
