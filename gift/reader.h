#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gift/bank.h"

namespace gift {

inline constexpr std::size_t max_file_bytes = 4 * 1024 * 1024;
inline constexpr std::size_t max_reported = 20;  // of each kind, errors and warnings

struct Reading {
    Bank bank;                            // empty unless there is no error
    std::vector<Diagnostic> diagnostics;  // in file order, at most max_reported of each kind
    bool errors_left_out = false;
    bool warnings_left_out = false;
    std::size_t questions_left_out = 0;  // that could not be played here, each with its warning

    bool ok() const;
};

struct ReadOptions {
    std::string_view file_name = "banco.gift";  // questions without a category play in a topic of its name
    bool strict = false;                        // every warning an error: nothing changed or left out
};

// A whole GIFT file, bytes in: the bank it holds, or every fault found in it.
Reading read_bank(std::string_view bytes, const ReadOptions& options = {});

// A finding as "LINE:COLUMN: message", a warning's message after "aviso: ".
std::string to_string(const Diagnostic& d);

}  // namespace gift
