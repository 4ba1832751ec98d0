/*
 * Keeps the results in one SQLite file that several processes may share. open_sqlite_store hands a
 * SqliteHandle to the generic SQL store; the handle supplies the statement texts and runs work
 * through attempt(), which takes the current Session, opens one if there is none, and turns
 * SQLite's failures into StoreError. Opening goes in a fixed order: the path is looked at, the
 * file's identity is checked, and after that come WAL mode and the missing migration steps. The
 * device and inode noted in opened_ later tell whether the path still names the open file.
 */
#include "resultados/sqlite_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <unordered_map>
#include <utility>

#include "resultados/pupil_name.h"
#include "resultados/sql_store.h"
#include "resultados/sqlite_backup.h"
#include "resultados/sqlite_handle.h"
#include "sistema/quoted.h"

namespace resultados {
namespace {

// Written into the file's header, so that a file of another program is never taken for ours ("TRIV").
constexpr std::int64_t application_id = 0x54524956;

// The schema, one step per version: step k takes a file from version k to k + 1. A step is never edited once
// released; a change to the schema is a new step.
constexpr std::array<const char*, 7> migrations = {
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
    R"sql(
-- The highest number a class was ever given: a class deleted never lends its number to the next one, whose
-- reports would then pass for the deleted class's.
CREATE TABLE numeros (ultimo INTEGER NOT NULL);
INSERT INTO numeros SELECT coalesce(max(id), 0) FROM clases;
CREATE TRIGGER clases_numero AFTER INSERT ON clases BEGIN
    UPDATE numeros SET ultimo = max(ultimo, new.id);
END;
)sql",
    R"sql(
-- How Moodle knows a pupil, from its participants' list: for the grades that go back to its gradebook.
ALTER TABLE alumnos ADD COLUMN correo TEXT NOT NULL DEFAULT '';
ALTER TABLE alumnos ADD COLUMN numero_id TEXT NOT NULL DEFAULT '';
)sql",
    R"sql(
-- When each row was written, by the database's clock: a reader of the class asks for what is new since its
-- last reading, not for the class's whole history. The rows from before count as written at 0.
ALTER TABLE vistas ADD COLUMN escrita INTEGER NOT NULL DEFAULT 0;
ALTER TABLE respuestas ADD COLUMN escrita INTEGER NOT NULL DEFAULT 0;
ALTER TABLE temas ADD COLUMN escrita INTEGER NOT NULL DEFAULT 0;
CREATE INDEX vistas_escrita ON vistas(escrita);
CREATE INDEX respuestas_escrita ON respuestas(escrita);
CREATE INDEX temas_escrita ON temas(escrita);
)sql",
};

// The database's own time, in milliseconds since 1970: the one clock every server of a file agrees on.
const std::string now_ms = "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)";
// Seven steps make this 7, the number migrate() leaves in user_version. With an eighth step added
// at the end it becomes 8, and a file at 7 then runs that step alone.
constexpr std::int64_t current_version = migrations.size();

using sistema::quoted;

// SQLite's own messages are in English; the teacher reads these.
std::string reason(const sqlite::Failure& failure) {
    // Chosen by the primary code, so that extended variants share a message: SQLITE_BUSY_SNAPSHOT
    // is 517, and 517 & 0xff is 5, SQLITE_BUSY.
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
    // The two read-only cases are matched by their full code, since other SQLITE_READONLY failures
    // have other causes; SQLITE_CANTOPEN counts in all its variants.
    return failure.primary() == SQLITE_CANTOPEN || failure.code == SQLITE_READONLY_CANTINIT ||
           failure.code == SQLITE_READONLY_DIRECTORY;
}

// The file made empty, readable by its owner only, before SQLite writes to it (its -wal and -shm take the
// same mode); one that is there already keeps its own.
void make_private_file(const std::string& path) {
    sqlite::make_private_folders(path);
    // O_EXCL leaves a file made meanwhile by another process untouched. A failure is not reported
    // here: the connection that follows is opened without SQLITE_OPEN_CREATE, so a file still
    // missing makes SQLite fail with SQLITE_CANTOPEN, which open() turns into a message.
    if (const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); made >= 0)
        close(made);
}

