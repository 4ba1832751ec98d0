/*
 * Answers a request for a SQLite store by throwing StoreError, which names the package to install.
 */
#include "resultados/sqlite_store.h"

namespace resultados {

std::unique_ptr<Store> open_sqlite_store(const std::string&, Opening, std::chrono::milliseconds) {
    throw StoreError(
        "esta compilación no guarda resultados; instale SQLite (apt-get install libsqlite3-dev) y vuelva a "
        "compilar el programa");
}

}  // namespace resultados
