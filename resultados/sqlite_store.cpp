#include "resultados/sqlite_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <utility>

#include "resultados/pupil_name.h"
#include "resultados/sqlite_backup.h"
#include "resultados/sqlite_handle.h"
#include "resultados/store_sql.h"
#include "sistema/quoted.h"

namespace resultados {
namespace {

// Written into the file's header, so that a file of another program is never taken for ours ("TRIV").
constexpr std::int64_t application_id = 0x54524956;

// The schema, one step per version: step k takes a file from version k to k + 1. A step is never edited once
// released; a change to the schema is a new step.
constexpr std::array<const char*, 4> migrations = {
    R"sql(
CREATE TABLE clases (
    id INTEGER PRIMARY KEY,
    nombre TEXT NOT NULL UNIQUE,
    empieza INTEGER NOT NULL,
    termina INTEGER NOT NULL,
    banco TEXT NOT NULL DEFAULT '',
    banco_sha256 TEXT NOT NULL DEFAULT ''
);
CREATE INDEX clases_termina ON clases(termina);
-- Each quiz process that sent events, by its random key: the events' ids are (fuente, numero).
CREATE TABLE fuentes (
    id INTEGER PRIMARY KEY,
    clave TEXT NOT NULL UNIQUE
);
CREATE TABLE alumnos (
    id INTEGER PRIMARY KEY,
    clase INTEGER NOT NULL REFERENCES clases(id) ON DELETE CASCADE,
    nombre TEXT NOT NULL,
    UNIQUE (clase, nombre)
);
-- Each question a class saw, once however many pupils saw it.
CREATE TABLE preguntas (
    id INTEGER PRIMARY KEY,
    clase INTEGER NOT NULL REFERENCES clases(id) ON DELETE CASCADE,
    categoria TEXT NOT NULL,
    tema TEXT NOT NULL,
    enunciado TEXT NOT NULL,
    opciones TEXT NOT NULL,
    correcta INTEGER NOT NULL,
    UNIQUE (clase, categoria, tema, enunciado, opciones, correcta)
);
-- A question shown to a pupil. Its question goes with the class, as the pupil does, so that column needs
-- neither a cascade nor the index one would.
CREATE TABLE vistas (
    id INTEGER PRIMARY KEY,
    fuente INTEGER NOT NULL REFERENCES fuentes(id),
    numero INTEGER NOT NULL,
    alumno INTEGER NOT NULL REFERENCES alumnos(id) ON DELETE CASCADE,
    pregunta INTEGER NOT NULL,
    mostrada INTEGER NOT NULL,
    saltada INTEGER,
    UNIQUE (fuente, numero)
);
CREATE INDEX vistas_alumno ON vistas(alumno);
CREATE TABLE respuestas (
    vista INTEGER NOT NULL REFERENCES vistas(id) ON DELETE CASCADE,
    intento INTEGER NOT NULL,
    opcion INTEGER NOT NULL,
    acierto INTEGER NOT NULL,
    ms INTEGER NOT NULL,
    PRIMARY KEY (vista, intento)
) WITHOUT ROWID;
CREATE TABLE temas (
    fuente INTEGER NOT NULL REFERENCES fuentes(id),
    numero INTEGER NOT NULL,
    alumno INTEGER NOT NULL REFERENCES alumnos(id) ON DELETE CASCADE,
    categoria TEXT NOT NULL,
    tema TEXT NOT NULL,
    errores INTEGER NOT NULL,
    saltos INTEGER NOT NULL,
    aciertos INTEGER NOT NULL,
    preguntas INTEGER NOT NULL,
    empieza INTEGER NOT NULL,
    termina INTEGER NOT NULL,
    PRIMARY KEY (fuente, numero)
) WITHOUT ROWID;
CREATE INDEX temas_alumno ON temas(alumno);
)sql",
    R"sql(
-- The names held by the servers of a class for their live sessions, by class name: a seat may come before
-- the class's first event is written.
CREATE TABLE asientos (
    id INTEGER PRIMARY KEY,
    clase TEXT NOT NULL,
    clave TEXT NOT NULL,
    alumno TEXT NOT NULL,
    servidor TEXT NOT NULL,
    conectado INTEGER NOT NULL,
    vence INTEGER NOT NULL,
    UNIQUE (clase, clave)
);
CREATE INDEX asientos_servidor ON asientos(servidor);
)sql",
    R"sql(
-- Every bank a class was played with: one as a rule, but a later run may bring another, and none is known
-- before the first run's start is written.
CREATE TABLE bancos (
    clase INTEGER NOT NULL REFERENCES clases(id) ON DELETE CASCADE,
    nombre TEXT NOT NULL,
    sha256 TEXT NOT NULL,
    PRIMARY KEY (clase, nombre, sha256)
) WITHOUT ROWID;
INSERT INTO bancos SELECT id, banco, banco_sha256 FROM clases;
ALTER TABLE clases DROP COLUMN banco;
ALTER TABLE clases DROP COLUMN banco_sha256;
-- The name as two spellings of it compare (name_key), filled in by the program for the rows already there.
ALTER TABLE alumnos ADD COLUMN clave TEXT;
CREATE INDEX alumnos_clave ON alumnos(clave);
)sql",
    R"sql(