struct Identity {
    std::int64_t application = 0;
    std::int64_t version = 0;
    std::int64_t objects = 0;
    // All three must be zero: a database of another program may leave the first two at 0, SQLite's
    // default, and then its tables are what show that it is not new.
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

// The start of three statements, which add their own WHERE or ORDER BY. The banks are grouped by
// class before the join, so a class played with two of them still gives one row, with bancos 2; a
// class with none gives empty texts and 0. The name and hash are sure to belong to the same bank
// when bancos is 1.
constexpr const char* class_columns =
    "SELECT c.id AS id, c.nombre AS nombre, c.empieza AS empieza, c.termina AS termina, (SELECT count(*) "
    "FROM "
    "alumnos a WHERE a.clase = c.id) AS alumnos, coalesce(b.nombre, '') AS banco, coalesce(b.sha256, '') AS "
    "sha256, coalesce(b.n, 0) AS bancos FROM clases c LEFT JOIN (SELECT clase, min(nombre) AS nombre, "
    "min(sha256) AS sha256, count(*) AS n FROM bancos GROUP BY clase) b ON b.clase = c.id";

// The statements, with the database's own clock for the seats. The tables are the file's only ones, so no
// name needs qualifying.
sql::Statements sqlite_statements() {
    // The clock is written into the SQL itself. Rows take it as escrita when added, and skip_set
    // renews it, so a question skipped later shows up again in shown_since. The statements ending
    // in _since include the moment asked for: a row written in that same millisecond may be read
    // twice rather than missed. A NULL moment becomes -1, which also lets in the older rows marked
    // 0. Seats expire by the same clock, but seat_take does not look at vence: an expired seat of
    // another server blocks the name until seats_sweep has deleted it.
    const std::string now = now_ms;
    // ?1 is the name's key and ?2 a class, or NULL for all classes: with ?2 = 12 the key is sought
    // in class 12 alone. Numbered parameters can be repeated without being bound twice.
    const std::string chosen_pupils =
        "WITH elegidos AS (SELECT id FROM alumnos WHERE clave = ?1 AND (?2 IS NULL OR clase = ?2)) ";
    // INSERT OR IGNORE skips a row whose unique key is there, so an event sent twice is stored
    // once. Some statements find their ids by joining and add nothing when a row is absent:
    // shown_add needs the source, pupil and question first, and answer_add the shown row.
    // class_upsert numbers from numeros, not from the ids present: if class 7 was the last and is
    // deleted, the next is 8. For a known name it keeps the id and moves termina only forward: 500
    // stays when 300 arrives. seat_take gives no row when another server holds the name.
    sql::Statements s{
        .class_upsert =
            "INSERT INTO clases (id, nombre, empieza, termina) VALUES ((SELECT ultimo + 1 FROM numeros), ?1, "
            "?2, "
            "?3) ON CONFLICT (nombre) DO UPDATE SET termina = max(termina, excluded.termina) RETURNING id",
        .bank_add = "INSERT OR IGNORE INTO bancos (clase, nombre, sha256) VALUES (?, ?, ?)",
        .source_add = "INSERT OR IGNORE INTO fuentes (clave) VALUES (?)",
        .pupil_add = "INSERT OR IGNORE INTO alumnos (clase, nombre, clave) VALUES (?, ?, ?)",
        .pupil_identify = "UPDATE alumnos SET correo = ?3, numero_id = ?4 WHERE clase = ?1 AND nombre = ?2",
        .question_add =
            "INSERT OR IGNORE INTO preguntas (clase, categoria, tema, enunciado, opciones, correcta) "
            "VALUES (?, ?, ?, ?, ?, ?)",
        .shown_add =
            "INSERT OR IGNORE INTO vistas (fuente, numero, alumno, pregunta, mostrada, escrita) "
            "SELECT f.id, ?3, a.id, p.id, ?10, " +
            now +
            " FROM fuentes f, alumnos a, preguntas p WHERE f.clave = ?2 AND a.clase = ?1 AND "
            "a.nombre = ?4 AND p.clase = ?1 AND p.categoria = ?5 AND p.tema = ?6 AND p.enunciado = ?7 "
            "AND p.opciones = ?8 AND p.correcta = ?9",
        .answer_add =
            "INSERT OR IGNORE INTO respuestas (vista, intento, opcion, acierto, ms, escrita) "
            "SELECT v.id, ?3, ?4, ?5, ?6, " +
            now + " FROM vistas v JOIN fuentes f ON f.id = v.fuente WHERE f.clave = ?1 AND v.numero = ?2",
        .skip_set = "UPDATE vistas SET saltada = ?3, escrita = " + now +
                    " WHERE numero = ?2 AND fuente = (SELECT id FROM fuentes WHERE clave = ?1)",
        .topic_add =
            "INSERT OR IGNORE INTO temas (fuente, numero, alumno, categoria, tema, errores, saltos, "
            "aciertos, preguntas, empieza, termina, escrita) SELECT f.id, ?3, a.id, ?5, ?6, ?7, ?8, ?9, "
            "?10, ?11, ?12, " +
            now + " FROM fuentes f, alumnos a WHERE f.clave = ?2 AND a.clase = ?1 AND a.nombre = ?4",
        .classes = std::string(class_columns) + " ORDER BY c.empieza, c.id",
        .class_by_id = std::string(class_columns) + " WHERE c.id = ?",
        .class_by_name = std::string(class_columns) + " WHERE c.nombre = ?",
        .topics =
            "SELECT a.nombre AS alumno, t.categoria AS categoria, t.tema AS tema, t.empieza AS empieza, "
            "t.termina AS termina, t.errores AS errores, t.saltos AS saltos, t.aciertos AS aciertos, "
            "t.preguntas AS preguntas FROM temas t JOIN alumnos a ON a.id = t.alumno "
            "WHERE a.clase = ? ORDER BY a.id, t.termina",
        .shown_of_class =
            "SELECT v.id AS vista, a.nombre AS alumno, p.categoria AS categoria, p.tema AS tema, p.enunciado "
            "AS "
            "enunciado, p.opciones AS opciones, p.correcta AS correcta, v.mostrada AS mostrada, v.saltada AS "
            "saltada FROM vistas v JOIN alumnos a ON a.id = v.alumno JOIN preguntas p ON p.id = v.pregunta "
            "WHERE a.clase = ? ORDER BY v.mostrada, v.id",
        .answers_of_class =
            "SELECT r.vista AS vista, r.opcion AS opcion, r.acierto AS acierto, r.intento AS "
            "intento, r.ms AS ms FROM respuestas r JOIN vistas v ON v.id = r.vista "
            "JOIN alumnos a ON a.id = v.alumno WHERE a.clase = ? ORDER BY r.vista, r.intento",
        .pupils = R"sql(
SELECT a.nombre AS nombre,
       (SELECT count(*) FROM temas t WHERE t.alumno = a.id) AS temas,
       (SELECT count(*) FROM respuestas r JOIN vistas w ON w.id = r.vista
         WHERE w.alumno = a.id AND r.intento = 1 AND r.acierto) AS primera,
       (SELECT count(*) FROM respuestas r JOIN vistas w ON w.id = r.vista WHERE w.alumno = a.id AND NOT r.acierto)
           AS errores,
       (SELECT count(*) FROM vistas w WHERE w.alumno = a.id AND w.saltada IS NOT NULL) AS saltos,
       p.categoria AS categoria, p.tema AS tema, p.enunciado AS enunciado, v.mostrada AS mostrada,
       a.correo AS correo, a.numero_id AS numero_id
FROM alumnos a
LEFT JOIN vistas v ON v.id = (SELECT max(id) FROM vistas WHERE alumno = a.id)
LEFT JOIN preguntas p ON p.id = v.pregunta
WHERE a.clase = ? ORDER BY a.id)sql",
        .clock = "SELECT " + now + " AS ahora",
        .class_pupils = "SELECT id, nombre FROM alumnos WHERE clase = ? ORDER BY id",
        // Driven by the moment's index, not by the class's (+ keeps SQLite off it): only what is new is read.
        .shown_since =
            "SELECT v.id AS vista, v.alumno AS alumno_id, a.nombre AS alumno, p.categoria AS categoria, "
            "p.tema "
            "AS tema, p.enunciado AS enunciado, p.opciones AS opciones, p.correcta AS correcta, v.mostrada "
            "AS "
            "mostrada, v.saltada AS saltada FROM vistas v JOIN alumnos a ON a.id = v.alumno JOIN preguntas p "
            "ON p.id = v.pregunta WHERE v.escrita >= coalesce(?2, -1) AND +a.clase = ?1",
        .answers_since =
            "SELECT r.vista AS vista, r.opcion AS opcion, r.acierto AS acierto, r.intento AS "
            "intento, r.ms AS ms FROM respuestas r JOIN vistas v ON v.id = r.vista JOIN alumnos a "
            "ON a.id = v.alumno WHERE r.escrita >= coalesce(?2, -1) AND +a.clase = ?1",
        .topics_since =
            "SELECT t.alumno AS alumno_id, t.fuente AS fuente, t.numero AS numero FROM temas t "
            "JOIN alumnos a ON a.id = t.alumno WHERE t.escrita >= coalesce(?2, -1) AND +a.clase = ?1",
        .seats_sweep = "DELETE FROM asientos WHERE vence <= " + now,
        .name_lock = "",
        .barred_check =
            "SELECT 1 AS vetado FROM vetados v JOIN clases c ON c.id = v.clase WHERE c.nombre = ? "
            "AND v.clave = ?",
        .seat_take =
            "INSERT INTO asientos (clase, clave, alumno, servidor, conectado, vence) VALUES (?, ?, ?, ?, "
            "?, " +
            now +
            " + ?) ON CONFLICT (clase, clave) DO UPDATE SET alumno = excluded.alumno, conectado = "
            "excluded.conectado, vence = excluded.vence WHERE servidor = excluded.servidor RETURNING 1 AS "
            "tomado",
        .seat_leave = "DELETE FROM asientos WHERE clase = ? AND clave = ? AND servidor = ?",
        // The keys held come a line each; a key is one of them when it is a whole line of them.
        .seats_renew = "UPDATE asientos SET vence = " + now +
                       " + ?3 WHERE servidor = ?1 AND instr(char(10) || ?2 || char(10), char(10) || clave || "
                       "char(10)) > 0",
        .seats_drop_others =
            "DELETE FROM asientos WHERE (servidor = ?1 AND instr(char(10) || ?2 || char(10), "
            "char(10) || clave || char(10)) = 0) OR vence <= " +
            now,
        .seats_of_class =
            "SELECT clave, alumno, servidor, conectado, vence FROM asientos WHERE clase = ? AND vence > " +
            now + " ORDER BY id",
        .bar_add = "INSERT OR IGNORE INTO vetados (clase, clave) SELECT id, ?2 FROM clases WHERE nombre = ?1",
        .seat_drop = "DELETE FROM asientos WHERE clase = ? AND clave = ?",
        .barred_of_class =
            "SELECT v.clave AS clave FROM vetados v JOIN clases c ON c.id = v.clase "
            "WHERE c.nombre = ? ORDER BY v.clave",
        .class_rows = "WITH elegidos AS (SELECT id FROM alumnos WHERE clase = ?1) " +
                      std::string(sql::rows_of_pupils) +
                      " + (SELECT count(*) FROM preguntas WHERE clase = ?1)"
                      " + (SELECT count(*) FROM bancos WHERE clase = ?1)"
                      " + (SELECT count(*) FROM vetados WHERE clase = ?1)"
                      " + (SELECT count(*) FROM clases WHERE id = ?1) AS filas",
        .class_delete = "DELETE FROM clases WHERE id = ?",
        .pupil_rows = chosen_pupils + sql::rows_of_pupils + " AS filas",
        .pupil_delete = chosen_pupils + "DELETE FROM alumnos WHERE id IN elegidos",
        .bars_delete = "DELETE FROM vetados WHERE clave = ?1 AND (?2 IS NULL OR clase = ?2)",
        .classes_delete_before = "DELETE FROM clases WHERE termina < ?",
        .sources_forget = sql::forget_sources,
    };
    sql::qualify(s, "");
    return s;
}

