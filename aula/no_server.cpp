/*
 * Builds in place of the classroom server: prints how to get Boost and returns 1.
 */
#include <cstdio>

#include "aula/classroom.h"

namespace aula {

int serve(const Options&) {
    std::fputs(
        "trivelmandusa: esta compilación no trae el aula; instale las cabeceras de Boost "
        "(apt-get install libboost-dev) y vuelva a compilar el programa\n",
        stderr);
    return 1;
}

}  // namespace aula
