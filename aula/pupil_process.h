#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace aula {

// The descriptors a pupil's process finds its end of the socket on, and the teacher's bank.
inline constexpr int pupil_socket_descriptor = 3;
inline constexpr int pupil_bank_descriptor = 4;

struct PupilProcess {
    pid_t pid = -1;
    int socket = -1;  // the server's end: one message per packet, close-on-exec
};

// The path of this very program, read once at start (empty when it cannot be read).
std::string own_program();

// The teacher's bank, as it was checked when the classroom opened, in a sealed in-memory file that every
// pupil reads (so an edit of the file during the class changes nothing); -1 and errno when it cannot.
int sealed_bank(const std::string& bytes);

// Starts this very program as `name --alumno-fd 3 [--preguntas /proc/self/fd/4] [options...]` on one end of a
// new SOCK_SEQPACKET pair (and the sealed bank, if bank >= 0), with an empty environment, its own process
// group, standard input and output on /dev/null and no other descriptor open; pid -1 (and errno) when it
// cannot. The image is the server's own even if its file has been replaced since (an upgrade).
PupilProcess start_pupil_process(const std::string& name, int bank, const std::vector<std::string>& options);

}  // namespace aula
