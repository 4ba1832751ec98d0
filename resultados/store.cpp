/*
 * Resolves a name or number to one class through the two lookups each store implements, and
 * supplies the refusal a store inherits unless it overrides copying.
 */
#include "resultados/store.h"

#include <charconv>

#include "sistema/quoted.h"

namespace resultados {

std::optional<ClassSummary> Store::find_class(std::string_view id_or_name) {
    std::optional<ClassSummary> named = class_by_name(id_or_name);
    std::int64_t id = 0;
    const char* end = id_or_name.data() + id_or_name.size();
    // The whole text must parse: "12a" stops short of the end, so it can only be a name. Digits
    // too big for 64 bits do reach the end but leave id at 0, with the same result.
    if (id_or_name.empty() || std::from_chars(id_or_name.data(), end, id).ptr != end || id <= 0) return named;
    std::optional<ClassSummary> numbered = class_by_id(id);
    if (!named) return numbered;
    // A class named "7" whose own id is 7 is no conflict.
    if (numbered && numbered->id != named->id)
        throw StoreError(sistema::quoted(id_or_name) + " es el nombre de la clase " +
                         std::to_string(named->id) + " y el número de la clase «" + numbered->name +
                         "»: pida la que quiera por el número de la primera o el nombre de la segunda");
    return named;
}

// A database server keeps its own copies: --copia is for a store in one file.
void Store::copy_to(const std::string&) {
    throw StoreError(
        "«--copia» copia un almacén en un fichero SQLite; la copia de una base de datos PostgreSQL se hace "
        "con "
        "pg_dump (el README explica cómo)");
}

}  // namespace resultados
