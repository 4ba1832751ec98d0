/*
 * Answers a request for a PostgreSQL store by throwing StoreError, which names the library to
 * install.
 */
#include "resultados/pg_store.h"

namespace resultados {

std::unique_ptr<Store> open_pg_store(const std::string&, Opening) {
    throw StoreError(
        "esta compilación no guarda resultados en PostgreSQL; instale libpq (apt-get install libpq-dev) y "
        "vuelva "
        "a compilar el programa");
}

}  // namespace resultados
