#include "aula/pupil_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "sistema/error_text.h"
#include "sistema/write_all.h"

namespace aula {

namespace {

std::filesystem::path own_folder() {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return {};
    return std::filesystem::path(std::string(path, static_cast<std::size_t>(length))).parent_path();
}

}  // namespace

PupilProgram open_pupil_program() {
    const std::filesystem::path folder = own_folder();
    if (folder.empty())
        return {.problem = "no se encuentra el propio programa en /proc/self/exe; el aula necesita /proc"};
    const std::string program = (folder / TRIVEL_PUPIL_PROGRAM).lexically_normal();
    const int file = ::open(program.c_str(), O_PATH | O_CLOEXEC);
    struct stat about {};
    const int error = file < 0                               ? errno
                      : ::fstat(file, &about) != 0           ? errno
                      : !S_ISREG(about.st_mode)              ? EISDIR
                      : ::access(program.c_str(), X_OK) != 0 ? errno
                                                             : 0;
    if (error != 0) {
        if (file >= 0) ::close(file);
        return {.problem = "no se puede usar el programa de los alumnos, «" + program + "» (" +
                           sistema::error_text(error) +
                           "), sin el que el aula no se abre: instale trivelmandusa de nuevo"};
    }
    // Every pupil is started by the server's descriptor of the file, which outlives its replacement; by the
    // server's pid, as the child has closed its own copy by the time it execs.
    return {.path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(file)};
}

int sealed_bank(const std::string& bytes) {
    const int memory = ::memfd_create("banco", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0) return -1;
    if (sistema::write_all(memory, bytes.data(), bytes.size()) != 0) {
        ::close(memory);
        return -1;
    }
    // Well above the descriptors a pupil's process is given, so that handing it over moves nothing.
    const int kept = ::fcntl(memory, F_DUPFD_CLOEXEC, 10);
    ::close(memory);
    if (kept >= 0 &&
        ::fcntl(kept, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0)
        return kept;
    if (kept >= 0) ::close(kept);
    return -1;
}

PupilProcess start_pupil_process(const std::string& program, int bank, PupilCommand command) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return {};
    // dup2 onto itself would leave close-on-exec set: move the child's end off the descriptor first.
    if (ends[1] == pupil_socket_descriptor) {
        const int moved = ::fcntl(ends[1], F_DUPFD_CLOEXEC, pupil_socket_descriptor + 1);
        ::close(ends[1]);
        ends[1] = moved;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], pupil_socket_descriptor);
    if (bank >= 0) posix_spawn_file_actions_adddup2(&actions, bank, pupil_bank_descriptor);
    posix_spawn_file_actions_addclosefrom_np(
        &actions, (bank >= 0 ? pupil_bank_descriptor : pupil_socket_descriptor) + 1);
    // Every signal as a new program expects it: none blocked, none ignored; and out of the teacher's
    // process group, so a Ctrl+C at the server's terminal reaches the server, which ends each session.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    if (bank >= 0) command.bank = "/proc/self/fd/" + std::to_string(pupil_bank_descriptor);
    std::vector<std::string> arguments = {"trivelmandusa-alumno"};
    for (std::string& argument : pupil_arguments(command)) arguments.push_back(std::move(argument));
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    char* environment[] = {nullptr};

    PupilProcess process;
    const int error = ends[1] < 0 ? errno
                                  : posix_spawn(&process.pid, program.c_str(), &actions, &attributes,
                                                argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (ends[1] >= 0) ::close(ends[1]);
    if (error != 0) {
        ::close(ends[0]);
        errno = error;
        return {};
    }
    process.socket = ends[0];
    return process;
}

}  // namespace aula
