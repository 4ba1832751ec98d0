#pragma once

#include <optional>
#include <string>
#include <vector>

#include "aula/limits.h"
#include "aula/pupil_command.h"
#include "resultados/events.h"
#include "resultados/question_summary.h"

namespace aula {

struct Options {
    std::string address = "127.0.0.1";  // numeric IPv4 or IPv6
    unsigned short port = 0;            // 0: any free port, printed on start
    std::optional<std::string> bank;    // the teacher's bank, its bytes as checked; none: the program's own
    PupilCommand pupil;  // what every pupil's quiz is told (the server gives it the bank's file itself)
    // Names the page is served under besides the machine's own addresses and host name (behind a proxy).
    std::vector<std::string> host_names;
    // Reverse proxies whose X-Forwarded-For is believed: their pupils are told apart by it.
    std::vector<std::string> proxies;
    Limits limits;
    resultados::ClassStarted bank_played;  // its file's name and SHA-256, for the record of the class
    resultados::OptionOrder option_order;  // its questions' options in the file's order
    // Where results are kept; none: nothing is recorded (--sin-resultados).
    std::optional<std::string> store;
    std::string class_name;                       // empty: the date and time the class starts
    int keep_days = 365;                          // older classes are deleted at start
    std::optional<std::string> name_list;         // the file of the names that may come in
    std::optional<std::string> teacher_key_file;  // the file that keeps the teacher's key
};

// Runs the classroom server until SIGINT, SIGTERM or SIGHUP; the exit status.
int serve(const Options& options);

}  // namespace aula
