#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "resultados/open.h"
#include "resultados/store.h"

namespace resultados {

// How long a writer waits for another process's lock before the write counts as failed.
inline constexpr std::chrono::milliseconds sqlite_busy_timeout{5000};

// The store in one SQLite file. Built without SQLite, it says what to install.
std::unique_ptr<Store> open_sqlite_store(const std::string& path, Opening opening,
                                         std::chrono::milliseconds busy_timeout = sqlite_busy_timeout);

}  // namespace resultados
