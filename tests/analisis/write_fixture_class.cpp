// Writes the fixture class into a store, for the tests that read it back through the program and the page.
#include <cstdio>
#include <exception>

#include "analisis/fixture_class.h"
#include "resultados/open.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s STORE CLASS\n", argv[0]);
        return 2;
    }
    try {
        resultados::open_store(argv[1], resultados::Opening::create)
            ->write(analysis_fixture::events(argv[2]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
