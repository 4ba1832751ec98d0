/*
 * Keeps classes, pupils, questions, seats and bars in a SQL database, through a Handle that brings
 * the connection and a table of statements. A batch of events is first sorted into rows for each
 * table, then written in one transaction, with the rows that others refer to going first. Reports
 * run their queries inside one snapshot and copy the rows into plain structures before it ends.
 * Seats, bars and deletions are short pieces of writing. All of this work passes through the
 * handle's attempt, which may run it again after a failure, so each piece builds its result
 * afresh.
 */
#include "resultados/sql_store.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>

#include "resultados/pupil_name.h"
#include "resultados/spanish_order.h"

namespace resultados::sql {
namespace {

// A batch's rows for each table, in the order they are written: each table's rows name only rows of the
// tables before them, by their natural keys, so that a database may write a table's rows in one statement.
// The rows of pupils, questions and the like are sets: one row however many events bring it, and one order
// on every server, so that two servers' batches lock the rows they share in the same order.
class BatchRows {
  public:
    // Only a reference to the handle is kept, so the handle must outlive the batch.
    explicit BatchRows(const Handle& handle) : handle_(handle) {}

    // Sorts one event into its tables' rows, without touching the database. An event the handle
    // refuses leaves nothing behind, not even its class or its moment.
    void add(const Event& e) {
        if (!handle_.keeps(e)) return;
        // The first event of a class opens its span at that single moment, and later ones widen
        // it: events at 500, 200 and 900 give first 200 and last 900. Events need not come in
        // order of time.
        const auto [at, added] = span_of_.try_emplace(e.class_name, e.at, e.at);
        if (added) classes_.push_back(e.class_name);
        at->second.first = std::min(at->second.first, e.at);
        at->second.second = std::max(at->second.second, e.at);
        // The overload is chosen by the kind of event: a new kind in the variant does not compile
        // until it has an add of its own.
        std::visit([&](const auto& what) { add(e, what); }, e.what);
    }

    // Writes them all, in the transaction the caller holds.
    void write(Connection& db, const Statements& s) const {
        // A class ends with the last event written to it.
        std::map<std::string, std::int64_t> class_ids;
        // Classes go before everything else, because the rows of the other tables need the ids the
        // database gives them here.
        for (const std::string& name : classes_) {
            const auto& [first, last] = span_of_.at(name);
            const std::unique_ptr<Rows> row = db.query(s.class_upsert, values(name, first, last));
            // A class whose statement returns no row gets no id, and of_classes then leaves out
            // all of its rows.
            if (row->next()) class_ids[name] = row->integer("id");
        }
        // The rows of a class take its id, first.
        const auto of_classes = [&](const auto& rows) {
            std::vector<Values> all;
            for (const auto& [class_name, rest] : rows)
                if (const auto id = class_ids.find(class_name); id != class_ids.end()) {
                    // With class id 7, a pupil's row of name and key is sent as 7, name, key. The
                    // id leads in every table that goes through here, including those whose row
                    // starts with the event's source.
                    Values row{id->second};
                    row.insert(row.end(), rest.begin(), rest.end());
                    all.push_back(std::move(row));
                }
            return all;
        };
        // A batch often brings nothing for some table; its statement is then not run at all.
        const auto each = [&](const std::string& statement, const std::vector<Values>& rows) {
            if (!rows.empty()) db.run_each(statement, rows);
        };
        // The order of these calls matters: a shown question names its source, pupil and question,
        // and an answer or a skip names a shown question. Written earlier, such a row would name
        // one not yet kept and be passed over.
        each(s.bank_add, of_classes(banks_));
        each(s.source_add, std::vector<Values>(sources_.begin(), sources_.end()));
        each(s.pupil_add, of_classes(pupils_));
        // The map's entries are reshaped as class, then pupil, email and ID number, so that
        // of_classes can treat them like the others. They follow pupil_add because they complete
        // pupils already added.
        std::vector<OfClass> identities;
        for (const auto& [pupil, identity] : identities_)
            identities.emplace_back(pupil.first, values(pupil.second, identity.first, identity.second));
        each(s.pupil_identify, of_classes(identities));
        each(s.question_add, of_classes(questions_));
        each(s.shown_add, of_classes(shown_));
        each(s.answer_add, answers_);
        each(s.skip_set, skips_);
        each(s.topic_add, of_classes(topics_));
    }