-- The names the teacher expelled from a class, barred on every server of it: the name's key, nothing more.
CREATE TABLE vetados (
    clase INTEGER NOT NULL REFERENCES clases(id) ON DELETE CASCADE,
    clave TEXT NOT NULL,
    PRIMARY KEY (clase, clave)
) WITHOUT ROWID;
CREATE INDEX vetados_clave ON vetados(clave);
)sql",
};

// The database's own time, in milliseconds since 1970: the one clock every server of a file agrees on.
const std::string now_ms = "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)";
constexpr std::int64_t current_version = migrations.size();

using sistema::quoted;

// SQLite's own messages are in English; the teacher reads these.
std::string reason(const sqlite::Failure& failure) {
    switch (failure.primary()) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "otro proceso lo tiene bloqueado";
        case SQLITE_FULL:
            return "el disco está lleno";
        case SQLITE_READONLY:
            return "no se puede escribir en él";
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return "no tiene permiso para usarlo";
        case SQLITE_CANTOPEN:
            return "no se puede abrir ni crear el fichero";
        case SQLITE_CORRUPT:
            return "está dañado";
        case SQLITE_IOERR:
            return "ha fallado la lectura o la escritura del disco";
        default:
            return "SQLite ha fallado [código " + std::to_string(failure.code) + "] (" + failure.what() + ")";
    }
}

StoreError not_ours(const std::string& path) {
    return StoreError(quoted(path) + " no es un almacén de resultados de trivelmandusa");
}

// A read-only opening of a file in WAL mode that could not make the -wal and -shm files beside it.
bool read_only_wal(const sqlite::Failure& failure) {
    return failure.primary() == SQLITE_CANTOPEN || failure.code == SQLITE_READONLY_CANTINIT ||
           failure.code == SQLITE_READONLY_DIRECTORY;
}

// The file made empty, readable by its owner only, before SQLite writes to it (its -wal and -shm take the
// same mode); one that is there already keeps its own.
void make_private_file(const std::string& path) {
    sqlite::make_private_folders(path);
    if (const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); made >= 0)
        close(made);
}

struct Identity {
    std::int64_t application = 0;
    std::int64_t version = 0;
    std::int64_t objects = 0;
    bool blank() const { return application == 0 && version == 0 && objects == 0; }
};

// In one statement, so in one snapshot: another process may be creating the schema meanwhile.
Identity identify(sqlite::Connection& db) {
    sqlite::Statement q(
        db.get(),
        "SELECT (SELECT application_id FROM pragma_application_id()), "
        "(SELECT user_version FROM pragma_user_version()), (SELECT count(*) FROM sqlite_schema)");
    if (!q.step()) return {};
    return {q.integer(0), q.integer(1), q.integer(2)};
}

