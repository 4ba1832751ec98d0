#pragma once

#include <string>
#include <string_view>

// A store's location that names a PostgreSQL database rather than a file: a URL (postgresql:// or
// postgres://) or libpq's key=value form ("host=... dbname=..."). Needs no libpq, so that a build without it
// can still tell the teacher what the location asks for.
namespace resultados {

bool is_postgres_location(std::string_view location);

// The location as it may be printed: a password in it, wherever libpq would read it, reads "****".
std::string masked_location(std::string_view location);

}  // namespace resultados
