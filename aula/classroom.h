#pragma once

#include <optional>
#include <string>

#include "aula/limits.h"

namespace aula {

struct Options {
    std::string address = "127.0.0.1";  // numeric IPv4 or IPv6
    unsigned short port = 0;            // 0: any free port, printed on start
    int max_sessions = default_max_sessions;
    std::optional<std::string> bank;  // the teacher's bank, its bytes as checked; none: the program's own
    std::string bank_name;            // its file's name, for the record of the class
    // Where results are kept; none: nothing is recorded (--sin-resultados).
    std::optional<std::string> store;
    std::string class_name;                       // empty: the date and time the class starts
    int keep_days = 365;                          // older classes are deleted at start
    std::optional<std::string> name_list;         // the file of the names that may come in
    std::optional<std::string> teacher_key_file;  // the file that keeps the teacher's key
};

// Runs the classroom server until SIGINT or SIGTERM; the exit status.
int serve(const Options& options);

}  // namespace aula