  private:
    // Called by the events whose rows name a pupil. The set makes repeated calls harmless: a pupil
    // with thirty events in the batch is still one row.
    void pupil(const Event& e) { pupils_.insert({e.class_name, values(e.pupil, name_key(e.pupil))}); }
    void source(const Event& e) { sources_.insert(values(e.id.source)); }

    void add(const Event& e, const ClassStarted& c) {
        banks_.insert({e.class_name, values(c.bank, c.bank_sha256)});
    }
    // A pupil who joins without Moodle's list (a server opened again without it) keeps how Moodle knows them.
    void add(const Event& e, const Joined& j) {
        pupil(e);
        // One of the two is enough to record an identity, and both are then stored together. A
        // later join in the same batch replaces the earlier one, unless it brings neither.
        if (!j.email.empty() || !j.id_number.empty())
            identities_.insert_or_assign({e.class_name, e.pupil}, std::pair(j.email, j.id_number));
    }
    // One event gives up to four rows: pupil, source, the question itself and this showing of it.
    // The question is a set entry, so twenty pupils shown the same one share a single row, while
    // each showing is a row of its own.
    void add(const Event& e, const QuestionShown& q) {
        pupil(e);
        source(e);
        // The same joined text goes into both rows, since the showing names its question by its
        // content and the two must match exactly.
        const std::string options = joined(q.options);
        questions_.insert({e.class_name, values(q.category, q.topic, q.text, options, q.right)});
        shown_.emplace_back(e.class_name, values(e.id.source, e.id.number, e.pupil, q.category, q.topic,
                                                 q.text, options, q.right, e.at));
    }
    // An answer or a skip names its question by its source and number: one not kept (its pupil deleted
    // meanwhile) is passed over by the database.
    void add(const Event& e, const Answered& a) {
        source(e);
        // Here e.id.source is the answer's own source and a.shown the number of the showing:
        // together they find the question, so an answer must come from the same source as its
        // question.
        answers_.push_back(values(e.id.source, a.shown, a.attempt, a.option, a.right, a.millis));
    }
    void add(const Event& e, const Skipped& k) {
        source(e);
        skips_.push_back(values(e.id.source, k.shown, k.millis));
    }
    void add(const Event& e, const TopicDone& t) {
        pupil(e);
        source(e);
        // The moment of the event is the end of the topic's run; its start travels inside the
        // event.
        topics_.emplace_back(e.class_name,
                             values(e.id.source, e.id.number, e.pupil, t.category, t.topic, t.errors, t.skips,
                                    t.first_try, t.questions, t.started, e.at));
    }