// The statements of the writing path, prepared once for the connection they belong to.
struct Statements {
    explicit Statements(sqlite3* db)
        : class_upsert(db,
                       "INSERT INTO clases (nombre, empieza, termina) VALUES (?, ?, ?) ON CONFLICT (nombre) "
                       "DO UPDATE SET termina = max(termina, excluded.termina) RETURNING id"),
          class_touch(db, "UPDATE clases SET termina = max(termina, ?) WHERE id = ?"),
          class_bank(db, "INSERT OR IGNORE INTO bancos (clase, nombre, sha256) VALUES (?, ?, ?)"),
          pupil_find(db, "SELECT id FROM alumnos WHERE clase = ? AND nombre = ?"),
          pupil_add(db, "INSERT INTO alumnos (clase, nombre, clave) VALUES (?, ?, ?) RETURNING id"),
          source_find(db, "SELECT id FROM fuentes WHERE clave = ?"),
          source_add(db, "INSERT INTO fuentes (clave) VALUES (?) RETURNING id"),
          question_find(
              db,
              "SELECT id FROM preguntas WHERE clase = ? AND categoria = ? AND tema = ? AND enunciado = ? "
              "AND opciones = ? AND correcta = ?"),
          question_add(db,
                       "INSERT INTO preguntas (clase, categoria, tema, enunciado, opciones, correcta) "
                       "VALUES (?, ?, ?, ?, ?, ?) RETURNING id"),
          shown_add(db,
                    "INSERT OR IGNORE INTO vistas (fuente, numero, alumno, pregunta, mostrada) "
                    "VALUES (?, ?, ?, ?, ?)"),
          shown_find(db, "SELECT id FROM vistas WHERE fuente = ? AND numero = ?"),
          answer_add(db,
                     "INSERT OR IGNORE INTO respuestas (vista, intento, opcion, acierto, ms) VALUES (?, ?, "
                     "?, ?, ?)"),
          skip_set(db, "UPDATE vistas SET saltada = ? WHERE fuente = ? AND numero = ?"),
          topic_add(db,
                    "INSERT OR IGNORE INTO temas (fuente, numero, alumno, categoria, tema, errores, saltos, "
                    "aciertos, preguntas, empieza, termina) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") {}

    sqlite::Statement class_upsert, class_touch, class_bank, pupil_find, pupil_add, source_find, source_add,
        question_find, question_add, shown_add, shown_find, answer_add, skip_set, topic_add;
};

// The id a lookup finds, or the one an insert returns.
std::int64_t found_or_added(sqlite::Statement& find, sqlite::Statement& add) {
    if (const std::optional<std::int64_t> found = find.first_integer()) return *found;
    return add.first_integer().value_or(0);
}

// One batch's ids: a class, pupil or source looked up once per batch, never kept past it (a batch rolled
// back takes its new rows with it).
class Batch {
  public:
    explicit Batch(Statements& s) : s_(s) {}

    void apply(const Event& e) {
        const std::int64_t class_id = class_of(e);
        std::visit([&](const auto& what) { apply(e, class_id, what); }, e.what);
    }

    // A class ends with the last event written to it.
    void finish() {
        for (const auto& [name, seen] : classes_) s_.class_touch.with(seen.latest, seen.id).run();
    }

  private:
    std::int64_t class_of(const Event& e) {
        const auto [at, added] = classes_.try_emplace(e.class_name, Seen{});
        if (added) at->second.id = s_.class_upsert.with(e.class_name, e.at, e.at).first_integer().value_or(0);
        at->second.latest = std::max(at->second.latest, e.at);
        return at->second.id;
    }
    std::int64_t pupil_of(std::int64_t class_id, const std::string& name) {
        const auto [at, added] = pupils_.try_emplace({class_id, name}, 0);
        if (added)
            at->second = found_or_added(s_.pupil_find.with(class_id, name),
                                        s_.pupil_add.with(class_id, name, name_key(name)));
        return at->second;
    }
    std::int64_t source_of(const EventId& id) {
        const auto [at, added] = sources_.try_emplace(id.source, 0);
        if (added) at->second = found_or_added(s_.source_find.with(id.source), s_.source_add.with(id.source));
        return at->second;
    }

    void apply(const Event&, std::int64_t class_id, const ClassStarted& c) {
        s_.class_bank.with(class_id, c.bank, c.bank_sha256).run();
    }
    void apply(const Event& e, std::int64_t class_id, const Joined&) { pupil_of(class_id, e.pupil); }
    void apply(const Event& e, std::int64_t class_id, const QuestionShown& q) {
        const std::int64_t pupil = pupil_of(class_id, e.pupil);
        const std::string options = sql::joined(q.options);
        const std::int64_t question =
            found_or_added(s_.question_find.with(class_id, q.category, q.topic, q.text, options, q.right),
                           s_.question_add.with(class_id, q.category, q.topic, q.text, options, q.right));
        s_.shown_add.with(source_of(e.id), e.id.number, pupil, question, e.at).run();
    }
    void apply(const Event& e, std::int64_t class_id, const Answered& a) {
        pupil_of(class_id, e.pupil);
        // An answer to a question that is not kept (its pupil deleted meanwhile) is passed over.
        const std::optional<std::int64_t> shown =
            s_.shown_find.with(source_of(e.id), a.shown).first_integer();
        if (!shown) return;
        s_.answer_add.with(*shown, a.attempt, a.option, a.right, a.millis).run();
    }
    void apply(const Event& e, std::int64_t class_id, const Skipped& k) {
        pupil_of(class_id, e.pupil);
        s_.skip_set.with(k.millis, source_of(e.id), k.shown).run();
    }
    void apply(const Event& e, std::int64_t class_id, const TopicDone& t) {
        const std::int64_t pupil = pupil_of(class_id, e.pupil);
        s_.topic_add
            .with(source_of(e.id), e.id.number, pupil, t.category, t.topic, t.errors, t.skips, t.first_try,
                  t.questions, t.started, e.at)
            .run();
    }

