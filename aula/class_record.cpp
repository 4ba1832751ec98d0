/*
 * Joins what happens in one class to the places that must know of it: the roll of names, the
 * teacher's view, the results store and the other servers sharing the class. A pupil passes
 * through admit(), joined(), any number of event() calls and left(), and each step updates those
 * places together under mutex_. The writer and the shared class call back into this object, and
 * those callbacks take the same mutex. Without a store neither exists, and the class runs on the
 * roll and the view alone.
 */
#include "aula/class_record.h"

#include <chrono>
#include <ctime>

#include "aula/teacher_key.h"
#include "resultados/open.h"
#include "resultados/pupil_name.h"
#include "sistema/numbers.h"
#include "sistema/quoted.h"

namespace aula {

using namespace resultados;

namespace {

std::string local_time(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    char text[32];
    // strftime returns the length written, or 0 if the text does not fit; the longest format used
    // here makes 16 characters.
    return std::string(text, std::strftime(text, sizeof text, format, &parts));
}

UnixMillis unix_now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

using sistema::quoted;

// A message as a sentence of its own: capital first, full stop last.
std::string sentence(std::string text) {
    // Only plain a to z is raised; a message starting with an accented letter keeps it as it is.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text + ".";
}

std::string counted(int count, const char* one, const char* many) {
    return sistema::grouped(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string clock_time() { return local_time("%H:%M:%S"); }

std::string default_class_name() { return local_time("%Y-%m-%d %H:%M"); }

ClassRecord::ClassRecord(RecordOptions options, std::function<void(const std::string&)> say)
    : options_(std::move(options)),
      say_(std::move(say)),
      source_(fresh_teacher_key()),
      roll_(options_.list),
      view_(options_.option_order) {
    // Without a store writer_ and shared_ stay null, which is why the other methods test them
    // before use.
    if (!options_.store) return;
    store_ = open_store(*options_.store, Opening::create);
    // Zero days or fewer deletes nothing. The old results go before the class is looked up below,
    // so the view is not filled from rows about to be deleted.
    if (options_.keep_days > 0) {
        const std::string gone =
            said_deleted(keep_only_days(*store_, options_.keep_days), options_.keep_days);
        if (!gone.empty()) say_(clock_time() + "  " + gone + ".");
    }
    // The same class again (the server stopped, or crashed): its pupils coming back find their rows.
    if (const std::optional<ClassSummary> before = store_->class_by_name(options_.class_name))
        view_.earlier(store_->pupils(before->id), store_->questions(before->id));
    // The class is in the store before any pupil: a store that cannot take it fails here, at start.
    Event start{{source_, ++number_}, options_.class_name, {}, unix_now(), options_.bank};
    // Written directly, not through the writer, so that a failure leaves the constructor as an
    // exception.
    store_->write(std::span<const Event>(&start, 1));
    writer_ = std::make_unique<Writer>(
        *store_, [this](const WriterState& state) { store_changed(state); },
        [this](const std::string& notice) { store_noticed(notice); });
    shared_ = std::make_unique<SharedClass>(*options_.store, options_.class_name,
                                            options_.seat_holder.empty() ? source_ : options_.seat_holder,
                                            [this](const std::vector<std::string>& keys) { barred(keys); });
}

// The shared class stops first; then the writer makes its last try at what is left, while the store it
// writes to is still open.
ClassRecord::~ClassRecord() {
    shared_.reset();
    writer_.reset();
}

// Checks the name in two steps: this server's roll first, then the seat in the shared class. A
// refusal by the roll, or a class without a store, is answered through done before this returns;
// otherwise done is called later, from the answer to take_seat().
void ClassRecord::admit(std::string_view typed, std::function<void(Roll::Admission)> done) {
    Roll::Admission admission;
    {
        const std::lock_guard lock(mutex_);
        admission = roll_.admit(typed);
    }
    if (!admission.refusal.empty() || !shared_) {
        refused(admission);
        return done(std::move(admission));
    }
    // Another server of the class may have the name. A store that cannot be asked lets it in: the class
    // goes on, and this server's own roll still keeps its sessions apart.
    const std::string key = folded_name(admission.name);
    // Called with mutex_ free, since the answer's callback locks it.
    shared_->take_seat(key, admission.name,
                       [this, admission, done](std::optional<SeatAnswer> answer) mutable {
                           const std::lock_guard lock(mutex_);
                           if (answer == SeatAnswer::held || answer == SeatAnswer::barred) {
                               // The roll had already let the name in, so that entry is undone
                               // before the refusal. A name barred by another server is also
                               // expelled here, so this roll knows of it too.
                               roll_.leave(admission.name);
                               if (answer == SeatAnswer::barred) roll_.expel(admission.name);
                               admission.refusal = answer == SeatAnswer::barred ? name_expelled : name_taken;
                               // This path reaches say_ with mutex_ held, unlike the others, so
                               // say_ must not call back into a method that locks it.
                               refused(admission);
                           }
                           // Told under the lock, so that once admitting has stopped it is never told.
                           if (admitting_) done(std::move(admission));
                       });
}

// Waits for any seat answer being told at that moment, because done runs under the same lock; once
// this returns, later seat answers are dropped.
void ClassRecord::stop_admitting() {
    const std::lock_guard lock(mutex_);
    admitting_ = false;
}

void ClassRecord::refused(const Roll::Admission& admission) {
    if (admission.refusal.empty()) return;
    // The pupil is told to write a name; the teacher is told that none was written.
    const std::string reason = admission.refusal == resultados::name_missing
                                   ? std::string("no ha escrito ningún nombre")
                                   : sistema::after_colon(admission.refusal);
    say_(clock_time() + "  No entra " + (admission.name.empty() ? "un alumno" : quoted(admission.name)) +
         ": " + reason + (reason.ends_with('?') ? "" : "."));
}

// Reads the roll without locking, so the caller must hold mutex_.
resultados::Joined ClassRecord::joined_as(const std::string& name) const {
    MoodleIdentity identity = roll_.identity_of(name);
    return {std::move(identity.email), std::move(identity.id_number)};
}

void ClassRecord::joined(const std::string& name) {
    {
        const std::lock_guard lock(mutex_);
        // Each entry gets a new reader and a new source key, so the events of a second session
        // under the same name are not taken for those of the first.
        pupils_[name] = PupilEvents{EventReader{}, fresh_teacher_key()};
        view_.joined(name);
        if (writer_)
            writer_->add(Event{{source_, ++number_}, options_.class_name, name, unix_now(), joined_as(name)});
    }
    say_(clock_time() + "  Entra " + quoted(name) + ".");
}

void ClassRecord::connected(const std::string& name, bool connected) {
    const std::lock_guard lock(mutex_);
    view_.connected(name, connected);
    if (shared_) shared_->seat_connected(folded_name(name), name, connected);
}

std::string ClassRecord::event(const std::string& name, std::string_view message) {
    std::string line;
    {
        const std::lock_guard lock(mutex_);
        const auto pupil = pupils_.find(name);
        if (pupil == pupils_.end()) return "suceso de un alumno que no está en el aula";
        const UnixMillis now = unix_now();
        EventReader::Read read = pupil->second.reader.read(message, now);
        if (!read.event) return read.problem;
        Event& event = *read.event;
        // The quiz process sends no name or class, so the event gets them here, from what this
        // server knows of the connection.
        event.id.source = pupil->second.source;
        event.class_name = options_.class_name;
        event.pupil = name;
        event.at = now;
        view_.record(name, event);
        // done points inside the event, so the line is built before the event is moved to the
        // writer; it is said only after the lock is freed.
        if (const auto* done = std::get_if<TopicDone>(&event.what))
            line = clock_time() + "  " + quoted(name) + " termina " + quoted(done->topic) + ": " +
                   counted(done->errors, "error", "errores") + ", " +
                   counted(done->skips, "salto", "saltos") + ".";
        if (writer_) writer_->add(std::move(event));
    }
    if (!line.empty()) say_(line);
    return {};
}

void ClassRecord::left(const std::string& name) {
    {
        const std::lock_guard lock(mutex_);
        // From here on event() refuses messages under this name.
        pupils_.erase(name);
        roll_.leave(name);
        view_.connected(name, false);
        if (shared_) shared_->leave_seat(folded_name(name));
    }
    say_(clock_time() + "  Sale " + quoted(name) + ".");
}

void ClassRecord::expel(const std::string& name) {
    {
        const std::lock_guard lock(mutex_);
        roll_.expel(name);
        view_.expelled(name);
        // Noted here so that when the shared class reports this same name back, barred() finds it
        // already known and does not tell the hearer. The entry in pupils_ stays until left().
        barred_.insert(folded_name(name));
        if (shared_) shared_->bar_name(folded_name(name));
    }
    say_(clock_time() + "  Desde la página del profesorado se expulsa a " + quoted(name) +
         ": no puede volver a entrar en esta clase.");
}

void ClassRecord::when_expelled_elsewhere(std::function<void(const std::string& name)> expel) {
    const std::lock_guard lock(mutex_);
    expelled_elsewhere_ = std::move(expel);
}

// Each name is told once: its session then ends here as if expelled here.
// Told under the lock, so that once the hearer is replaced it is never called again.
void ClassRecord::barred(const std::vector<std::string>& keys) {
    // The keys are folded names while pupils_ is keyed by the names as admitted, so each is folded
    // to compare. The hearer runs under the lock and in the middle of this loop over pupils_, so
    // it must not call left() directly: that would lock again and erase from the map being walked.
    const std::lock_guard lock(mutex_);
    for (const std::string& key : keys)
        if (barred_.insert(key).second && expelled_elsewhere_)
            for (const auto& [name, events] : pupils_)
                if (folded_name(name) == key) expelled_elsewhere_(name);
}

std::string ClassRecord::store_problem() const {
    const std::lock_guard lock(mutex_);
    return problem_;
}

// Without a store there is nothing to save, which counts as success.
bool ClassRecord::flush() { return !writer_ || writer_->flush(); }

std::string ClassRecord::view_json() const {
    const std::lock_guard lock(mutex_);
    const ClassSnapshot others = shared_ ? shared_->snapshot() : ClassSnapshot{};
    return view_.json(options_.class_name, writer_ != nullptr, problem_, others, notice_);
}

void ClassRecord::store_noticed(const std::string& notice) {
    const std::string line = clock_time() + "  " + sentence(notice);
    {
        const std::lock_guard lock(mutex_);
        // Kept with its time, so the view goes on showing it until another notice replaces it.
        notice_ = line;
    }
    say_(line);
}

void ClassRecord::store_changed(const WriterState& state) {
    {
        const std::lock_guard lock(mutex_);
        // Recovery empties the problem, so an empty text means that no failure is current.
        problem_ = state.failing ? state.problem : std::string();
    }
    say_(clock_time() +
         (state.failing
              ? "  El almacén de resultados falla (" + state.problem +
                    "): la clase sigue y los resultados se conservan en memoria hasta que puedan guardarse."
              : std::string("  El almacén de resultados funciona de nuevo: los resultados "
                            "que se conservaban en memoria ya están guardados.")));
}

}  // namespace aula
