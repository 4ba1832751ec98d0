#include "resultados/pg_store.h"

#include <algorithm>
#include <array>
#include <map>
#include <type_traits>
#include <utility>

#include "console/cp437.h"
#include "resultados/pg_handle.h"
#include "resultados/pg_location.h"
#include "resultados/pupil_name.h"
#include "resultados/store_sql.h"
#include "sistema/quoted.h"

namespace resultados {
namespace {

// Everything of ours lives in a schema of its own, so that a database shared with other programs is safe.
constexpr const char* schema = "trivelmandusa";
// Migrations take this advisory lock ("TRIV"): two servers starting at once migrate one after the other.
constexpr std::int64_t migration_lock = 0x54524956;

// The schema, one step per version: step k takes a database from version k to k + 1. A step is never edited
// once released; a change to the schema is a new step. Times are timestamptz; what the events count in
// milliseconds stays bigint, and what they count in int stays integer, so no value an event can carry is
// ever out of range (a batch that can never be written would stop a class's recording for good).
constexpr std::array<const char*, 4> migrations = {
    R"sql(
CREATE FUNCTION momento(ms bigint) RETURNS timestamptz LANGUAGE sql STABLE STRICT
    AS 'SELECT to_timestamp(ms / 1000.0)';
CREATE FUNCTION ms(t timestamptz) RETURNS bigint LANGUAGE sql STABLE STRICT
    AS 'SELECT (extract(epoch FROM t) * 1000)::bigint';
CREATE TABLE clases (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    nombre text NOT NULL UNIQUE,
    empieza timestamptz NOT NULL,
    termina timestamptz NOT NULL,
    banco text NOT NULL DEFAULT '',
    banco_sha256 text NOT NULL DEFAULT ''
);
CREATE INDEX clases_termina ON clases (termina);
-- Each quiz process that sent events, by its random key: the events' ids are (fuente, numero).
CREATE TABLE fuentes (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    clave text NOT NULL UNIQUE
);
CREATE TABLE alumnos (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    clase bigint NOT NULL REFERENCES clases ON DELETE CASCADE,
    nombre text NOT NULL,
    UNIQUE (clase, nombre)
);
-- Each question a class saw, once however many pupils saw it.
CREATE TABLE preguntas (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    clase bigint NOT NULL REFERENCES clases ON DELETE CASCADE,
    categoria text NOT NULL,
    tema text NOT NULL,
    enunciado text NOT NULL,
    opciones text[] NOT NULL,
    correcta integer NOT NULL,
    UNIQUE (clase, categoria, tema, enunciado, opciones, correcta)
);
-- A question shown to a pupil. Its question goes with the class, as the pupil does, so that column needs
-- neither a cascade nor the index one would. (alumno, id) finds a pupil's last question for the live view.
CREATE TABLE vistas (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    fuente bigint NOT NULL REFERENCES fuentes,
    numero bigint NOT NULL,
    alumno bigint NOT NULL REFERENCES alumnos ON DELETE CASCADE,
    pregunta bigint NOT NULL,
    mostrada timestamptz NOT NULL,
    saltada bigint,
    UNIQUE (fuente, numero)
);
CREATE INDEX vistas_alumno ON vistas (alumno, id);
CREATE TABLE respuestas (
    vista bigint NOT NULL REFERENCES vistas ON DELETE CASCADE,
    intento integer NOT NULL,
    opcion integer NOT NULL,
    acierto boolean NOT NULL,
    ms bigint NOT NULL,
    PRIMARY KEY (vista, intento)
);
CREATE TABLE temas (
    fuente bigint NOT NULL REFERENCES fuentes,
    numero bigint NOT NULL,
    alumno bigint NOT NULL REFERENCES alumnos ON DELETE CASCADE,
    categoria text NOT NULL,
    tema text NOT NULL,
    errores integer NOT NULL,
    saltos integer NOT NULL,
    aciertos integer NOT NULL,
    preguntas integer NOT NULL,
    empieza timestamptz NOT NULL,
    termina timestamptz NOT NULL,
    PRIMARY KEY (fuente, numero)
);
CREATE INDEX temas_alumno ON temas (alumno);
)sql",
    R"sql(
-- The names held by the servers of a class for their live sessions, by class name: a seat may come before
-- the class's first event is written.
CREATE TABLE asientos (
    id bigint GENERATED ALWAYS AS IDENTITY,
    clase text NOT NULL,
    clave text NOT NULL,
    alumno text NOT NULL,
    servidor text NOT NULL,
    conectado boolean NOT NULL,
    vence timestamptz NOT NULL,
    PRIMARY KEY (clase, clave)
);
CREATE INDEX asientos_servidor ON asientos (servidor);
)sql",
    R"sql(
-- Every bank a class was played with: one as a rule, but a later run may bring another, and none is known
-- before the first run's start is written.
CREATE TABLE bancos (
    clase bigint NOT NULL REFERENCES clases ON DELETE CASCADE,
    nombre text NOT NULL,
    sha256 text NOT NULL,
    PRIMARY KEY (clase, nombre, sha256)
);
INSERT INTO bancos SELECT id, banco, banco_sha256 FROM clases;
ALTER TABLE clases DROP COLUMN banco, DROP COLUMN banco_sha256;
-- The name as two spellings of it compare (name_key), filled in by the program for the rows already there.
ALTER TABLE alumnos ADD COLUMN clave text;
CREATE INDEX alumnos_clave ON alumnos (clave);
)sql",
    R"sql(