    struct Seen {
        std::int64_t id = 0;
        UnixMillis latest = 0;
    };
    Statements& s_;
    std::map<std::string, Seen> classes_;
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> pupils_;
    std::map<std::string, std::int64_t> sources_;
};

// An open file: the connection, and the statements that must go before it does.
struct Session {
    Session(const std::string& path, int flags) : db(path, flags) {}
    sqlite::Connection db;
    std::unique_ptr<Statements> statements;
};

class SqliteStore : public Store {
  public:
    SqliteStore(std::string path, Opening opening, std::chrono::milliseconds busy_timeout)
        : path_(std::move(path)), opening_(opening), busy_timeout_(busy_timeout) {
        open();
    }

    // The journal goes back into the file, so that after a clean end the one file holds everything.
    ~SqliteStore() override {
        if (session_ == nullptr) return;
        if (opening_ != Opening::reading)
            sqlite3_wal_checkpoint_v2(session_->db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                      nullptr);
        if (sqlite::file_at(path_) == opened_) sqlite::keep_journal_on_close(session_->db.get(), false);
    }
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    std::string where() const override { return path_; }

    std::string tend() override {
        return guarded([&] {
            if (session_ == nullptr || opening_ == Opening::reading) return std::string();
            std::string aside;
            const sqlite::Vanished what =
                sqlite::put_back_if_gone(session_->db.get(), path_, opened_, application_id, aside);
            if (what != sqlite::Vanished::nothing) {
                session_.reset();
                open();
            }
            // While a class runs, the file itself is kept nearly whole, not only its journal.
            sqlite3_wal_checkpoint_v2(session_->db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr);
            return sqlite::told(what, path_, aside);
        });
    }

    void copy_to(const std::string& target) override {
        if (sqlite::file_at(target) == opened_)
            throw StoreError("la copia de " + quoted(path_) + " no puede ir en el mismo fichero");
        guarded([&] { sqlite::copy_database(session().db.get(), target, true); });
    }

    void write(std::span<const Event> batch) override {
        guarded([&] {
            Session& s = writable();
            sqlite::Transaction transaction(s.db);
            Batch ids(*s.statements);
            for (const Event& e : batch) ids.apply(e);
            ids.finish();
            transaction.commit();
        });
    }

    std::vector<ClassSummary> classes() override {
        return guarded([&] {
            sqlite::Statement q(session().db.get(), std::string(class_columns) + " ORDER BY c.empieza, c.id");
            return class_rows(q);
        });
    }

    std::optional<ClassSummary> class_by_id(std::int64_t id) override {
        return guarded([&] { return first_class(std::string(class_columns) + " WHERE c.id = ?", id); });
    }

    std::optional<ClassSummary> class_by_name(std::string_view name) override {
        return guarded([&] { return first_class(std::string(class_columns) + " WHERE c.nombre = ?", name); });
    }

    std::vector<TopicRow> topics(std::int64_t class_id) override {
        return guarded([&] {
            sqlite::Statement q(
                session().db.get(),
                "SELECT a.nombre, t.categoria, t.tema, t.empieza, t.termina, t.errores, t.saltos, "
                "t.aciertos, t.preguntas FROM temas t JOIN alumnos a ON a.id = t.alumno "
                "WHERE a.clase = ? ORDER BY a.nombre COLLATE NOCASE, a.id, t.termina");
            q.with(class_id);
            std::vector<TopicRow> rows;
            while (q.step())
                rows.push_back({q.text(0), q.text(1), q.text(2), q.integer(3), q.integer(4), int_at(q, 5),
                                int_at(q, 6), int_at(q, 7), int_at(q, 8)});
            return rows;
        });
    }

