#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "aula/pupil_command.h"

namespace aula {

struct PupilProcess {
    pid_t pid = -1;
    int socket = -1;  // the server's end: one message per packet, close-on-exec
};

// The pupil's program (trivelmandusa-alumno), which lies where TRIVEL_PUPIL_PROGRAM says from this very
// program's folder: ../libexec/trivelmandusa/ installed, and laid out the same way in the build tree.
struct PupilProgram {
    std::string path = {};     // to start it by, empty when it cannot be
    std::string problem = {};  // why not, in Spanish
};

// Opens the pupil's program once, at start, and gives a path to this very file that every pupil is started
// by, so that the pupils of a class run the same program as its server even if an upgrade replaces it.
PupilProgram open_pupil_program();

// The teacher's bank, as it was checked when the classroom opened, in a sealed in-memory file that every
// pupil reads (so an edit of the file during the class changes nothing); -1 and errno when it cannot.
int sealed_bank(const std::string& bytes);

// Starts the pupil's program at `program` as `trivelmandusa-alumno` told `command` (and, if bank >= 0, to
// read its bank from /proc/self/fd/4) with one end of a new SOCK_SEQPACKET pair on descriptor 3 (and the
// sealed bank on 4, if bank
// >= 0), an empty environment, its own process group, standard input and output on /dev/null and no other
// descriptor open; pid -1 (and errno) when it cannot.
PupilProcess start_pupil_process(const std::string& program, int bank, PupilCommand command);

}  // namespace aula