-- The names the teacher expelled from a class, barred on every server of it: the name's key, nothing more.
CREATE TABLE vetados (
    clase bigint NOT NULL REFERENCES clases ON DELETE CASCADE,
    clave text NOT NULL,
    PRIMARY KEY (clase, clave)
);
CREATE INDEX vetados_clave ON vetados (clave);
)sql",
};
constexpr std::int64_t current_version = migrations.size();

constexpr const char* class_columns =
    "SELECT c.id, c.nombre, ms(c.empieza), ms(c.termina), (SELECT count(*) FROM alumnos a WHERE a.clase = "
    "c.id), coalesce(b.nombre, ''), coalesce(b.sha256, ''), coalesce(b.n, 0) FROM clases c LEFT JOIN "
    "(SELECT clase, min(nombre) AS nombre, min(sha256) AS sha256, count(*) AS n FROM bancos GROUP BY clase) "
    "b "
    "ON b.clase = c.id";

// Tries of one call: a deadlock with another server's batch, or a connection that had served before and
// broke (a restarted server, a reply lost on the way), are tried again at once.
constexpr int attempts = 3;

using sistema::quoted;

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// libpq's messages are in English; the teacher reads these, with libpq's words where they add the detail.
std::string reason(const pg::Failure& failure) {
    static const std::map<std::string, std::string, std::less<>> by_state = {
        {"28000", "el usuario no puede entrar en esa base de datos"},
        {"28P01", "falta la contraseña o no es válida (en la URL, en PGPASSWORD o en ~/.pgpass)"},
        {"3D000", "la base de datos no existe"},
        {"42501", "el usuario no tiene permiso para ello"},
        {"53100", "el disco del servidor está lleno"},
        {"53300", "el servidor no admite más conexiones"},
        {"57P01", "el servidor se está parando"},
        {"57P03", "el servidor todavía está arrancando"},
        {"25006", "la base de datos solo admite lecturas"},
    };
    if (const auto known = by_state.find(failure.sqlstate); known != by_state.end()) return known->second;
    if (failure.sqlstate.empty() && failure.connection_lost)
        return "se ha perdido la conexión con PostgreSQL (" + first_line(failure.what()) + ")";
    return "PostgreSQL ha fallado [" +
           (failure.sqlstate.empty() ? "sin código" : "SQLSTATE " + failure.sqlstate) + "] (" +
           first_line(failure.what()) + ")";
}

bool transient(const pg::Failure& failure) {
    return failure.sqlstate == "40P01" || failure.sqlstate == "40001";
}

// Text PostgreSQL can hold: UTF-8, with no NUL (which libpq's text parameters would cut short).
bool storable(std::string_view text) {
    for (std::size_t at = 0, length = 0; at < text.size(); at += length)
        if (text[at] == '\0' || (length = console::utf8_length_at(text, at)) == 0) return false;
    return true;
}

// A moment PostgreSQL's timestamps reach: from 1970 to the end of year 9999.
bool storable_moment(UnixMillis moment) { return moment >= 0 && moment < 253'402'300'800'000; }