    using OfClass = std::pair<std::string, Values>;
    const Handle& handle_;
    std::vector<std::string> classes_;  // as they came: a new class's number follows the order of its events
    std::map<std::string, std::pair<UnixMillis, UnixMillis>> span_of_;
    std::set<OfClass> banks_, pupils_, questions_;
    std::set<Values> sources_;
    std::vector<OfClass> shown_, topics_;
    std::vector<Values> answers_, skips_;
    std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>>
        identities_;  // the last
};

// Reads a row of shown_of_class or shown_since, which share these fields. The answers start empty
// and are added by the caller, if at all.
ShownQuestion shown_of(const Rows& q) {
    ShownQuestion r{q.text("alumno"),
                    q.text("categoria"),
                    q.text("tema"),
                    q.text("enunciado"),
                    split(q.text("opciones")),
                    q.whole("correcta"),
                    q.integer("mostrada"),
                    std::nullopt,
                    {}};
    // NULL means the question was not skipped, which must stay apart from a skip after 0
    // milliseconds.
    if (!q.is_null("saltada")) r.skipped = q.integer("saltada");
    return r;
}

// The fields follow the order of AnswerRecord: option, right, attempt, time. The rows written by
// answer_add have the attempt before the option, so the two lists cannot be copied from one
// another.
AnswerRecord answer_of(const Rows& a) {
    return {a.whole("opcion"), a.integer("acierto") != 0, a.whole("intento"), a.integer("ms")};
}

// Filled by position: the order here must follow the members of ClassSummary, and a swap of two
// members of the same type would compile unnoticed.
ClassSummary class_of(const Rows& r) {
    return {r.integer("id"),    r.text("nombre"), r.integer("empieza"), r.integer("termina"),
            r.whole("alumnos"), r.text("banco"),  r.text("sha256"),     r.whole("bancos")};
}

// The store over any handle. Its public methods are made of three helpers: attempt runs work
// through the handle, written does so for writing, and read adds a transaction that gives one
// snapshot. Results leave as plain values, so that no caller holds a connection or an open set of
// rows.
class SqlStore : public Store {
  private:
    template <typename Work>
    auto attempt(Access access, Work work) -> decltype(work(std::declval<Connection&>())) {
        using Result = decltype(work(std::declval<Connection&>()));
        // The handle's attempt takes work that returns nothing, so a result is carried out through
        // an optional, which cannot hold void. If the work runs again, the last run's result
        // replaces the earlier one.
        if constexpr (std::is_void_v<Result>) {
            handle_->attempt(access, work);
        } else {
            std::optional<Result> result;
            handle_->attempt(access, [&](Connection& db) { result = work(db); });
            // The optional is full here because the handle either ran the work to its end or
            // threw.
            return std::move(*result);
        }
    }
    template <typename Work>
    auto written(Work work) {
        // Opens no transaction: work with more than one statement must begin and commit its own,
        // or a failure halfway would leave the first statements in place.
        return attempt(Access::write, work);
    }
    // In one snapshot, whatever its statements.
    template <typename Work>
    auto read(Work work) {
        // The work must return data, not rows: what it opened is closed when it returns, before
        // the commit.
        return attempt(Access::read, [&](Connection& db) {
            Transaction snapshot(db, Access::read);
            auto result = work(db);
            snapshot.commit();
            return result;
        });
    }

  public:
    // handle_ is declared before s_ and so is initialised first: s_ refers to the statements
    // inside the handle it has just taken over.
    explicit SqlStore(std::unique_ptr<Handle> handle)
        : handle_(std::move(handle)), s_(handle_->statements()) {}

    std::string where() const override { return handle_->where(); }
    std::string tend() override { return handle_->tend(); }
    void copy_to(const std::string& target) override {
        // The base class's way of copying is the answer where the database has none of its own.
        if (!handle_->copy_to(target)) Store::copy_to(target);
    }

    // The whole batch is kept or none of it. The rows are gathered once, outside the work, and
    // writing does not change them, so another try sends exactly the same rows.
    void write(std::span<const Event> batch) override {
        BatchRows rows(*handle_);
        for (const Event& e : batch) rows.add(e);
        attempt(Access::write, [&](Connection& db) {
            Transaction transaction(db, Access::write);
            rows.write(db, s_);
            transaction.commit();
        });
    }

    std::vector<ClassSummary> classes() override { return class_rows(s_.classes, {}); }

    std::optional<ClassSummary> class_by_id(std::int64_t id) override {
        return first(class_rows(s_.class_by_id, values(id)));
    }

    std::optional<ClassSummary> class_by_name(std::string_view name) override {
        return first(class_rows(s_.class_by_name, values(name)));
    }

    // By pupil in Spanish order, each pupil's runs in the order they ended.
    std::vector<TopicRow> topics(std::int64_t class_id) override {
        std::vector<TopicRow> rows = read([&](Connection& db) {
            std::vector<TopicRow> all;
            const std::unique_ptr<Rows> r = db.query(s_.topics, values(class_id));
            while (r->next())
                all.push_back({r->text("alumno"), r->text("categoria"), r->text("tema"),
                               r->integer("empieza"), r->integer("termina"), r->whole("errores"),
                               r->whole("saltos"), r->whole("aciertos"), r->whole("preguntas")});
            return all;
        });
        // Names are put in order here, after the snapshot has ended, so that the order does not
        // depend on how each database sorts text.
        const SpanishOrder order;
        // The sort must be stable: it compares pupils only, and the statement already gives each
        // pupil's runs by their end. Runs of Ana ending at 100 and 300 stay in that order.
        std::stable_sort(rows.begin(), rows.end(), [&](const TopicRow& a, const TopicRow& b) {
            return order.before(a.pupil, b.pupil);
        });
        return rows;
    }

