#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "aula/host_names.h"
#include "aula/server_core.h"
#include "aula/teacher_key.h"
#include "sistema/error_text.h"

namespace aula {

int serve(const Options& options) {
    const auto failed = [](const std::string& problem) {
        std::fprintf(stderr, "trivelmandusa: %s\n", problem.c_str());
        return 1;
    };
    const PupilProgram pupil_program = open_pupil_program();
    if (pupil_program.path.empty()) return failed(pupil_program.problem);
    int bank = -1;
    if (options.bank && (bank = sealed_bank(*options.bank)) < 0) {
        std::fprintf(stderr, "trivelmandusa: no se ha podido preparar el banco para los alumnos (%s)\n",
                     sistema::error_text(errno).c_str());
        return 1;
    }
    // Each pupil costs two descriptors and a waiting connection one: take all the system allows this
    // process, and say so if too few. The waiting connections are capped, so they never take a pupil's.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        // Each pupil's session and process, then as many connections again waiting, and the cap on top.
        const rlim_t needed = 3 * static_cast<rlim_t>(options.limits.max_sessions) +
                              static_cast<rlim_t>(options.limits.waiting_connections) + 32;
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < needed) {
            std::fprintf(stderr,
                         "trivelmandusa: este sistema deja abrir a lo sumo %llu ficheros a la vez, que no "
                         "alcanzan para %d alumnos: baje --maximo o suba ese límite (ulimit -Hn)\n",
                         static_cast<unsigned long long>(files.rlim_cur), options.limits.max_sessions);
            return 1;
        }
    }
    // A page gone mid-write must end its session, not the server.
    ::signal(SIGPIPE, SIG_IGN);
    RecordOptions recording;
    recording.class_name = options.class_name.empty() ? default_class_name() : options.class_name;
    recording.store = options.store;
    recording.keep_days = options.keep_days;
    recording.bank = options.bank_played;
    recording.option_order = options.option_order;
    // Only one server at a time listens on this machine's address and port: it is the same server again.
    if (options.port != 0)
        recording.seat_holder =
            machine_identity() + " " + options.address + ":" + std::to_string(options.port);
    if (options.name_list) {
        NameListFile list = read_name_list(*options.name_list);
        if (!list.problem.empty()) return failed(list.problem);
        recording.list = std::move(list.list);
    }
    KeyFile key{fresh_teacher_key(), {}};
    if (options.teacher_key_file) key = teacher_key_from_file(*options.teacher_key_file);
    if (!key.problem.empty()) return failed(key.problem);
    Log log;
    std::unique_ptr<ClassRecord> record;
    try {
        record = std::make_unique<ClassRecord>(std::move(recording),
                                               [&log](const std::string& line) { log.out(line); });
    } catch (const resultados::StoreError& error) {
        return failed(error.what());
    }
    // The lanes outlive the classroom and its io_context, whose handlers may hold the lanes' sessions.
    Lanes lanes(Lanes::count(options.limits.io_threads));
    net::io_context io{1};
    Classroom classroom(io, lanes, options, log, pupil_program.path, bank, *record, key.key);
    if (!classroom.open()) return 1;
    classroom.run();
    io.run();
    lanes.stop();
    log.out("Aula cerrada.");
    return 0;
}

}  // namespace aula