// An event the server would refuse to store. SQLite keeps any bytes and any number; PostgreSQL fails the
// whole batch, and the batch would fail again on every try, so such an event (none of our quiz's own) is
// passed over.
bool storable(const Event& e) {
    const auto texts = [](std::initializer_list<std::string_view> all) {
        return std::all_of(all.begin(), all.end(), [](std::string_view t) { return storable(t); });
    };
    const bool what = std::visit(
        [&](const auto& w) {
            using What = std::decay_t<decltype(w)>;
            if constexpr (std::is_same_v<What, ClassStarted>) return texts({w.bank, w.bank_sha256});
            if constexpr (std::is_same_v<What, QuestionShown>)
                return texts({w.category, w.topic, w.text}) &&
                       std::all_of(w.options.begin(), w.options.end(),
                                   [](const auto& o) { return storable(o); });
            if constexpr (std::is_same_v<What, TopicDone>)
                return texts({w.category, w.topic}) && storable_moment(w.started);
            return true;
        },
        e.what);
    return what && texts({e.id.source, e.class_name, e.pupil}) && storable_moment(e.at);
}

int int_at(const pg::Result& r, int row, int column) { return static_cast<int>(r.integer(row, column)); }

// The id a lookup finds, or the one an insert returns. Another server may add the same row between the two:
// the insert then does nothing, waits for that server's transaction, and the row is there to find.
template <typename... Values>
std::int64_t found_or_added(pg::Connection& db, std::string_view find, std::string_view add,
                            const Values&... values) {
    if (const pg::Result found = db.query(find, values...); found.rows() > 0) return found.integer(0, 0);
    if (const pg::Result added = db.query(add, values...); added.rows() > 0) return added.integer(0, 0);
    return db.query(find, values...).integer(0, 0);
}

// One batch's ids: a class, pupil or source looked up once per batch, never kept past it (a batch rolled
// back takes its new rows with it).
class Batch {
  public:
    explicit Batch(pg::Connection& db) : db_(db) {}

    void apply(const Event& e) {
        if (!storable(e)) return;
        const std::int64_t class_id = class_of(e);
        std::visit([&](const auto& what) { apply(e, class_id, what); }, e.what);
    }

    // A class ends with the last event written to it.
    void finish() {
        for (const auto& [name, seen] : classes_)
            db_.query("UPDATE clases SET termina = greatest(termina, momento($1)) WHERE id = $2", seen.latest,
                      seen.id);
    }

  private:
    std::int64_t class_of(const Event& e) {
        const auto [at, added] = classes_.try_emplace(e.class_name, Seen{});
        if (added)
            at->second.id = db_.query(
                                   "INSERT INTO clases (nombre, empieza, termina) VALUES ($1, momento($2), "
                                   "momento($2)) ON CONFLICT (nombre) DO UPDATE SET termina = "
                                   "greatest(clases.termina, excluded.termina) RETURNING id",
                                   e.class_name, e.at)
                                .integer(0, 0);
        at->second.latest = std::max(at->second.latest, e.at);
        return at->second.id;
    }
    std::int64_t pupil_of(std::int64_t class_id, const std::string& name) {
        const auto [at, added] = pupils_.try_emplace({class_id, name}, 0);
        if (added) {
            at->second = found_or_added(db_, "SELECT id FROM alumnos WHERE clase = $1 AND nombre = $2",
                                        "INSERT INTO alumnos (clase, nombre) VALUES ($1, $2) ON CONFLICT DO "
                                        "NOTHING RETURNING id",
                                        class_id, name);
            db_.query("UPDATE alumnos SET clave = $2 WHERE id = $1 AND clave IS NULL", at->second,
                      name_key(name));
        }
        return at->second;
    }
    std::int64_t source_of(const EventId& id) {
        const auto [at, added] = sources_.try_emplace(id.source, 0);
        if (added)
            at->second = found_or_added(
                db_, "SELECT id FROM fuentes WHERE clave = $1",
                "INSERT INTO fuentes (clave) VALUES ($1) ON CONFLICT DO NOTHING RETURNING id", id.source);
        return at->second;
    }

