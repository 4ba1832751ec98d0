#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Who may sit in the class: the names pupils give, the teacher's list of them, the names taken and expelled.
namespace aula {

// A name as two spellings of it compare in the class: without case, accents or doubled spaces ("José  Pérez"
// is "jose perez"), and letters that look alike taken for one (the confusable skeleton of Unicode's
// security mechanisms): «Аna» in Cyrillic is «Ana».
std::string folded_name(std::string_view name);

// The names the teacher lists in a file, one a line, in the list's own spelling.
inline constexpr std::size_t longest_name_list = 10'000;  // names
inline constexpr std::size_t name_list_file_limit = 1024 * 1024;

// How Moodle knows a pupil, when the list is its participants' list: either may be empty.
struct MoodleIdentity {
    std::string email;
    std::string id_number;
};

struct NameList {
    std::vector<std::string> names;
    std::map<std::string, std::string> by_folded;    // folded_name -> the list's spelling
    std::map<std::string, MoodleIdentity> identity;  // by the list's spelling
};
struct NameListFile {
    NameList list;
    std::string problem;  // what is wrong with the file, for the teacher; empty when it was read
};
// A name a line, or Moodle's participants' list (its CSV with a header row).
NameListFile read_name_list(const std::string& path);

// Why a name is turned away: shown to the pupil, and on the teacher's console.
inline constexpr std::string_view name_taken = "Ese nombre ya está en el aula";
inline constexpr std::string_view name_not_listed = "Ese nombre no está en la lista de la clase";
inline constexpr std::string_view name_expelled = "Ese nombre ya no puede entrar en esta clase";

class Roll {
  public:
    explicit Roll(std::optional<NameList> list = std::nullopt);

    struct Admission {
        // As it is recorded: trimmed, in the list's spelling where there is one, and otherwise in the
        // spelling it first came in with, so that one pupil is one row.
        std::string name;
        std::string refusal;  // why it is not admitted; empty when it is (the name is then taken)
    };
    // Checks a typed name, and takes it when it is admitted.
    Admission admit(std::string_view typed);
    // The session of that name has ended: the name is free again.
    void leave(const std::string& name);
    // The name may not come back for the rest of the class.
    void expel(const std::string& name);

    const std::optional<NameList>& list() const { return list_; }
    // How Moodle knows the pupil of that name (as admitted), if the list says.
    MoodleIdentity identity_of(const std::string& name) const;

  private:
    // A name not on the list is told at most three listed names close to it, and no other.
    std::string not_listed(const std::string& name) const;

    std::optional<NameList> list_;
    std::vector<std::u32string> listed_keys_;            // the list's names as they are compared for a hint
    std::map<std::string, std::string> first_spelling_;  // folded -> as it first came in
    std::set<std::string> taken_;                        // folded
    std::set<std::string> expelled_;                     // folded
};

}  // namespace aula
