/*
 * Answers a request for an XLSX report by throwing StoreError, which offers CSV as another way.
 */
#include "resultados/report.h"

namespace resultados {

std::string xlsx_report(const Report&) {
    throw StoreError(
        "esta compilación no escribe informes XLSX; instale libxlsxwriter (apt-get install "
        "libxlsxwriter-dev) "
        "y vuelva a compilar el programa, o pida el informe en CSV");
}

}  // namespace resultados