    void apply(const Event&, std::int64_t class_id, const ClassStarted& c) {
        db_.query("INSERT INTO bancos (clase, nombre, sha256) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
                  class_id, c.bank, c.bank_sha256);
    }
    void apply(const Event& e, std::int64_t class_id, const Joined&) { pupil_of(class_id, e.pupil); }
    void apply(const Event& e, std::int64_t class_id, const QuestionShown& q) {
        const std::int64_t pupil = pupil_of(class_id, e.pupil);
        const std::int64_t question = found_or_added(
            db_,
            "SELECT id FROM preguntas WHERE clase = $1 AND categoria = $2 AND tema = $3 AND enunciado = $4 "
            "AND opciones = string_to_array($5, chr(10)) AND correcta = $6",
            "INSERT INTO preguntas (clase, categoria, tema, enunciado, opciones, correcta) "
            "VALUES ($1, $2, $3, $4, string_to_array($5, chr(10)), $6) ON CONFLICT DO NOTHING RETURNING id",
            class_id, q.category, q.topic, q.text, sql::joined(q.options), q.right);
        db_.query(
            "INSERT INTO vistas (fuente, numero, alumno, pregunta, mostrada) VALUES ($1, $2, $3, $4, "
            "momento($5)) ON CONFLICT DO NOTHING",
            source_of(e.id), e.id.number, pupil, question, e.at);
    }
    void apply(const Event& e, std::int64_t class_id, const Answered& a) {
        pupil_of(class_id, e.pupil);
        // An answer to a question that is not kept (its pupil deleted meanwhile) is passed over.
        db_.query(
            "INSERT INTO respuestas (vista, intento, opcion, acierto, ms) SELECT id, $3, $4, $5, $6 FROM "
            "vistas "
            "WHERE fuente = $1 AND numero = $2 ON CONFLICT DO NOTHING",
            source_of(e.id), a.shown, a.attempt, a.option, a.right, a.millis);
    }
    void apply(const Event& e, std::int64_t class_id, const Skipped& k) {
        pupil_of(class_id, e.pupil);
        db_.query("UPDATE vistas SET saltada = $1 WHERE fuente = $2 AND numero = $3", k.millis,
                  source_of(e.id), k.shown);
    }
    void apply(const Event& e, std::int64_t class_id, const TopicDone& t) {
        const std::int64_t pupil = pupil_of(class_id, e.pupil);
        db_.query(
            "INSERT INTO temas (fuente, numero, alumno, categoria, tema, errores, saltos, aciertos, "
            "preguntas, "
            "empieza, termina) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, momento($10), momento($11)) "
            "ON CONFLICT DO NOTHING",
            source_of(e.id), e.id.number, pupil, t.category, t.topic, t.errors, t.skips, t.first_try,
            t.questions, t.started, e.at);
    }

    struct Seen {
        std::int64_t id = 0;
        UnixMillis latest = 0;
    };
    pg::Connection& db_;
    std::map<std::string, Seen> classes_;
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> pupils_;
    std::map<std::string, std::int64_t> sources_;
};

std::vector<ClassSummary> class_rows(const pg::Result& r) {
    std::vector<ClassSummary> rows;
    for (int i = 0; i < r.rows(); ++i)
        rows.push_back({r.integer(i, 0), r.text(i, 1), r.integer(i, 2), r.integer(i, 3), int_at(r, i, 4),
                        r.text(i, 5), r.text(i, 6), int_at(r, i, 7)});
    return rows;
}

std::optional<ClassSummary> first_class(const pg::Result& r) {
    std::vector<ClassSummary> found = class_rows(r);
    if (found.empty()) return std::nullopt;
    return found.front();
}

void forget_sources(pg::Connection& db) { db.exec(sql::forget_sources); }

// Taking a name's seat and barring the name take turns, for the length of the transaction: a name being
// expelled on one server cannot be taken on another meanwhile.
void lock_name(pg::Connection& db, std::string_view class_name, std::string_view key) {
    db.query("SELECT pg_advisory_xact_lock(hashtext($1), hashtext($2))", class_name, key);
}

class PgStore : public Store {
  public:
    PgStore(std::string location, Opening opening)
        : location_(std::move(location)), shown_(masked_location(location_)), opening_(opening) {
        connection();
    }

    std::string where() const override { return shown_; }

    void write(std::span<const Event> batch) override {
        guarded([&](pg::Connection& db) {
            pg::Transaction transaction(db);
            Batch ids(db);
            for (const Event& e : batch) ids.apply(e);
            ids.finish();
            transaction.commit();
        });
    }