// An open file: the connection, and the statements prepared on it, which must go before it does.
class Session : public sql::Connection {
  public:
    Session(const std::string& path, int flags) : db(path, flags) {}

    // The Rows borrows the cached statement. Running the same text again while it is alive would
    // reset it and start it over, so a result must be finished with before its statement is
    // reused.
    std::unique_ptr<sql::Rows> query(const std::string& statement, const sql::Values& parameters) override {
        return std::make_unique<Rows>(prepared(statement).with_values(parameters));
    }
    // The count covers the rows the statement touched itself, not those removed by a cascade:
    // deleting a class with thirty pupils gives 1. A duplicate passed over by INSERT OR IGNORE
    // gives 0.
    std::int64_t run(const std::string& statement, const sql::Values& parameters) override {
        prepared(statement).with_values(parameters).run();
        return db.changes();
    }
    // No transaction is opened here: without a begin() before it, every row is committed on its
    // own.
    void run_each(const std::string& statement, const std::vector<sql::Values>& rows) override {
        sqlite::Statement& each = prepared(statement);
        for (const sql::Values& row : rows) each.with_values(row).run();
    }
    // A writer takes the lock before it reads, so two writers never deadlock.
    void begin(sql::Access access) override {
        db.exec(access == sql::Access::write ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    void commit() override { db.exec("COMMIT"); }
    void roll_back() noexcept override {
        // SQLite rolls back by itself after some failures, such as a full disk; autocommit is then
        // on again and a second ROLLBACK would be an error. The result of the call is ignored, as
        // nothing may be thrown from here.
        if (sqlite3_get_autocommit(db.get()) == 0)
            sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }

    // Declared before prepared_ because members are destroyed in reverse: the statements are
    // finalised first and the connection closes after them.
    sqlite::Connection db;

  private:
    class Rows : public sql::Rows {
      public:
        explicit Rows(sqlite::Statement& statement) : statement_(statement) {}
        // A caller may stop before the last row; resetting here lets go of the snapshot, which
        // would otherwise hold back checkpoints.
        ~Rows() override { statement_.done(); }
        Rows(const Rows&) = delete;
        Rows& operator=(const Rows&) = delete;
        bool next() override { return statement_.step(); }
        std::string text(std::string_view field) const override {
            return statement_.text(statement_.column(field));
        }
        std::int64_t integer(std::string_view field) const override {
            return statement_.integer(statement_.column(field));
        }
        bool is_null(std::string_view field) const override {
            return statement_.is_null(statement_.column(field));
        }

      private:
        sqlite::Statement& statement_;
    };

    sqlite::Statement& prepared(const std::string& statement) {
        // operator[] leaves an empty pointer for a new text. If preparing throws, that entry stays
        // empty and the next call tries again. Entries last as long as the Session, which keeps
        // the references held by Rows valid.
        std::unique_ptr<sqlite::Statement>& found = prepared_[statement];
        if (found == nullptr) found = std::make_unique<sqlite::Statement>(db.get(), statement);
        return *found;
    }

    std::unordered_map<std::string, std::unique_ptr<sqlite::Statement>> prepared_;
};

// Holds at most one Session on the path and replaces it when a failure or a change of file calls
// for it. session_ may be null between two pieces of work: attempt() opens it again through
// session().
class SqliteHandle : public sql::Handle {
  public:
    SqliteHandle(std::string path, Opening opening, std::chrono::milliseconds busy_timeout)
        : path_(std::move(path)), opening_(opening), busy_timeout_(busy_timeout) {
        open();
    }

    // The journal goes back into the file, so that after a clean end the one file holds everything.
    ~SqliteHandle() override {
        if (session_ == nullptr) return;
        // TRUNCATE waits for readers and writers up to the busy timeout, then empties the journal.
        // The result is ignored: if another connection is in the way, the changes stay in the
        // journal, where SQLite still finds them.
        if (opening_ != Opening::reading)
            sqlite3_wal_checkpoint_v2(session_->db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                      nullptr);
        // This must come before the session closes, which happens just after this body. With the
        // path missing or naming another file, the setting from connect() stands and the journal
        // is left alone.
        if (sqlite::file_at(path_) == opened_) sqlite::keep_journal_on_close(session_->db.get(), false);
    }
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;

    std::string where() const override { return path_; }
    const sql::Statements& statements() const override { return statements_; }

    std::string tend() override {
        std::string said;
        // Without a connection there is nothing to put the file back from, and a store opened for
        // reading does no repairs.
        if (session_ == nullptr || opening_ == Opening::reading) return said;
        // The connection passed in is ignored because it may be closed halfway through: session_
        // is read afresh at every use.
        attempt(sql::Access::write, [&](sql::Connection&) {
            std::string aside;
            const sqlite::Vanished what =
                sqlite::put_back_if_gone(session_->db.get(), path_, opened_, application_id, aside);
            if (what != sqlite::Vanished::nothing) {
                // The old connection still points at the file that left the path, and what it
                // wrote there would not reach the new one. open() connects to the path again and
                // notes the new identity in opened_.
                session_.reset();
                open();
            }
            // While a class runs, the file itself is kept nearly whole, not only its journal.
            sqlite3_wal_checkpoint_v2(session_->db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr);
            said = sqlite::told(what, path_, aside);
        });
        return said;
    }

    bool copy_to(const std::string& target) override {
        // Compared by device and inode, so another spelling of the path or a hard link to the file
        // is caught too. A target that does not exist has no identity and does not match.
        if (sqlite::file_at(target) == opened_)
            throw StoreError("la copia de " + quoted(path_) + " no puede ir en el mismo fichero");
        attempt(sql::Access::read,
                [&](sql::Connection&) { sqlite::copy_database(session_->db.get(), target, true); });
        return true;
    }

    // SQLite's failures become the teacher's messages; a failed connection is opened afresh next time.
    void attempt(sql::Access, const std::function<void(sql::Connection&)>& work) override {
        try {
            work(session());
        } catch (const sqlite::Failure& failure) {
            // A busy or locked database says nothing against the connection, so it is kept; after
            // a disk error, say, it is closed and session() opens a new one. The message outlives
            // the connection because Failure holds its own copy. A StoreError thrown by the work
            // passes through and leaves the session alone.
            if (failure.primary() != SQLITE_BUSY && failure.primary() != SQLITE_LOCKED) session_.reset();
            throw StoreError(quoted(path_) + ": " + reason(failure));
        }
    }

  private:
    // A store of ours that took the file's place (put back by another process) is followed. A file gone, or
    // replaced by a stranger, is not: this connection still holds everything, for tend() to put back.
    Session& session() {
        // The cheap comparison goes first: the header is read only when the path no longer names
        // the open file. is_ours is false for a missing file, so the session stays in that case as
        // well.
        if (session_ != nullptr && sqlite::file_at(path_) != opened_ &&
            sqlite::is_ours(path_, application_id))
            session_.reset();
        if (session_ == nullptr) open();
        return *session_;
    }

    void open() {
        struct stat before {};
        // stat follows symbolic links, so a link to a regular file is accepted. Whatever makes it
        // fail counts as the file not being there.
        const bool exists = stat(path_.c_str(), &before) == 0;
        if (opening_ != Opening::create && !exists)
            throw StoreError("no hay ningún almacén de resultados en " + quoted(path_));
        if (exists && !S_ISREG(before.st_mode)) throw not_ours(path_);
        if (!exists) make_private_file(path_);
        try {
            std::unique_ptr<Session> s;
            // connect() gives null here when the file is of an earlier version; the second try,
            // with writing allowed, migrates it, and the session kept is then the writing one.
            if (opening_ == Opening::reading) s = connect(SQLITE_OPEN_READONLY);
            // A file of an earlier version is brought up to date first, which takes writing.
            if (s == nullptr) s = connect(SQLITE_OPEN_READWRITE);
            const std::optional<sqlite::FileId> opened = sqlite::file_at(path_);
            if (!opened) throw StoreError(quoted(path_) + ": el fichero ha desaparecido");
            opened_ = *opened;
            // Set last, with opened_: if something above throws, s closes its connection and
            // session_ stays null, as it is whenever open() is called.
            session_ = std::move(s);
        } catch (const sqlite::Failure& failure) {
            // SQLite does not read the file on opening it, so a file that is no database shows up
            // at the first query, in identify(); the try therefore covers all of connect().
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
        // Set before the first query, so that identify() already waits for a lock instead of
        // failing at once.
        sqlite3_busy_timeout(s->db.get(), static_cast<int>(busy_timeout_.count()));
        sqlite::keep_journal_on_close(s->db.get());
        const Identity id = identify(s->db);
        check_identity(id);
        const bool writing = (flags & SQLITE_OPEN_READONLY) == 0;
        if (!writing && id.version < current_version) return nullptr;
        // Only now, with the file known to be ours, is anything written to it.
        if (writing) use_wal(s->db);
        // These settings belong to the connection, so every new one needs them. foreign_keys is
        // off by default in SQLite and cannot be changed inside a transaction, so it comes before
        // migrate(); without it the ON DELETE CASCADE clauses would not act. NORMAL in WAL mode
        // may lose the last commits in a power cut but keeps the file consistent. secure_delete
        // overwrites deleted content with zeros.
        s->db.exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON; PRAGMA secure_delete = ON");
        if (writing) migrate(s->db);
        return s;
    }

    // A file's journal mode stays with it, so this is done once, by whichever process made the file. SQLite
    // refuses the change at once, without waiting, while another process is making it too.
    void use_wal(sqlite::Connection& db) const {
        // waited adds up the pauses, not the time spent trying. With a timeout of 25 ms the
        // attempts come at 0, 10, 20 and 30, and the fourth refusal is passed on.
        constexpr std::chrono::milliseconds pause{10};
        for (std::chrono::milliseconds waited{0};; waited += pause) {
            try {
                if (sqlite::Statement mode(db.get(), "PRAGMA journal_mode");
                    mode.step() && mode.text(0) == "wal")
                    return;
                // The statement that read the mode is finalised at the end of the if, so the
                // change does not run into this connection's own reading.
                db.exec("PRAGMA journal_mode = WAL");
                return;
            } catch (const sqlite::Failure& failure) {
                if (failure.primary() != SQLITE_BUSY || waited >= busy_timeout_) throw;
            }
            sqlite3_sleep(static_cast<int>(pause.count()));
        }
    }

    void check_identity(const Identity& id) const {
        // A blank file is accepted for creating and refused otherwise, so a mistyped path to an
        // empty file is not turned into a store.
        if (id.blank()) {
            if (opening_ != Opening::create) throw not_ours(path_);
            return;
        }
        if (id.application != application_id) throw not_ours(path_);
        // A program at 7 refuses a file at 8, whose schema it does not know; a lower version
        // passes and is left to connect() and migrate().
        if (id.version > current_version)
            throw StoreError(quoted(path_) +
                             " lo escribió una versión más reciente de trivelmandusa: actualice el programa "
                             "para usarlo (el fichero no se ha tocado)");
    }

    // Every step from the file's version on, in one transaction; a second process that got there first leaves
    // nothing to do.
    void migrate(sqlite::Connection& db) const {
        // A first look without the write lock, so opening an up-to-date file does not wait for its
        // writers.
        if (identify(db).version == current_version) return;
        sqlite::Transaction transaction(db);
        // Asked again under the lock: between the first look and BEGIN IMMEDIATE another process
        // may have migrated the file, and then the loop runs no step.
        const Identity id = identify(db);
        check_identity(id);
        // A file at 3 runs the steps at 3, 4, 5 and 6 and ends at 7; a blank one starts at 0.
        for (std::int64_t v = id.version; v < current_version; ++v)
            db.exec(migrations[static_cast<std::size_t>(v)]);
        // Runs after the steps, since the one at index 2 adds the column, and in the same
        // transaction, so the new version is not recorded with keys still missing.
        fill_name_keys(db);
        db.exec(("PRAGMA application_id = " + std::to_string(application_id) +
                 "; PRAGMA user_version = " + std::to_string(current_version))
                    .c_str());
        transaction.commit();
    }

    // The keys of the names written before the column was there, computed here as they are when written.
    static void fill_name_keys(sqlite::Connection& db) {
        // Collected first and updated after: changing clave while a query that selects on it is
        // still running could make it skip or repeat rows.
        std::vector<std::pair<std::int64_t, std::string>> unkeyed;
        sqlite::Statement names(db.get(), "SELECT id, nombre FROM alumnos WHERE clave IS NULL");
        while (names.step()) unkeyed.emplace_back(names.integer(0), names.text(1));
        sqlite::Statement set(db.get(), "UPDATE alumnos SET clave = ? WHERE id = ?");
        for (const auto& [id, name] : unkeyed) set.with(name_key(name), id).run();
    }

    std::string path_;
    Opening opening_;
    std::chrono::milliseconds busy_timeout_;
    sql::Statements statements_ = sqlite_statements();
    std::unique_ptr<Session> session_;
    sqlite::FileId opened_;
};

}  // namespace

std::unique_ptr<Store> open_sqlite_store(const std::string& path, Opening opening,
                                         std::chrono::milliseconds busy_timeout) {
    // The handle opens the file before make_store is called, so a store that cannot be opened
    // throws StoreError from here.
    return sql::make_store(std::make_unique<SqliteHandle>(path, opening, busy_timeout));
}

}  // namespace resultados
