#pragma once

#include <optional>
#include <string>
#include <vector>

#include "aula/limits.h"

namespace aula {

struct Options {
    std::string address = "127.0.0.1";  // numeric IPv4 or IPv6
    unsigned short port = 0;            // 0: any free port, printed on start
    int max_sessions = default_max_sessions;
    std::optional<std::string> bank;  // the teacher's bank, its bytes as checked; none: the program's own
    std::vector<std::string> pupil_options;  // given to every pupil's quiz, after those of the page and bank
};

// Runs the classroom server until SIGINT or SIGTERM; the exit status.
int serve(const Options& options);

}  // namespace aula
