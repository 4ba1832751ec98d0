#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "resultados/events.h"
#include "resultados/shown_question.h"

// Where results are kept: one small interface, and behind it a database. Nothing outside a store's own
// module knows which database it is or speaks SQL.
namespace resultados {

// A store that cannot be used, with a message in Spanish for the teacher.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ClassSummary {
    std::int64_t id = 0;
    std::string name;
    UnixMillis started = 0;
    UnixMillis ended = 0;  // the last event written
    int pupils = 0;
    std::string bank;  // empty for the built-in questions
    std::string bank_sha256;
    int banks = 0;  // how many its runs played: bank names one of them, the only one as a rule
};

// One topic run of one pupil: a row of the report.
struct TopicRow {
    std::string pupil;
    std::string category;
    std::string topic;
    UnixMillis started = 0;
    UnixMillis ended = 0;
    int errors = 0;
    int skips = 0;
    int first_try = 0;
    int questions = 0;
};

// A pupil as a teacher's live view lists them: totals, and the question last shown.
struct PupilRow {
    std::string name;
    int topics_done = 0;
    int first_try = 0;
    int errors = 0;
    int skips = 0;
    std::string category;  // of the last question shown, empty before the first
    std::string topic;
    std::string question;
    UnixMillis last_seen = 0;
    // How Moodle knows the pupil, from its participants' list (--lista); empty when the list had neither.
    std::string email;
    std::string id_number;
};

// What a class's rows became since a moment of the database's clock, for a reader that keeps the class in
// memory and asks each time for what is new. Rows are named by the store's own ids.
struct ClassChanges {
    UnixMillis read_at = 0;  // the database's clock as it read: the next reading asks from a little before it
    struct Pupil {
        std::int64_t id = 0;
        std::string name;
    };
    std::vector<Pupil> pupils;  // every pupil of the class, in the order they came
    struct Shown {
        std::int64_t id = 0;
        std::int64_t pupil = 0;
        ShownQuestion question;  // its answers come apart
    };
    std::vector<Shown> shown;  // written or skipped since
    struct Answer {
        std::int64_t shown = 0;
        AnswerRecord answer;
    };
    std::vector<Answer> answers;  // given since
    struct Topic {
        std::int64_t pupil = 0;
        std::int64_t source = 0;
        std::int64_t number = 0;
    };
    std::vector<Topic> topics;  // ended since
};

// A pupil's name held by one server for a live session (its seat in the class, leased), so that no other
// server of the class admits it too, and so that the teacher's page on any server sees who is in. A seat
// lapses when its server stops renewing it (the server died, the network went): the name is then free
// again. Its times are the database's own, so servers whose clocks disagree still agree on when it lapses.
struct NameLease {
    std::string class_name;
    std::string key;     // the name as two spellings of it compare: one seat per key and class
    std::string pupil;   // the name as shown
    std::string server;  // the holder, by a random key of its own
    bool connected = true;
    UnixMillis until = 0;  // it lapses then, unless renewed; set by the store
};

// How long a seat lasts unrenewed: a server renews its seats far more often than that.
inline constexpr std::chrono::milliseconds seat_lease{15'000};

enum class SeatAnswer {
    taken,   // the server holds the seat now
    held,    // another server holds it, unlapsed
    barred,  // the teacher expelled the name from the class, on whichever server
};

class Store {
  public:
    virtual ~Store() = default;
    // What the teacher is told at start: the file's path, say.
    virtual std::string where() const = 0;

    // The writer's care of the store between batches, on its thread: a file removed or replaced meanwhile is
    // put back, whole. What it had to do, for the teacher, or empty. Throws StoreError when it cannot.
    virtual std::string tend() { return {}; }
    // A whole copy of the store, as it stands at one moment, into a new file. Throws StoreError.
    virtual void copy_to(const std::string& target);

    // Writes the batch in one transaction, all of it or nothing. An event already written (its id is kept)
    // is passed over, so a batch whose reply was lost can be sent again. Throws StoreError.
    virtual void write(std::span<const Event> batch) = 0;

    // The classes kept, oldest first.
    virtual std::vector<ClassSummary> classes() = 0;
    // A class by its name or, when all digits, its id. Throws StoreError when the value names one class by
    // name and another by id.
    std::optional<ClassSummary> find_class(std::string_view id_or_name);
    virtual std::optional<ClassSummary> class_by_id(std::int64_t id) = 0;
    virtual std::optional<ClassSummary> class_by_name(std::string_view name) = 0;
    virtual std::vector<TopicRow> topics(std::int64_t class_id) = 0;
    virtual std::vector<ShownQuestion> questions(std::int64_t class_id) = 0;
    virtual std::vector<PupilRow> pupils(std::int64_t class_id) = 0;
    // The class's rows written since that moment of the database's clock, or all of them; in one snapshot.
    virtual ClassChanges class_changes(std::int64_t class_id, std::optional<UnixMillis> since) = 0;

    // Takes the seat for `lease`, or updates this server's own, unless the name is barred from the class or
    // another server holds it unlapsed; in the same transaction, every lapsed seat goes. Sessions of one
    // name on one server are that server's own to tell apart.
    virtual SeatAnswer take_seat(const NameLease& seat, std::chrono::milliseconds lease) = 0;
    virtual void leave_seat(std::string_view class_name, std::string_view key, std::string_view server) = 0;
    // The server is alive and holds the seats of these keys: they last `lease` more. Its other seats go (a
    // leave it could not write), and so do the lapsed seats of every server. Returns how many it renewed:
    // fewer than the keys when some lapsed meanwhile, or were never written.
    virtual std::size_t renew_seats(std::string_view server, const std::vector<std::string>& keys,
                                    std::chrono::milliseconds lease) = 0;
    // The class's seats unlapsed, in the order they were taken.
    virtual std::vector<NameLease> seats(std::string_view class_name) = 0;
    // The teacher expelled the name: it may not come back to the class, on any server, and its seat goes. A
    // class not yet written has no bar kept.
    virtual void bar_name(std::string_view class_name, std::string_view key) = 0;
    // The keys barred from the class.
    virtual std::vector<std::string> barred_names(std::string_view class_name) = 0;

    // Each returns how many rows went, over every table.
    virtual std::int64_t delete_class(std::int64_t class_id) = 0;
    // A pupil of every class, or of one, with the bars of the name.
    virtual std::int64_t delete_pupil(std::string_view name, std::optional<std::int64_t> class_id) = 0;
    // The classes whose last event is older than that: how many classes went.
    virtual std::int64_t delete_classes_before(UnixMillis moment) = 0;
};

}  // namespace resultados
