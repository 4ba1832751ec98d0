/*
 * Picks the kind of store from the shape of its location alone, before any disk or network is
 * touched, and holds the small helpers that go with a store: the cut-off for old classes, the
 * sentence that tells what went, and the path used by default.
 */
#include "resultados/open.h"

#include <chrono>
#include <cstdlib>

#include "resultados/pg_location.h"
#include "resultados/pg_store.h"
#include "resultados/sqlite_store.h"
#include "sistema/numbers.h"

namespace resultados {

std::unique_ptr<Store> open_store(const std::string& location, Opening opening) {
    if (is_postgres_location(location)) return open_pg_store(location, opening);
    return open_sqlite_store(location, opening);
}

std::int64_t keep_only_days(Store& store, int days) {
    constexpr std::int64_t millis_a_day = 24 * 60 * 60 * 1000;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // The 64-bit constant makes the product 64-bit: 30 days are 2,592,000,000 ms, more than a
    // 32-bit int holds.
    return store.delete_classes_before(now.count() - days * millis_a_day);
}

std::string said_deleted(std::int64_t classes, int days) {
    if (classes == 0) return {};
    const std::string ago = " de hace más de " + sistema::grouped(days) + (days == 1 ? " día" : " días");
    if (classes == 1) return "Se ha borrado 1 clase" + ago;
    return "Se han borrado " + sistema::grouped(classes) + " clases" + ago;
}

std::string default_location() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string folder;
    // An empty or relative value counts as unset, as the XDG rules ask.
    if (data != nullptr && data[0] == '/') {
        folder = data;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home != nullptr ? home : ".") + "/.local/share";
    }
    return folder + "/trivelmandusa/resultados.sqlite";
}

}  // namespace resultados