    std::vector<ClassSummary> classes() override {
        return guarded([&](pg::Connection& db) {
            return class_rows(db.query(std::string(class_columns) + " ORDER BY c.empieza, c.id"));
        });
    }

    std::optional<ClassSummary> class_by_id(std::int64_t id) override {
        return guarded([&](pg::Connection& db) {
            return first_class(db.query(std::string(class_columns) + " WHERE c.id = $1", id));
        });
    }

    std::optional<ClassSummary> class_by_name(std::string_view name) override {
        return guarded([&](pg::Connection& db) {
            return first_class(db.query(std::string(class_columns) + " WHERE c.nombre = $1", name));
        });
    }

    std::vector<TopicRow> topics(std::int64_t class_id) override {
        return guarded([&](pg::Connection& db) {
            const pg::Result r = db.query(
                "SELECT a.nombre, t.categoria, t.tema, ms(t.empieza), ms(t.termina), t.errores, t.saltos, "
                "t.aciertos, t.preguntas FROM temas t JOIN alumnos a ON a.id = t.alumno "
                "WHERE a.clase = $1 ORDER BY lower(a.nombre), a.id, t.termina",
                class_id);
            std::vector<TopicRow> rows;
            for (int i = 0; i < r.rows(); ++i)
                rows.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.integer(i, 3), r.integer(i, 4),
                                int_at(r, i, 5), int_at(r, i, 6), int_at(r, i, 7), int_at(r, i, 8)});
            return rows;
        });
    }

    std::vector<ShownQuestion> questions(std::int64_t class_id) override {
        return guarded([&](pg::Connection& db) {
            const pg::Transaction snapshot(db, pg::Transaction::snapshot);
            const pg::Result q = db.query(
                "SELECT v.id, a.nombre, p.categoria, p.tema, p.enunciado, array_to_string(p.opciones, "
                "chr(10)), "
                "p.correcta, ms(v.mostrada), v.saltada FROM vistas v JOIN alumnos a ON a.id = v.alumno "
                "JOIN preguntas p ON p.id = v.pregunta WHERE a.clase = $1 ORDER BY v.mostrada, v.id",
                class_id);
            std::vector<ShownQuestion> rows;
            std::map<std::int64_t, std::size_t> row_of;
            for (int i = 0; i < q.rows(); ++i) {
                row_of[q.integer(i, 0)] = rows.size();
                ShownQuestion& r = rows.emplace_back();
                r = {q.text(i, 1),
                     q.text(i, 2),
                     q.text(i, 3),
                     q.text(i, 4),
                     sql::split(q.text(i, 5)),
                     int_at(q, i, 6),
                     q.integer(i, 7),
                     std::nullopt,
                     {}};
                if (!q.is_null(i, 8)) r.skipped = q.integer(i, 8);
            }
            const pg::Result a = db.query(
                "SELECT r.vista, r.opcion, r.acierto, r.intento, r.ms FROM respuestas r "
                "JOIN vistas v ON v.id = r.vista JOIN alumnos a ON a.id = v.alumno "
                "WHERE a.clase = $1 ORDER BY r.vista, r.intento",
                class_id);
            for (int i = 0; i < a.rows(); ++i)
                if (const auto shown = row_of.find(a.integer(i, 0)); shown != row_of.end())
                    rows[shown->second].answers.push_back(
                        {int_at(a, i, 1), a.text(i, 2) == "t", int_at(a, i, 3), a.integer(i, 4)});
            return rows;
        });
    }

    std::vector<PupilRow> pupils(std::int64_t class_id) override {
        return guarded([&](pg::Connection& db) {
            // Each count in one pass over the class's rows, not once per pupil: the teacher's page asks for
            // this every second.
            const pg::Result q = db.query(R"sql(
WITH de_la_clase AS (SELECT id, nombre FROM alumnos WHERE clase = $1),
vistas_de AS (
    SELECT alumno, count(*) FILTER (WHERE saltada IS NOT NULL) AS saltos, max(id) AS ultima FROM vistas
    WHERE alumno IN (SELECT id FROM de_la_clase) GROUP BY alumno),
respuestas_de AS (
    SELECT w.alumno, count(*) FILTER (WHERE r.intento = 1 AND r.acierto) AS primera,
           count(*) FILTER (WHERE NOT r.acierto) AS errores
    FROM respuestas r JOIN vistas w ON w.id = r.vista
    WHERE w.alumno IN (SELECT id FROM de_la_clase) GROUP BY w.alumno),
temas_de AS (SELECT alumno, count(*) AS temas FROM temas WHERE alumno IN (SELECT id FROM de_la_clase) GROUP BY alumno)
SELECT a.nombre, coalesce(t.temas, 0), coalesce(r.primera, 0), coalesce(r.errores, 0), coalesce(v.saltos, 0),
       p.categoria, p.tema, p.enunciado, ms(u.mostrada)
FROM de_la_clase a
LEFT JOIN temas_de t ON t.alumno = a.id
LEFT JOIN respuestas_de r ON r.alumno = a.id
LEFT JOIN vistas_de v ON v.alumno = a.id
LEFT JOIN vistas u ON u.id = v.ultima
LEFT JOIN preguntas p ON p.id = u.pregunta
ORDER BY a.id)sql",
                                          class_id);
            std::vector<PupilRow> rows;
            for (int i = 0; i < q.rows(); ++i)
                rows.push_back({q.text(i, 0), int_at(q, i, 1), int_at(q, i, 2), int_at(q, i, 3),
                                int_at(q, i, 4), q.text(i, 5), q.text(i, 6), q.text(i, 7), q.integer(i, 8)});
            return rows;
        });
    }

    SeatAnswer take_seat(const Seat& seat, std::chrono::milliseconds lease) override {
        return guarded([&](pg::Connection& db) {
            pg::Transaction transaction(db);
            lock_name(db, seat.class_name, seat.key);
            db.query("DELETE FROM asientos WHERE vence <= now()");
            SeatAnswer answer = SeatAnswer::barred;
            if (db.query("SELECT FROM vetados v JOIN clases c ON c.id = v.clase WHERE c.nombre = $1 AND "
                         "v.clave = $2",
                         seat.class_name, seat.key)
                    .rows() == 0)
                answer = db.query(
                               "INSERT INTO asientos (clase, clave, alumno, servidor, conectado, vence) "
                               "VALUES ($1, $2, $3, $4, $5, now() + $6::bigint * interval '1 millisecond') "
                               "ON CONFLICT (clase, clave) DO UPDATE SET alumno = excluded.alumno, "
                               "conectado = excluded.conectado, vence = excluded.vence "
                               "WHERE asientos.servidor = excluded.servidor RETURNING 1",
                               seat.class_name, seat.key, seat.pupil, seat.server, seat.connected,
                               std::int64_t{lease.count()})
                                     .rows() > 0
                             ? SeatAnswer::taken
                             : SeatAnswer::held;
            transaction.commit();
            return answer;
        });
    }

    void leave_seat(std::string_view class_name, std::string_view key, std::string_view server) override {
        guarded([&](pg::Connection& db) {
            db.query("DELETE FROM asientos WHERE clase = $1 AND clave = $2 AND servidor = $3", class_name,
                     key, server);
        });
    }

    std::size_t renew_seats(std::string_view server, const std::vector<std::string>& keys,
                            std::chrono::milliseconds lease) override {
        return guarded([&](pg::Connection& db) {
            const std::string held = sql::joined(keys);
            const std::int64_t renewed =
                db.query(
                      "UPDATE asientos SET vence = now() + $3::bigint * interval '1 millisecond' "
                      "WHERE servidor = $1 AND clave = ANY (string_to_array($2, chr(10)))",
                      server, held, std::int64_t{lease.count()})
                    .changed();
            db.query(
                "DELETE FROM asientos WHERE (servidor = $1 AND clave <> ALL (string_to_array($2, "
                "chr(10)))) OR vence <= now()",
                server, held);
            return static_cast<std::size_t>(renewed);
        });
    }

    std::vector<Seat> seats(std::string_view class_name) override {
        return guarded([&](pg::Connection& db) {
            const pg::Result r = db.query(
                "SELECT clave, alumno, servidor, conectado, ms(vence) FROM asientos "
                "WHERE clase = $1 AND vence > now() ORDER BY id",
                class_name);
            std::vector<Seat> rows;
            for (int i = 0; i < r.rows(); ++i)
                rows.push_back({std::string(class_name), r.text(i, 0), r.text(i, 1), r.text(i, 2),
                                r.text(i, 3) == "t", r.integer(i, 4)});
            return rows;
        });
    }

    void bar_name(std::string_view class_name, std::string_view key) override {
        guarded([&](pg::Connection& db) {
            pg::Transaction transaction(db);
            lock_name(db, class_name, key);
            db.query(
                "INSERT INTO vetados (clase, clave) SELECT id, $2 FROM clases WHERE nombre = $1 "
                "ON CONFLICT DO NOTHING",
                class_name, key);
            db.query("DELETE FROM asientos WHERE clase = $1 AND clave = $2", class_name, key);
            transaction.commit();
        });
    }

    std::vector<std::string> barred_names(std::string_view class_name) override {
        return guarded([&](pg::Connection& db) {
            const pg::Result r = db.query(
                "SELECT v.clave FROM vetados v JOIN clases c ON c.id = v.clase WHERE c.nombre = $1 "
                "ORDER BY v.clave",
                class_name);
            std::vector<std::string> keys;
            for (int i = 0; i < r.rows(); ++i) keys.push_back(r.text(i, 0));
            return keys;
        });
    }

    std::int64_t delete_class(std::int64_t class_id) override {
        return guarded([&](pg::Connection& db) {
            pg::Transaction transaction(db);
            const std::int64_t rows =
                db.query(std::string("WITH elegidos AS (SELECT id FROM alumnos WHERE clase = $1) ") +
                             sql::rows_of_pupils +
                             " + (SELECT count(*) FROM preguntas WHERE clase = $1)"
                             " + (SELECT count(*) FROM bancos WHERE clase = $1)"
                             " + (SELECT count(*) FROM vetados WHERE clase = $1)"
                             " + (SELECT count(*) FROM clases WHERE id = $1)",
                         class_id)
                    .integer(0, 0);
            db.query("DELETE FROM clases WHERE id = $1", class_id);
            forget_sources(db);
            transaction.commit();
            return rows;
        });
    }

    std::int64_t delete_pupil(std::string_view name, std::optional<std::int64_t> class_id) override {
        return guarded([&](pg::Connection& db) {
            pg::Transaction transaction(db);
            constexpr const char* chosen =
                "WITH elegidos AS (SELECT id FROM alumnos WHERE clave = $1 "
                "AND ($2::bigint IS NULL OR clase = $2::bigint)) ";
            const std::string key = name_key(name);
            const std::int64_t rows =
                db.query(std::string(chosen) + sql::rows_of_pupils, key, class_id).integer(0, 0);
            db.query(std::string(chosen) + "DELETE FROM alumnos WHERE id IN (SELECT id FROM elegidos)", key,
                     class_id);
            const std::int64_t bars =
                db.query(
                      "DELETE FROM vetados WHERE clave = $1 AND ($2::bigint IS NULL OR clase = $2::bigint)",
                      key, class_id)
                    .changed();
            forget_sources(db);
            transaction.commit();
            return rows + bars;
        });
    }

    std::int64_t delete_classes_before(UnixMillis moment) override {
        return guarded([&](pg::Connection& db) {
            pg::Transaction transaction(db);
            const std::int64_t gone =
                db.query("DELETE FROM clases WHERE termina < momento($1)", moment).changed();
            forget_sources(db);
            transaction.commit();
            return gone;
        });
    }

  private:
    // libpq's failures become the teacher's messages. A connection that broke is made afresh next time, and
    // at once when it had served before: a restarted server or a lost reply is not an outage.
    template <typename Work>
    auto guarded(Work work) -> decltype(work(std::declval<pg::Connection&>())) {
        for (int attempt = 1;; ++attempt) {
            pg::Connection& db = connection();
            const bool fresh = fresh_;
            try {
                return work(db);
            } catch (const pg::Failure& failure) {
                if (failure.connection_lost) connection_.reset();
                const bool again = failure.connection_lost ? !fresh : transient(failure);
                if (!again || attempt == attempts) throw StoreError(quoted(shown_) + ": " + reason(failure));
            }
        }
    }

    // The connection, made again after a failure no sooner than the backoff allows.
    pg::Connection& connection() {
        if (connection_ != nullptr && connection_->usable()) {
            fresh_ = false;
            return *connection_;
        }
        connection_.reset();
        const auto now = std::chrono::steady_clock::now();
        if (now < next_try_) throw StoreError(last_problem_);
        try {
            auto db = std::make_unique<pg::Connection>(location_);
            set_up(*db);
            connection_ = std::move(db);
            retry_wait_ = std::chrono::milliseconds{0};
            fresh_ = true;
            return *connection_;
        } catch (const pg::Failure& failure) {
            retry_wait_ =
                retry_wait_.count() == 0 ? pg_first_retry : std::min(retry_wait_ * 2, pg_longest_retry);
            next_try_ = now + retry_wait_;
            last_problem_ = quoted(shown_) + ": " +
                            (failure.sqlstate.empty()
                                 ? "no se puede conectar con PostgreSQL (" + first_line(failure.what()) + ")"
                                 : reason(failure));
            throw StoreError(last_problem_);
        }
    }

    // Each connection reads and writes our schema, in UTF-8, and sees what other servers committed as each
    // statement starts (the lookups of found_or_added rely on it).
    void set_up(pg::Connection& db) const {
        db.exec(
            "SET search_path = trivelmandusa; SET client_encoding = 'UTF8'; "
            "SET default_transaction_isolation = 'read committed'");
        if (db.query("SHOW server_encoding").text(0, 0) != "UTF8")
            throw StoreError(quoted(shown_) +
                             ": la base de datos debe estar en UTF8 (créela con ENCODING 'UTF8')");
        if (version(db) == current_version) return;
        pg::Transaction transaction(db);
        db.query("SELECT pg_advisory_xact_lock($1)", migration_lock);
        // Another server may have migrated while this one waited for the lock.
        const std::int64_t found = version(db);
        if (found < 0) {
            if (opening_ != Opening::create)
                throw StoreError("no hay ningún almacén de resultados en " + quoted(shown_));
            db.exec(
                "CREATE SCHEMA trivelmandusa; CREATE TABLE esquema (version integer NOT NULL); "
                "INSERT INTO esquema VALUES (0)");
        }
        for (std::int64_t v = std::max<std::int64_t>(found, 0); v < current_version; ++v)
            db.exec(migrations[static_cast<std::size_t>(v)]);
        // The keys of the names written before the column was there, computed as they are when written.
        const pg::Result unkeyed = db.query("SELECT id, nombre FROM alumnos WHERE clave IS NULL");
        for (int i = 0; i < unkeyed.rows(); ++i)
            db.query("UPDATE alumnos SET clave = $1 WHERE id = $2", name_key(unkeyed.text(i, 1)),
                     unkeyed.integer(i, 0));
        db.query("UPDATE esquema SET version = $1", current_version);
        transaction.commit();
    }

    // The schema's version, -1 where there is none; one of another program, or of a newer trivelmandusa, is
    // refused untouched.
    std::int64_t version(pg::Connection& db) const {
        // From the catalogs' tables, not their caches: after waiting for the lock this statement must see
        // what the server that held it committed.
        const pg::Result found = db.query(
            "SELECT EXISTS (SELECT FROM pg_namespace WHERE nspname = $1), "
            "EXISTS (SELECT FROM pg_tables WHERE schemaname = $1 AND tablename = 'esquema')",
            schema);
        if (found.text(0, 0) != "t") return -1;
        const StoreError not_ours(quoted(shown_) + ": su esquema «trivelmandusa» no es de este programa");
        if (found.text(0, 1) != "t") throw not_ours;
        const pg::Result row = db.query("SELECT version FROM trivelmandusa.esquema");
        if (row.rows() != 1) throw not_ours;
        const std::int64_t v = row.integer(0, 0);
        if (v > current_version)
            throw StoreError(
                quoted(shown_) +
                " lo escribió una versión más reciente de trivelmandusa: actualice el programa para "
                "usarlo (la base de datos no se ha tocado)");
        return v;
    }

    std::string location_;
    std::string shown_;
    Opening opening_;
    std::unique_ptr<pg::Connection> connection_;
    bool fresh_ = false;
    std::chrono::milliseconds retry_wait_{0};
    std::chrono::steady_clock::time_point next_try_{};
    std::string last_problem_;
};

}  // namespace

std::unique_ptr<Store> open_pg_store(const std::string& location, Opening opening) {
    return std::make_unique<PgStore>(location, opening);
}

}  // namespace resultados
