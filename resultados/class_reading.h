#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "resultados/store.h"

// The class as every server of it wrote it, kept in memory and brought up to date by reading only the rows
// written since the last reading: the cost of a reading follows what the class does, not its history.
namespace resultados {

// The class as the store has it from every server.
struct ClassSnapshot {
    std::vector<PupilRow> pupils;          // what each pupil has done, whichever server they are on
    std::vector<NameLease> seats;          // who is in now, and where
    std::vector<ShownQuestion> questions;  // every question shown in the class, with its answers
    std::vector<std::string> barred;       // the keys of the names expelled, on whichever server
    std::string problem;                   // why the store could not be read, or empty
};

// A reading asks for the rows written from this long before the last reading began: longer than any batch's
// transaction takes from its start, whose clock its rows carry, to its commit.
inline constexpr std::chrono::milliseconds reading_overlap{5'000};
// Every so many readings the class is read whole, which also catches what was deleted meanwhile.
inline constexpr int readings_between_whole_ones = 300;

class ClassReading {
  public:
    explicit ClassReading(std::chrono::milliseconds overlap = reading_overlap) : overlap_(overlap) {}
    // Throws StoreError.
    ClassSnapshot read(Store& store, const std::string& class_name);

  private:
    void merge(ClassChanges changes);
    std::vector<PupilRow> pupil_rows() const;
    std::vector<ShownQuestion> question_rows() const;

    std::chrono::milliseconds overlap_;
    std::optional<std::int64_t> class_id_;
    std::optional<UnixMillis> last_read_;
    int readings_ = 0;
    std::vector<ClassChanges::Pupil> pupils_;
    // Each question shown, with its answers, in the order first read, and who it was shown to.
    std::vector<ShownQuestion> questions_;
    std::vector<std::int64_t> shown_to_;
    std::vector<std::int64_t> question_ids_;
    std::unordered_map<std::int64_t, std::size_t> question_at_;             // by the store's id
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> topics_;  // by source and number: the pupil
};

}  // namespace resultados
