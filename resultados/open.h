#pragma once

#include <memory>
#include <string>

#include "resultados/store.h"

namespace resultados {

enum class Opening {
    create,    // recording: the file and its folder are made if missing
    existing,  // deletions: a store that is not there is an error
    reading,   // reports and lists: as existing, and opened to read where the store allows it
};

// The store at a location: a PostgreSQL URL or key=value form, otherwise a file's path for SQLite. Throws
// StoreError with a message for the teacher.
std::unique_ptr<Store> open_store(const std::string& location, Opening opening);

// Deletes the classes whose last event is more than that many days old, as a server does when it starts:
// how many went.
std::int64_t keep_only_days(Store& store, int days);
// What keep_only_days did, as the console says it: "Se han borrado 2 clases de hace más de 365 días"; empty
// when nothing went.
std::string said_deleted(std::int64_t classes, int days);

// $XDG_DATA_HOME/trivelmandusa/resultados.sqlite, or under ~/.local/share without XDG_DATA_HOME.
std::string default_location();

}  // namespace resultados
