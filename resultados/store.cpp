/*
 * Resolves a value that may be a class's name or its id through the two lookups that each store
 * supplies.
 */
#include "resultados/store.h"

#include <charconv>

namespace resultados {

std::optional<ClassSummary> Store::find_class(std::string_view id_or_name) {
    std::optional<ClassSummary> named = class_by_name(id_or_name);
    std::int64_t id = 0;
    const char* end = id_or_name.data() + id_or_name.size();
    // A number too big for 64 bits leaves id at 0, so it counts only as a name, as do "12b" and
    // "-3".
    if (id_or_name.empty() || std::from_chars(id_or_name.data(), end, id).ptr != end || id <= 0) return named;
    std::optional<ClassSummary> numbered = class_by_id(id);
    if (!named) return numbered;
    if (numbered && numbered->id != named->id)
        throw StoreError("«" + std::string(id_or_name) + "» es el nombre de la clase " +
                         std::to_string(named->id) + " y el número de la clase «" + numbered->name +
                         "»: pida la que quiera por el número de la primera o el nombre de la segunda");
    return named;
}

}  // namespace resultados