    std::vector<ShownQuestion> questions(std::int64_t class_id) override {
        return guarded([&] {
            Session& s = session();
            const sqlite::ReadTransaction snapshot(s.db);
            sqlite3* db = s.db.get();
            sqlite::Statement q(
                db,
                "SELECT v.id, a.nombre, p.categoria, p.tema, p.enunciado, p.opciones, p.correcta, "
                "v.mostrada, v.saltada FROM vistas v JOIN alumnos a ON a.id = v.alumno "
                "JOIN preguntas p ON p.id = v.pregunta WHERE a.clase = ? ORDER BY v.mostrada, v.id");
            q.with(class_id);
            std::vector<ShownQuestion> rows;
            std::map<std::int64_t, std::size_t> row_of;
            while (q.step()) {
                row_of[q.integer(0)] = rows.size();
                ShownQuestion& r = rows.emplace_back();
                r = {q.text(1),    q.text(2),    q.text(3),    q.text(4), sql::split(q.text(5)),
                     int_at(q, 6), q.integer(7), std::nullopt, {}};
                if (!q.is_null(8)) r.skipped = q.integer(8);
            }
            sqlite::Statement a(db,
                                "SELECT r.vista, r.opcion, r.acierto, r.intento, r.ms FROM respuestas r "
                                "JOIN vistas v ON v.id = r.vista JOIN alumnos a ON a.id = v.alumno "
                                "WHERE a.clase = ? ORDER BY r.vista, r.intento");
            a.with(class_id);
            while (a.step())
                if (const auto shown = row_of.find(a.integer(0)); shown != row_of.end())
                    rows[shown->second].answers.push_back(
                        {int_at(a, 1), a.integer(2) != 0, int_at(a, 3), a.integer(4)});
            return rows;
        });
    }

    std::vector<PupilRow> pupils(std::int64_t class_id) override {
        return guarded([&] {
            sqlite::Statement q(session().db.get(), R"sql(
SELECT a.nombre,
       (SELECT count(*) FROM temas t WHERE t.alumno = a.id),
       (SELECT count(*) FROM respuestas r JOIN vistas w ON w.id = r.vista
         WHERE w.alumno = a.id AND r.intento = 1 AND r.acierto),
       (SELECT count(*) FROM respuestas r JOIN vistas w ON w.id = r.vista WHERE w.alumno = a.id AND NOT r.acierto),
       (SELECT count(*) FROM vistas w WHERE w.alumno = a.id AND w.saltada IS NOT NULL),
       p.categoria, p.tema, p.enunciado, v.mostrada
FROM alumnos a
LEFT JOIN vistas v ON v.id = (SELECT max(id) FROM vistas WHERE alumno = a.id)
LEFT JOIN preguntas p ON p.id = v.pregunta
WHERE a.clase = ? ORDER BY a.id)sql");
            q.with(class_id);
            std::vector<PupilRow> rows;
            while (q.step())
                rows.push_back({q.text(0), int_at(q, 1), int_at(q, 2), int_at(q, 3), int_at(q, 4), q.text(5),
                                q.text(6), q.text(7), q.integer(8)});
            return rows;
        });
    }

    SeatAnswer take_seat(const Seat& seat, std::chrono::milliseconds lease) override {
        return guarded([&] {
            Session& s = writable();
            sqlite::Transaction transaction(s.db);
            s.db.exec(("DELETE FROM asientos WHERE vence <= " + now_ms).c_str());
            SeatAnswer answer = SeatAnswer::barred;
            if (!sqlite::Statement(
                     s.db.get(),
                     "SELECT 1 FROM vetados v JOIN clases c ON c.id = v.clase WHERE c.nombre = ? "
                     "AND v.clave = ?")
                     .with(seat.class_name, seat.key)
                     .first_integer())
                answer = sqlite::Statement(
                             s.db.get(),
                             "INSERT INTO asientos (clase, clave, alumno, servidor, conectado, vence) VALUES "
                             "(?, ?, ?, ?, ?, " +
                                 now_ms +
                                 " + ?) ON CONFLICT (clase, clave) DO UPDATE SET "
                                 "alumno = excluded.alumno, conectado = excluded.conectado, vence = "
                                 "excluded.vence "
                                 "WHERE servidor = excluded.servidor RETURNING 1")
                                 .with(seat.class_name, seat.key, seat.pupil, seat.server, seat.connected,
                                       std::int64_t{lease.count()})
                                 .first_integer()
                             ? SeatAnswer::taken
                             : SeatAnswer::held;
            transaction.commit();
            return answer;
        });
    }