    // The questions and their answers in one snapshot: an answer is never read without its question.
    std::vector<ShownQuestion> questions(std::int64_t class_id) override {
        return read([&](Connection& db) {
            std::vector<ShownQuestion> rows;
            // From a showing's id to its index in rows. An index stays valid while the vector
            // grows, where a pointer to an element would not.
            std::map<std::int64_t, std::size_t> row_of;
            const std::unique_ptr<Rows> q = db.query(s_.shown_of_class, values(class_id));
            while (q->next()) {
                row_of[q->integer("vista")] = rows.size();
                rows.push_back(shown_of(*q));
            }
            // Answers come by question and try, so each list fills in the order the answers were
            // given. One whose question is not among the rows is left out.
            const std::unique_ptr<Rows> a = db.query(s_.answers_of_class, values(class_id));
            while (a->next())
                if (const auto shown = row_of.find(a->integer("vista")); shown != row_of.end())
                    rows[shown->second].answers.push_back(answer_of(*a));
            return rows;
        });
    }

    std::vector<PupilRow> pupils(std::int64_t class_id) override {
        return read([&](Connection& db) {
            std::vector<PupilRow> rows;
            const std::unique_ptr<Rows> r = db.query(s_.pupils, values(class_id));
            while (r->next())
                rows.push_back({r->text("nombre"), r->whole("temas"), r->whole("primera"),
                                r->whole("errores"), r->whole("saltos"), r->text("categoria"),
                                r->text("tema"), r->text("enunciado"), r->integer("mostrada"),
                                r->text("correo"), r->text("numero_id")});
            return rows;
        });
    }

    // What a reader needs to bring its copy of a class up to date. The pupils come whole each
    // time, while questions, answers and topics are only those since the moment; without a moment
    // it is sent as NULL and asks for all.
    ClassChanges class_changes(std::int64_t class_id, std::optional<UnixMillis> since) override {
        return read([&](Connection& db) {
            ClassChanges changes;
            const std::unique_ptr<Rows> now = db.query(s_.clock, {});
            // The clock is read in the same snapshot as the rows, so read_at belongs to exactly
            // the state returned and does not depend on this machine's clock.
            if (now->next()) changes.read_at = now->integer("ahora");
            const Values asked = values(class_id, since);
            const std::unique_ptr<Rows> p = db.query(s_.class_pupils, values(class_id));
            while (p->next()) changes.pupils.push_back({p->integer("id"), p->text("nombre")});
            const std::unique_ptr<Rows> q = db.query(s_.shown_since, asked);
            while (q->next())
                changes.shown.push_back({q->integer("vista"), q->integer("alumno_id"), shown_of(*q)});
            // Answers go in a list of their own, with the id of their showing, because the
            // question may have been shown before the moment and so not be in changes.shown.
            const std::unique_ptr<Rows> a = db.query(s_.answers_since, asked);
            while (a->next()) changes.answers.push_back({a->integer("vista"), answer_of(*a)});
            const std::unique_ptr<Rows> t = db.query(s_.topics_since, asked);
            while (t->next())
                changes.topics.push_back(
                    {t->integer("alumno_id"), t->integer("fuente"), t->integer("numero")});
            return changes;
        });
    }

    // Gives the name to this server for the length of the lease, or says why not: barred when the
    // name is barred, held when another has it.
    SeatAnswer take_seat(const NameLease& seat, std::chrono::milliseconds lease) override {
        return written([&](Connection& db) {
            Transaction transaction(db, Access::write);
            // The lock comes before the check, so that a bar added at the same time is either seen
            // here or waits until this seat is written, and then drops it.
            lock_name(db, seat.class_name, seat.key);
            // Lapsed seats go first, so that one nobody renewed does not count as held.
            db.run(s_.seats_sweep, {});
            SeatAnswer answer = SeatAnswer::barred;
            if (!db.query(s_.barred_check, values(seat.class_name, seat.key))->next())
                answer = db.query(s_.seat_take, values(seat.class_name, seat.key, seat.pupil, seat.server,
                                                       seat.connected, std::int64_t{lease.count()}))
                                 ->next()
                             ? SeatAnswer::taken
                             : SeatAnswer::held;
            // Also committed when the seat is refused, which keeps the sweep of lapsed seats.
            transaction.commit();
            return answer;
        });
    }

