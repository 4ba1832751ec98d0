#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "resultados/open.h"
#include "resultados/store.h"

namespace resultados {

// After a failed connection the next try waits this long, twice as long after each failure up to the most.
inline constexpr std::chrono::milliseconds pg_first_retry{250};
inline constexpr std::chrono::milliseconds pg_longest_retry{5000};

// The store in a PostgreSQL database, which any number of servers may share: `location` is a URL or libpq's
// key=value form. Built without libpq, it says what to install.
std::unique_ptr<Store> open_pg_store(const std::string& location, Opening opening);

}  // namespace resultados