    void leave_seat(std::string_view class_name, std::string_view key, std::string_view server) override {
        guarded([&] {
            sqlite::Statement(writable().db.get(),
                              "DELETE FROM asientos WHERE clase = ? AND clave = ? AND servidor = ?")
                .with(class_name, key, server)
                .run();
        });
    }

    // The keys held come a line each; a key is one of them when it is a whole line of them.
    std::size_t renew_seats(std::string_view server, const std::vector<std::string>& keys,
                            std::chrono::milliseconds lease) override {
        return guarded([&] {
            Session& s = writable();
            const std::string held = sql::joined(keys);
            sqlite::Transaction transaction(s.db);
            sqlite::Statement(s.db.get(),
                              "UPDATE asientos SET vence = " + now_ms +
                                  " + ?3 WHERE servidor = ?1 AND "
                                  "instr(char(10) || ?2 || char(10), char(10) || clave || char(10)) > 0")
                .with(server, held, std::int64_t{lease.count()})
                .run();
            const auto renewed = static_cast<std::size_t>(s.db.changes());
            sqlite::Statement(
                s.db.get(),
                "DELETE FROM asientos WHERE (servidor = ?1 AND instr(char(10) || ?2 || char(10), "
                "char(10) || clave || char(10)) = 0) OR vence <= " +
                    now_ms)
                .with(server, held)
                .run();
            transaction.commit();
            return renewed;
        });
    }

    std::vector<Seat> seats(std::string_view class_name) override {
        return guarded([&] {
            sqlite::Statement q(session().db.get(),
                                "SELECT clave, alumno, servidor, conectado, vence FROM asientos "
                                "WHERE clase = ? AND vence > " +
                                    now_ms + " ORDER BY id");
            q.with(class_name);
            std::vector<Seat> rows;
            while (q.step())
                rows.push_back({std::string(class_name), q.text(0), q.text(1), q.text(2), q.integer(3) != 0,
                                q.integer(4)});
            return rows;
        });
    }

    void bar_name(std::string_view class_name, std::string_view key) override {
        guarded([&] {
            Session& s = writable();
            sqlite::Transaction transaction(s.db);
            sqlite::Statement(s.db.get(),
                              "INSERT OR IGNORE INTO vetados (clase, clave) SELECT id, ?2 FROM clases WHERE "
                              "nombre = ?1")
                .with(class_name, key)
                .run();
            sqlite::Statement(s.db.get(), "DELETE FROM asientos WHERE clase = ? AND clave = ?")
                .with(class_name, key)
                .run();
            transaction.commit();
        });
    }

    std::vector<std::string> barred_names(std::string_view class_name) override {
        return guarded([&] {
            sqlite::Statement q(session().db.get(),
                                "SELECT v.clave FROM vetados v JOIN clases c ON c.id = v.clase "
                                "WHERE c.nombre = ? ORDER BY v.clave");
            q.with(class_name);
            std::vector<std::string> keys;
            while (q.step()) keys.push_back(q.text(0));
            return keys;
        });
    }

    std::int64_t delete_class(std::int64_t class_id) override {
        return guarded([&] {
            Session& s = writable();
            sqlite::Transaction transaction(s.db);
            const std::int64_t rows = class_rows_count(s, class_id);
            sqlite::Statement(s.db.get(), "DELETE FROM clases WHERE id = ?").with(class_id).run();
            forget_sources(s);
            transaction.commit();
            return rows;
        });
    }

    std::int64_t delete_pupil(std::string_view name, std::optional<std::int64_t> class_id) override {
        return guarded([&] {
            Session& s = writable();
            sqlite::Transaction transaction(s.db);
            constexpr const char* chosen =
                "WITH elegidos AS (SELECT id FROM alumnos WHERE clave = ?1 AND (?2 IS NULL OR clase = ?2)) ";
            sqlite::Statement count(s.db.get(), std::string(chosen) + sql::rows_of_pupils);
            const std::string key = name_key(name);
            const std::int64_t rows = count.with(key, class_id).first_integer().value_or(0);
            sqlite::Statement(s.db.get(), std::string(chosen) + "DELETE FROM alumnos WHERE id IN elegidos")
                .with(key, class_id)
                .run();
            sqlite::Statement(s.db.get(),
                              "DELETE FROM vetados WHERE clave = ?1 AND (?2 IS NULL OR clase = ?2)")
                .with(key, class_id)
                .run();
            const std::int64_t bars = s.db.changes();
            forget_sources(s);
            transaction.commit();
            return rows + bars;
        });
    }

