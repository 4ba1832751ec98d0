#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The participants' list Moodle downloads (Participantes → «Descargar tabla de datos como» CSV): a header
// row, then a row per person, comma- or semicolon-separated, in UTF-8. Read for the names the class lets in
// and for how Moodle knows each pupil, so that the grades can go back to its gradebook.
namespace aula {

struct Participant {
    std::string name;  // first name and surnames, as one
    std::string email;
    std::string id_number;
    std::size_t line = 0;  // where its row starts, for the teacher
};

struct Participants {
    bool recognised = false;  // the first line is Moodle's header; otherwise the file is a list of names
    std::vector<Participant> people;
    std::string problem;  // what is wrong with a file that is Moodle's, for the teacher; empty when read
};

Participants read_participants(std::string_view bytes);

}  // namespace aula
