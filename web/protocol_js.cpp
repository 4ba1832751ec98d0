// Writes the page's side of the protocol's constants, as a script, from the very constants the quiz and the
// server are built with: the page can never disagree with them. Usage: protocol_js OUTPUT
#include <cstdio>
#include <string>

#include "console/page_protocol.h"

namespace {

using namespace console::page;

struct Constant {
    const char* name;  // as the page's scripts call it
    long value;
    const char* what;
};

constexpr long kind(Kind k) { return static_cast<long>(k); }

const Constant constants[] = {
    {"VERSION", version, "the protocol's version, in the quiz's greeting"},
    {"HOLA", kind(Kind::hello), "message kinds"},
    {"CELDAS", kind(Kind::cells), nullptr},
    {"CURSOR", kind(Kind::cursor), nullptr},
    {"TONO", kind(Kind::tone), nullptr},
    {"FIN", kind(Kind::ended), nullptr},
    {"LLENO", kind(Kind::full), nullptr},
    {"ANUNCIO", kind(Kind::announcement), nullptr},
    {"ADMITIDO", kind(Kind::admitted), nullptr},
    {"RECHAZADO", kind(Kind::refused), nullptr},
    {"EXPULSADO", kind(Kind::expelled), nullptr},
    {"EN_OTRA_PAGINA", taken_elsewhere_code, "the close code of a page whose quiz another page has taken"},
    {"HASTA_EL_SIGUIENTE", until_next_tone, "a tone this long lasts until the next one"},
    {"MAXIMO_BYTES_TECLA", static_cast<long>(key_message_limit), "the longest key message"},
    {"MAXIMO_BYTES_ANUNCIO", static_cast<long>(announcement_limit), "the longest text said of a frame"},
    {"MARCA_DE_ANUNCIO", announcement_mark,
     "in a cells message, where a run's row would be: the announcement"},
    {"MAXIMO_BYTES_CELDAS", static_cast<long>(cells_limit), "a cells message's runs, kind byte included"},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: protocol_js OUTPUT\n", stderr);
        return 2;
    }
    std::string script =
        "\"use strict\";\n\n// Generated from console/page_protocol.h by web/protocol_js.cpp: do not edit.\n"
        "window.protocolo = Object.freeze({\n";
    for (const Constant& c : constants) {
        if (c.what != nullptr) script += std::string("  // ") + c.what + "\n";
        script += std::string("  ") + c.name + ": " + std::to_string(c.value) + ",\n";
    }
    script += "});\n";
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(script.data(), 1, script.size(), out) != script.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