    std::int64_t delete_classes_before(UnixMillis moment) override {
        return guarded([&] {
            Session& s = writable();
            sqlite::Transaction transaction(s.db);
            sqlite::Statement del(s.db.get(), "DELETE FROM clases WHERE termina < ?");
            del.with(moment).run();
            const std::int64_t gone = s.db.changes();
            forget_sources(s);
            transaction.commit();
            return gone;
        });
    }

  private:
    static constexpr const char* class_columns =
        "SELECT c.id, c.nombre, c.empieza, c.termina, (SELECT count(*) FROM alumnos a WHERE a.clase = c.id), "
        "coalesce(b.nombre, ''), coalesce(b.sha256, ''), coalesce(b.n, 0) FROM clases c LEFT JOIN "
        "(SELECT clase, min(nombre) AS nombre, min(sha256) AS sha256, count(*) AS n FROM bancos GROUP BY "
        "clase) b "
        "ON b.clase = c.id";

    static int int_at(const sqlite::Statement& q, int column) { return static_cast<int>(q.integer(column)); }

    static std::vector<ClassSummary> class_rows(sqlite::Statement& q) {
        std::vector<ClassSummary> rows;
        while (q.step())
            rows.push_back({q.integer(0), q.text(1), q.integer(2), q.integer(3), int_at(q, 4), q.text(5),
                            q.text(6), int_at(q, 7)});
        return rows;
    }

    template <typename Value>
    std::optional<ClassSummary> first_class(const std::string& sql, const Value& value) {
        sqlite::Statement q(session().db.get(), sql);
        q.with(value);
        std::vector<ClassSummary> found = class_rows(q);
        if (found.empty()) return std::nullopt;
        return found.front();
    }

    static std::int64_t class_rows_count(Session& s, std::int64_t class_id) {
        sqlite::Statement count(s.db.get(),
                                std::string("WITH elegidos AS (SELECT id FROM alumnos WHERE clase = ?1) ") +
                                    sql::rows_of_pupils +
                                    " + (SELECT count(*) FROM preguntas WHERE clase = ?1)"
                                    " + (SELECT count(*) FROM bancos WHERE clase = ?1)"
                                    " + (SELECT count(*) FROM vetados WHERE clase = ?1)"
                                    " + (SELECT count(*) FROM clases WHERE id = ?1)");
        return count.with(class_id).first_integer().value_or(0);
    }

    static void forget_sources(Session& s) { s.db.exec(sql::forget_sources); }

    // SQLite's failures become the teacher's messages; a failed connection is opened afresh next time.
    template <typename Work>
    auto guarded(Work work) -> decltype(work()) {
        try {
            return work();
        } catch (const sqlite::Failure& failure) {
            if (failure.primary() != SQLITE_BUSY && failure.primary() != SQLITE_LOCKED) session_.reset();
            throw StoreError(quoted(path_) + ": " + reason(failure));
        }
    }

    // A store of ours that took the file's place (put back by another process) is followed. A file gone, or
    // replaced by a stranger, is not: this connection still holds everything, for tend() to put back.
    Session& session() {
        if (session_ != nullptr && sqlite::file_at(path_) != opened_ &&
            sqlite::is_ours(path_, application_id))
            session_.reset();
        if (session_ == nullptr) open();
        return *session_;
    }

    Session& writable() { return session(); }

    void open() {
        struct stat before {};
        const bool exists = stat(path_.c_str(), &before) == 0;
        if (opening_ != Opening::create && !exists)
            throw StoreError("no hay ningún almacén de resultados en " + quoted(path_));
        if (exists && !S_ISREG(before.st_mode)) throw not_ours(path_);
        if (!exists) make_private_file(path_);
        try {
            std::unique_ptr<Session> s;
            if (opening_ == Opening::reading) s = connect(SQLITE_OPEN_READONLY);
            // A file of an earlier version is brought up to date first, which takes writing.
            if (s == nullptr) s = connect(SQLITE_OPEN_READWRITE);
            const std::optional<sqlite::FileId> opened = sqlite::file_at(path_);
            if (!opened) throw StoreError(quoted(path_) + ": el fichero ha desaparecido");
            opened_ = *opened;
            session_ = std::move(s);
        } catch (const sqlite::Failure& failure) {
            if (failure.primary() == SQLITE_NOTADB) throw not_ours(path_);
            if (opening_ == Opening::reading && read_only_wal(failure))
                throw StoreError(
                    quoted(path_) +
                    ": para leerlo, SQLite necesita crear a su lado sus ficheros «-wal» y «-shm», "
                    "y no tiene permiso de escritura en la carpeta");
            throw StoreError(quoted(path_) + ": " + reason(failure));
        }
    }