    void leave_seat(std::string_view class_name, std::string_view key, std::string_view server) override {
        // A single statement, so it needs no transaction of its own. The server is part of the
        // condition: a server can only give up a seat it holds itself.
        written([&](Connection& db) { return db.run(s_.seat_leave, values(class_name, key, server)); });
    }

    // Extends the named seats of one server and drops its others. The result is how many were
    // renewed: 2 for three keys means that one seat was no longer there to renew.
    std::size_t renew_seats(std::string_view server, const std::vector<std::string>& keys,
                            std::chrono::milliseconds lease) override {
        const std::string held = joined(keys);
        return written([&](Connection& db) {
            Transaction transaction(db, Access::write);
            // Renewing goes before dropping, because the second statement also removes every
            // lapsed seat and should judge the named ones by their new end.
            const auto renewed = static_cast<std::size_t>(
                db.run(s_.seats_renew, values(server, held, std::int64_t{lease.count()})));
            db.run(s_.seats_drop_others, values(server, held));
            transaction.commit();
            return renewed;
        });
    }

    std::vector<NameLease> seats(std::string_view class_name) override {
        return read([&](Connection& db) {
            std::vector<NameLease> rows;
            const std::unique_ptr<Rows> r = db.query(s_.seats_of_class, values(class_name));
            // The rows do not carry the class, so its name is filled in from the question asked.
            while (r->next())
                rows.push_back({std::string(class_name), r->text("clave"), r->text("alumno"),
                                r->text("servidor"), r->integer("conectado") != 0, r->integer("vence")});
            return rows;
        });
    }

    void bar_name(std::string_view class_name, std::string_view key) override {
        written([&](Connection& db) {
            Transaction transaction(db, Access::write);
            // The same lock as in take_seat: without it a pupil could be seated between the bar
            // and the drop, and stay in the class although barred.
            lock_name(db, class_name, key);
            db.run(s_.bar_add, values(class_name, key));
            db.run(s_.seat_drop, values(class_name, key));
            transaction.commit();
            return 0;
        });
    }

    std::vector<std::string> barred_names(std::string_view class_name) override {
        return read([&](Connection& db) {
            std::vector<std::string> keys;
            const std::unique_ptr<Rows> r = db.query(s_.barred_of_class, values(class_name));
            while (r->next()) keys.push_back(r->text("clave"));
            return keys;
        });
    }

    std::int64_t delete_class(std::int64_t class_id) override {
        return written([&](Connection& db) {
            Transaction transaction(db, Access::write);
            // Counted before deleting, since afterwards there is nothing left to count. Both are
            // in one transaction, so the count is of what goes.
            const std::int64_t rows = count(db, s_.class_rows, values(class_id));
            db.run(s_.class_delete, values(class_id));
            // Sources are tidied last: only once the class's rows have gone can one be seen to
            // have nothing left to name.
            db.run(s_.sources_forget, {});
            transaction.commit();
            return rows;
        });
    }

    // Deletes a pupil by the key of the name, in one class, or in every class when none is given.
    // The result adds the pupil's rows and the bars removed: 12 rows and 1 bar give 13.
    std::int64_t delete_pupil(std::string_view name, std::optional<std::int64_t> class_id) override {
        const Values chosen = values(name_key(name), class_id);
        // The classroom bars a name under its class key, not its name key.
        const Values barred = values(class_key(name), class_id);
        return written([&](Connection& db) {
            Transaction transaction(db, Access::write);
            const std::int64_t rows = count(db, s_.pupil_rows, chosen);
            db.run(s_.pupil_delete, chosen);
            const std::int64_t bars = db.run(s_.bars_delete, barred);
            db.run(s_.sources_forget, {});
            transaction.commit();
            return rows + bars;
        });
    }

