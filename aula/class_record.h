#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "aula/class_view.h"
#include "aula/event_message.h"
#include "aula/pupil_names.h"
#include "resultados/events.h"
#include "resultados/question_summary.h"
#include "resultados/shared_class.h"
#include "resultados/store.h"
#include "resultados/writer.h"

// What the classroom knows and keeps of its pupils: who is in (the roll), what each has done (the teacher's
// live view), and, when recording, every checked event on its way to the store's writer thread. Safe to
// call from any thread (aula/THREADS.md says from which, and its place in the lock order); none of it waits
// on the disk but flush(), which the teacher's reports call on their own thread.
namespace aula {

struct RecordOptions {
    std::string class_name;
    std::optional<NameList> list;
    // Where results go; none: nothing is recorded (the live view still works).
    std::optional<std::string> store;
    int keep_days = 365;
    resultados::ClassStarted bank;
    resultados::OptionOrder option_order;  // the bank's own, for the teacher's summary of each question
    // Who holds this server's pupils' names in the store: the same for this server started again, so that
    // a pupil who comes back after a restart finds the name its own at once; empty: a key of its own.
    std::string seat_holder;
};

class ClassRecord {
  public:
    // Opens the store, if any, and deletes what is older than kept; throws resultados::StoreError for a
    // store that cannot be used. `say` prints a line on the teacher's console (from any thread).
    ClassRecord(RecordOptions options, std::function<void(const std::string&)> say);
    ~ClassRecord();
    ClassRecord(const ClassRecord&) = delete;
    ClassRecord& operator=(const ClassRecord&) = delete;

    // Checks a typed name and takes it when it may come in, on this server and, when recording, in the store
    // for every server of the class; the refusal is said on the console. `done` hears the answer, on this
    // thread or on the store's: it must not wait.
    void admit(std::string_view typed, std::function<void(Roll::Admission)> done);
    // From now on no admission's `done` is called: the classroom that asked is going.
    void stop_admitting();
    // A pupil admitted has a quiz process: it is in the class.
    void joined(const std::string& name);
    // Its page has gone (it may come back) or come back.
    void connected(const std::string& name, bool connected);
    // An event message from its quiz process: the reason it was refused, for the log, or empty.
    std::string event(const std::string& name, std::string_view message);
    // Its session has ended: the name is free again (not if expelled).
    void left(const std::string& name);
    // The name may not come back, on any server of the class.
    void expel(const std::string& name);
    // `expel` hears, from any thread, a pupil of this server whose name the teacher expelled on another; it
    // must not call back.
    void when_expelled_elsewhere(std::function<void(const std::string& name)> expel);
    // Why the store fails now, or empty.
    std::string store_problem() const;

    const std::string& class_name() const { return options_.class_name; }
    const std::optional<std::string>& store_location() const { return options_.store; }
    const std::optional<NameList>& list() const { return roll_.list(); }
    const resultados::OptionOrder& option_order() const { return options_.option_order; }
    // Everything written so far, for a report of this very class; false while the store fails.
    bool flush();
    // The teacher's page's view of the class, as JSON.
    std::string view_json() const;

  private:
    void store_changed(const resultados::WriterState& state);
    void store_noticed(const std::string& notice);
    void barred(const std::vector<std::string>& keys);
    void refused(const Roll::Admission& admission);
    // The pupil's joining as the store keeps it: with how Moodle knows them, when the list says.
    resultados::Joined joined_as(const std::string& name) const;

    RecordOptions options_;
    std::function<void(const std::string&)> say_;
    std::string source_;  // the server's own events: the class, the pupils joining
    std::int64_t number_ = 0;
    mutable std::mutex mutex_;
    Roll roll_;
    ClassView view_;
    // What is kept of each pupil in the class: the reader of its quiz's events, and the source of the
    // events the server itself writes for it.
    struct PupilEvents {
        EventReader reader;
        std::string source = {};
    };
    std::map<std::string, PupilEvents> pupils_;
    std::string problem_;
    std::string notice_;            // the last thing the store's care had to do, with its time
    std::set<std::string> barred_;  // the keys of the names expelled, here or on another server
    std::function<void(const std::string&)> expelled_elsewhere_;
    bool admitting_ = true;
    std::unique_ptr<resultados::Store> store_;
    std::unique_ptr<resultados::Writer> writer_;
    // The names this server holds in the store, and the class as every server wrote it.
    std::unique_ptr<resultados::SharedClass> shared_;
};

// The time of day, "10:32:05", that begins each line of the console.
std::string clock_time();
// A class's name when the teacher gives none: when it started, "2025-03-14 10:32".
std::string default_class_name();

}  // namespace aula