    // The session, or none when opened to read a file that needs bringing up to date.
    std::unique_ptr<Session> connect(int flags) const {
        auto s = std::make_unique<Session>(path_, flags);
        sqlite3_busy_timeout(s->db.get(), static_cast<int>(busy_timeout_.count()));
        sqlite::keep_journal_on_close(s->db.get());
        const Identity id = identify(s->db);
        check_identity(id);
        const bool writing = (flags & SQLITE_OPEN_READONLY) == 0;
        if (!writing && id.version < current_version) return nullptr;
        // Only now, with the file known to be ours, is anything written to it.
        if (writing) use_wal(s->db);
        s->db.exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON; PRAGMA secure_delete = ON");
        if (writing) migrate(s->db);
        s->statements = std::make_unique<Statements>(s->db.get());
        return s;
    }

    // A file's journal mode stays with it, so this is done once, by whichever process made the file. SQLite
    // refuses the change at once, without waiting, while another process is making it too.
    void use_wal(sqlite::Connection& db) const {
        constexpr std::chrono::milliseconds pause{10};
        for (std::chrono::milliseconds waited{0};; waited += pause) {
            try {
                if (sqlite::Statement mode(db.get(), "PRAGMA journal_mode");
                    mode.step() && mode.text(0) == "wal")
                    return;
                db.exec("PRAGMA journal_mode = WAL");
                return;
            } catch (const sqlite::Failure& failure) {
                if (failure.primary() != SQLITE_BUSY || waited >= busy_timeout_) throw;
            }
            sqlite3_sleep(static_cast<int>(pause.count()));
        }
    }

    void check_identity(const Identity& id) const {
        if (id.blank()) {
            if (opening_ != Opening::create) throw not_ours(path_);
            return;
        }
        if (id.application != application_id) throw not_ours(path_);
        if (id.version > current_version)
            throw StoreError(quoted(path_) +
                             " lo escribió una versión más reciente de trivelmandusa: actualice el programa "
                             "para usarlo (el fichero no se ha tocado)");
    }

    // Every step from the file's version on, in one transaction; a second process that got there first leaves
    // nothing to do.
    void migrate(sqlite::Connection& db) const {
        if (identify(db).version == current_version) return;
        sqlite::Transaction transaction(db);
        const Identity id = identify(db);
        check_identity(id);
        for (std::int64_t v = id.version; v < current_version; ++v)
            db.exec(migrations[static_cast<std::size_t>(v)]);
        fill_name_keys(db);
        db.exec(("PRAGMA application_id = " + std::to_string(application_id) +
                 "; PRAGMA user_version = " + std::to_string(current_version))
                    .c_str());
        transaction.commit();
    }

    // The keys of the names written before the column was there, computed here as they are when written.
    static void fill_name_keys(sqlite::Connection& db) {
        std::vector<std::pair<std::int64_t, std::string>> unkeyed;
        sqlite::Statement names(db.get(), "SELECT id, nombre FROM alumnos WHERE clave IS NULL");
        while (names.step()) unkeyed.emplace_back(names.integer(0), names.text(1));
        sqlite::Statement set(db.get(), "UPDATE alumnos SET clave = ? WHERE id = ?");
        for (const auto& [id, name] : unkeyed) set.with(name_key(name), id).run();
    }

    std::string path_;
    Opening opening_;
    std::chrono::milliseconds busy_timeout_;
    std::unique_ptr<Session> session_;
    sqlite::FileId opened_;
};

}  // namespace

std::unique_ptr<Store> open_sqlite_store(const std::string& path, Opening opening,
                                         std::chrono::milliseconds busy_timeout) {
    return std::make_unique<SqliteStore>(path, opening, busy_timeout);
}

}  // namespace resultados
