// Writes the fixture class into a store, for the tests that read it back through the program and the page;
// with a third argument, «sin-identificadores», as if it came in without Moodle's participants' list.
#include <cstdio>
#include <exception>
#include <string_view>

#include "analisis/fixture_class.h"
#include "resultados/open.h"

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::string_view(argv[3]) == "sin-identificadores")) {
        std::fprintf(stderr, "usage: %s STORE CLASS [sin-identificadores]\n", argv[0]);
        return 2;
    }
    try {
        resultados::open_store(argv[1], resultados::Opening::create)
            ->write(analysis_fixture::events(argv[2], argc == 3));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
