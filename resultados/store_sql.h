#pragma once

#include <string>
#include <vector>

// What the SQLite and the PostgreSQL stores say alike: only their own modules include it.
namespace resultados::sql {

// The rows that go with a set of pupils, `elegidos`, defined by the query in front.
inline constexpr const char* rows_of_pupils = R"sql(
SELECT (SELECT count(*) FROM elegidos)
     + (SELECT count(*) FROM vistas WHERE alumno IN (SELECT id FROM elegidos))
     + (SELECT count(*) FROM respuestas WHERE vista IN
           (SELECT id FROM vistas WHERE alumno IN (SELECT id FROM elegidos)))
     + (SELECT count(*) FROM temas WHERE alumno IN (SELECT id FROM elegidos)))sql";

// Sources with nothing left to name: their keys go too.
inline constexpr const char* forget_sources =
    "DELETE FROM fuentes WHERE NOT EXISTS (SELECT 1 FROM vistas WHERE fuente = fuentes.id) "
    "AND NOT EXISTS (SELECT 1 FROM temas WHERE fuente = fuentes.id)";

// A question's options in one column, a line each: an option is one line of the screen.
inline std::string joined(const std::vector<std::string>& options) {
    std::string all;
    for (const std::string& option : options) {
        if (!all.empty()) all += '\n';
        all += option;
    }
    return all;
}

inline std::vector<std::string> split(const std::string& all) {
    std::vector<std::string> options;
    std::size_t from = 0;
    for (std::size_t end; (end = all.find('\n', from)) != std::string::npos; from = end + 1)
        options.push_back(all.substr(from, end - from));
    options.push_back(all.substr(from));
    return options;
}

}  // namespace resultados::sql
