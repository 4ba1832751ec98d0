#pragma once

#include <sys/types.h>

#include <string>

namespace aula {

// The descriptor a pupil's process finds its end of the socket on.
inline constexpr int pupil_socket_descriptor = 3;

struct PupilProcess {
    pid_t pid = -1;
    int socket = -1;  // the server's end: one message per packet, close-on-exec
};

// The path of this very program, read once at start (empty when it cannot be read).
std::string own_program();

// Starts `program --alumno-fd 3 [--preguntas questions]` on one end of a new SOCK_SEQPACKET pair, with an
// empty environment, its own process group, standard input and output on /dev/null and no other
// descriptor open; pid -1 (and errno) when it cannot.
PupilProcess start_pupil_process(const std::string& program, const std::string& questions);

}  // namespace aula