    std::int64_t delete_classes_before(UnixMillis moment) override {
        return written([&](Connection& db) {
            Transaction transaction(db, Access::write);
            // The result is what this one statement reports as changed, not a count over every
            // table as in delete_class.
            const std::int64_t gone = db.run(s_.classes_delete_before, values(moment));
            db.run(s_.sources_forget, {});
            transaction.commit();
            return gone;
        });
    }

  private:
    std::vector<ClassSummary> class_rows(const std::string& statement, const Values& parameters) {
        return read([&](Connection& db) {
            std::vector<ClassSummary> rows;
            const std::unique_ptr<Rows> r = db.query(statement, parameters);
            while (r->next()) rows.push_back(class_of(*r));
            return rows;
        });
    }

    // Turns a lookup's rows into one class or none; finding nothing is an ordinary answer, not a
    // failure.
    static std::optional<ClassSummary> first(std::vector<ClassSummary> found) {
        if (found.empty()) return std::nullopt;
        return std::move(found.front());
    }

    static std::int64_t count(Connection& db, const std::string& statement, const Values& parameters) {
        const std::unique_ptr<Rows> r = db.query(statement, parameters);
        return r->next() ? r->integer("filas") : 0;
    }

    void lock_name(Connection& db, std::string_view class_name, std::string_view key) const {
        // An empty statement means that the write lock already makes takers and bars wait for each
        // other. The row is asked for though its content is not used, so that a database which
        // runs a query only as its rows are read still takes the lock.
        if (!s_.name_lock.empty()) db.query(s_.name_lock, values(class_name, key))->next();
    }

    std::unique_ptr<Handle> handle_;
    const Statements& s_;
};

}  // namespace

std::unique_ptr<Store> make_store(std::unique_ptr<Handle> handle) {
    return std::make_unique<SqlStore>(std::move(handle));
}

// The newline stands between options, so an option must not contain one: it would come back from
// split as two. The same form carries the keys in renew_seats.
std::string joined(const std::vector<std::string>& options) {
    std::string all;
    for (const std::string& option : options) {
        if (!all.empty()) all += '\n';
        all += option;
    }
    return all;
}

// Cuts at each newline and keeps empty pieces: a, newline, b gives two options, and a newline at
// the end gives an empty last one. An empty text gives one empty option, not an empty list.
std::vector<std::string> split(const std::string& all) {
    std::vector<std::string> options;
    std::size_t from = 0;
    for (std::size_t end; (end = all.find('\n', from)) != std::string::npos; from = end + 1)
        options.push_back(all.substr(from, end - from));
    options.push_back(all.substr(from));
    return options;
}

// Replaces each mark in place: with the qualifier x. the text §clases becomes x.clases, and with
// an empty one just clases. A statement added to Statements must be added to this list too, or its
// marks would reach the database as they are.
void qualify(Statements& s, std::string_view qualifier) {
    constexpr std::string_view mark = "§";
    for (std::string* statement : {&s.class_upsert,
                                   &s.bank_add,
                                   &s.source_add,
                                   &s.pupil_add,
                                   &s.pupil_identify,
                                   &s.question_add,
                                   &s.shown_add,
                                   &s.answer_add,
                                   &s.skip_set,
                                   &s.topic_add,
                                   &s.classes,
                                   &s.class_by_id,
                                   &s.class_by_name,
                                   &s.topics,
                                   &s.shown_of_class,
                                   &s.answers_of_class,
                                   &s.pupils,
                                   &s.clock,
                                   &s.class_pupils,
                                   &s.shown_since,
                                   &s.answers_since,
                                   &s.topics_since,
                                   &s.seats_sweep,
                                   &s.name_lock,
                                   &s.barred_check,
                                   &s.seat_take,
                                   &s.seat_leave,
                                   &s.seats_renew,
                                   &s.seats_drop_others,
                                   &s.seats_of_class,
                                   &s.bar_add,
                                   &s.seat_drop,
                                   &s.barred_of_class,
                                   &s.class_rows,
                                   &s.class_delete,
                                   &s.pupil_rows,
                                   &s.pupil_delete,
                                   &s.bars_delete,
                                   &s.classes_delete_before,
                                   &s.sources_forget})
        for (std::size_t at; (at = statement->find(mark)) != std::string::npos;)
            statement->replace(at, mark.size(), qualifier);
}

}  // namespace resultados::sql
