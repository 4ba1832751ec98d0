#pragma once

#include <optional>
#include <string>
#include <vector>

namespace aula {

// The descriptors a pupil's process finds its end of the socket on, and the teacher's bank.
inline constexpr int pupil_socket_descriptor = 3;
inline constexpr int pupil_bank_descriptor = 4;

// What the classroom tells each pupil's quiz process (trivelmandusa-alumno) on its command line: written
// by the server alone and read by the pupil's program alone, here, so that the two never disagree.
struct PupilCommand {
    std::optional<std::string> bank =
        {};  // the file of the teacher's bank; none: the program's own questions
    std::optional<std::string> bank_name = {};  // the name its warnings give it, the teacher's own file's
    std::optional<int> per_topic = {};          // the questions a topic run asks; none: the quiz's own number
    bool shuffle = true;                        // the options of each question in a new order

    bool operator==(const PupilCommand&) const = default;
};

// The arguments after the program's name.
std::vector<std::string> pupil_arguments(const PupilCommand& command);
// What those arguments say; none for anything the server never writes.
std::optional<PupilCommand> read_pupil_arguments(const std::vector<std::string>& arguments);

}  // namespace aula
