/*
 * Keeps the results in PostgreSQL by giving the shared SQL core its statements, its transactions
 * and a connection that is remade when it breaks. Work enters through PgHandle::attempt, which
 * gets a connection, wraps it in a Session and runs the work on it; failures arrive as pg::Failure
 * and leave as StoreError, in Spanish. A new connection passes through set_up before use, so the
 * encoding and the schema's version are settled before a statement meets the tables. The
 * connection, its freshness and the retry wait are shared between calls with no lock here, so
 * calls must take turns.
 */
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
#include "resultados/sql_store.h"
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
constexpr std::array<const char*, 6> migrations = {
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
    R"sql(
-- How Moodle knows a pupil, from its participants' list: for the grades that go back to its gradebook.
ALTER TABLE alumnos ADD COLUMN correo text NOT NULL DEFAULT '', ADD COLUMN numero_id text NOT NULL DEFAULT '';
)sql",
    R"sql(
-- When each row was written, by the database's clock in milliseconds: a reader of the class asks for what is
-- new since its last reading, not for the class's whole history. The rows from before count as written at 0.
ALTER TABLE vistas ADD COLUMN escrita bigint NOT NULL DEFAULT 0;
ALTER TABLE respuestas ADD COLUMN escrita bigint NOT NULL DEFAULT 0;
ALTER TABLE temas ADD COLUMN escrita bigint NOT NULL DEFAULT 0;
CREATE INDEX vistas_escrita ON vistas (escrita);
CREATE INDEX respuestas_escrita ON respuestas (escrita);
CREATE INDEX temas_escrita ON temas (escrita);
)sql",
};
// Six steps make version 6: adding a step to the array is all that raises it, and a database found
// at version 6 runs none.
constexpr std::int64_t current_version = migrations.size();

// Shared by the three class lookups, which add their own WHERE or ORDER BY after it. A class with
// no bank yet keeps its row through the LEFT JOIN and reads empty texts and 0 banks. The name and
// the SHA-256 are each the least of their column, so they are sure to belong to the same bank only
// when bancos is 1; with 2 or more, go by the count. The § marks where qualify puts our schema's
// name.
constexpr const char* class_columns =
    "SELECT c.id AS id, c.nombre AS nombre, §ms(c.empieza) AS empieza, §ms(c.termina) AS termina, (SELECT "
    "count(*) FROM §alumnos a WHERE a.clase = c.id) AS alumnos, coalesce(b.nombre, '') AS banco, "
    "coalesce(b.sha256, '') AS sha256, coalesce(b.n, 0) AS bancos FROM §clases c LEFT JOIN (SELECT clase, "
    "min(nombre) AS nombre, min(sha256) AS sha256, count(*) AS n FROM §bancos GROUP BY clase) b ON b.clase = "
    "c.id";

// Tries of one call: a deadlock with another server's batch, or a connection that had served before and
// broke (a restarted server, a reply lost on the way), are tried again at once.
constexpr int attempts = 3;

using sistema::quoted;

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// libpq's messages are in English: the teacher reads the cause in Spanish, and libpq's words after it for
// whoever looks after the server.
std::string reason(const pg::Failure& failure) {
    // Some of these states come from the server and some from Connection::refusal_state, which
    // works them out when a connection is refused: a code it returns needs its sentence here, or
    // the teacher gets the general one below.
    static const std::map<std::string, std::string, std::less<>> by_state = {
        {"08001", "el servidor no responde"},
        {"28000", "el servidor no deja entrar a ese usuario"},
        {"28P01",
         "el servidor rechaza la contraseña o no la ha recibido, que se da en la URL, en PGPASSWORD o en "
         "~/.pgpass"},
        {"3D000", "la base de datos no existe"},
        {"42501", "el usuario no tiene permiso para ello"},
        {"53100", "el disco del servidor está lleno"},
        {"53300", "el servidor no admite más conexiones"},
        {"57P01", "el servidor se está parando"},
        {"57P03", "el servidor no admite conexiones ahora (se está arrancando o parando)"},
        {"25006", "la base de datos solo admite lecturas"},
    };
    const std::string libpq = " (libpq: " + first_line(failure.what()) + ")";
    // A known state wins even when the connection was lost with it: 57P01, sent as a server stops,
    // reads as that and not as a lost connection.
    if (const auto known = by_state.find(failure.sqlstate); known != by_state.end())
        return known->second + libpq;
    if (failure.sqlstate.empty() && failure.connection_lost)
        return "se ha perdido la conexión con PostgreSQL" + libpq;
    return "PostgreSQL ha fallado [" +
           (failure.sqlstate.empty() ? "sin código" : "SQLSTATE " + failure.sqlstate) + "]" + libpq;
}

// 40P01 is a deadlock and 40001 a serialization failure: in both the server has given up the
// transaction, so the same work can run again from its start. A missing permission or a full disk
// would most likely fail again at once, and is not in the list.
bool transient(const pg::Failure& failure) {
    return failure.sqlstate == "40P01" || failure.sqlstate == "40001";
}

// Text PostgreSQL can hold: UTF-8, with no NUL (which libpq's text parameters would cut short).
bool storable(std::string_view text) {
    // Walks one character at a time, by the length each one has. The NUL is looked for first,
    // since it is a valid character of one byte. A length of 0 must end the walk: added to the
    // position, it would never advance.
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
            // The branches are if constexpr because each names fields that other alternatives
            // lack: with a plain if the visitor would not compile for those.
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

// The statements, every name qualified with our schema: nothing depends on a session's search path, so they
// work behind a pooler that hands each transaction another session. A batch's rows go to each table in one
// statement, its parameters arrays of the rows' values.
sql::Statements pg_statements() {
    // The pupils with the name's key $1, in class $2 or, when $2 is NULL, in every class. Counting
    // the rows and deleting the pupils start from this same choice, so both speak of the same
    // pupils. The casts give $2 a type even where it is only compared with NULL.
    const std::string chosen_pupils =
        "WITH elegidos AS (SELECT id FROM §alumnos WHERE clave = $1 AND ($2::bigint IS NULL OR clase = "
        "$2::bigint)) ";
    // In class_upsert, DO UPDATE makes RETURNING give the id of a class already there, which DO
    // NOTHING would not; greatest keeps the end from going back when an older batch arrives late:
    // with 2000 stored, 1500 changes nothing. A question's options travel as one text with line
    // breaks between them, because unnest would flatten an array of arrays. A skip rewrites
    // escrita, so that shown_since finds an old row again. A NULL bound becomes -1 there, below
    // the 0 of rows from before that column. seat_take returns no row when another server holds
    // the name.
    sql::Statements s{
        .class_upsert =
            "INSERT INTO §clases (nombre, empieza, termina) VALUES ($1, §momento($2), §momento($3)) "
            "ON CONFLICT (nombre) DO UPDATE SET termina = greatest(§clases.termina, excluded.termina) "
            "RETURNING id",
        .bank_add =
            "INSERT INTO §bancos (clase, nombre, sha256) SELECT * FROM unnest($1::bigint[], $2::text[], "
            "$3::text[]) ON CONFLICT DO NOTHING",
        .source_add = "INSERT INTO §fuentes (clave) SELECT * FROM unnest($1::text[]) ON CONFLICT DO NOTHING",
        .pupil_add =
            "INSERT INTO §alumnos (clase, nombre, clave) SELECT * FROM unnest($1::bigint[], $2::text[], "
            "$3::text[]) ON CONFLICT DO NOTHING",
        .pupil_identify =
            "UPDATE §alumnos a SET correo = x.correo, numero_id = x.numero_id FROM unnest($1::bigint[], "
            "$2::text[], $3::text[], $4::text[]) AS x(clase, nombre, correo, numero_id) WHERE a.clase = "
            "x.clase "
            "AND a.nombre = x.nombre",
        .question_add =
            "INSERT INTO §preguntas (clase, categoria, tema, enunciado, opciones, correcta) SELECT x.clase, "
            "x.categoria, x.tema, x.enunciado, string_to_array(x.opciones, chr(10)), x.correcta FROM "
            "unnest($1::bigint[], $2::text[], $3::text[], $4::text[], $5::text[], $6::integer[]) AS x(clase, "
            "categoria, tema, enunciado, opciones, correcta) ON CONFLICT DO NOTHING",
        // In the events' order, so that a pupil's later question has the higher id.
        .shown_add =
            "INSERT INTO §vistas (fuente, numero, alumno, pregunta, mostrada, escrita) SELECT f.id, "
            "x.numero, a.id, p.id, §momento(x.mostrada), §ms(now()) FROM unnest($1::bigint[], $2::text[], "
            "$3::bigint[], $4::text[], $5::text[], $6::text[], $7::text[], $8::text[], $9::integer[], "
            "$10::bigint[]) WITH ORDINALITY AS x(clase, fuente, numero, alumno, categoria, tema, enunciado, "
            "opciones, correcta, mostrada, orden) JOIN §fuentes f ON f.clave = x.fuente JOIN §alumnos a ON "
            "a.clase = x.clase AND a.nombre = x.alumno JOIN §preguntas p ON p.clase = x.clase AND "
            "p.categoria = x.categoria AND p.tema = x.tema AND p.enunciado = x.enunciado AND p.opciones = "
            "string_to_array(x.opciones, chr(10)) AND p.correcta = x.correcta ORDER BY x.orden "
            "ON CONFLICT DO NOTHING",
        .answer_add =
            "INSERT INTO §respuestas (vista, intento, opcion, acierto, ms, escrita) SELECT v.id, "
            "x.intento, x.opcion, x.acierto, x.ms, §ms(now()) FROM unnest($1::text[], $2::bigint[], "
            "$3::integer[], $4::integer[], $5::boolean[], $6::bigint[]) AS x(fuente, vista, intento, "
            "opcion, acierto, ms) JOIN §fuentes f ON f.clave = x.fuente JOIN §vistas v ON v.fuente = "
            "f.id AND v.numero = x.vista ON CONFLICT DO NOTHING",
        .skip_set =
            "UPDATE §vistas v SET saltada = x.ms, escrita = §ms(now()) FROM unnest($1::text[], "
            "$2::bigint[], $3::bigint[]) AS x(fuente, vista, ms) JOIN §fuentes f ON f.clave = x.fuente "
            "WHERE v.fuente = f.id AND v.numero = x.vista",
        .topic_add =
            "INSERT INTO §temas (fuente, numero, alumno, categoria, tema, errores, saltos, aciertos, "
            "preguntas, empieza, termina, escrita) SELECT f.id, x.numero, a.id, x.categoria, x.tema, "
            "x.errores, x.saltos, x.aciertos, x.preguntas, §momento(x.empieza), §momento(x.termina), "
            "§ms(now()) FROM unnest($1::bigint[], $2::text[], $3::bigint[], $4::text[], $5::text[], "
            "$6::text[], $7::integer[], $8::integer[], $9::integer[], $10::integer[], $11::bigint[], "
            "$12::bigint[]) AS x(clase, fuente, numero, alumno, categoria, tema, errores, saltos, "
            "aciertos, preguntas, empieza, termina) JOIN §fuentes f ON f.clave = x.fuente JOIN §alumnos "
            "a ON a.clase = x.clase AND a.nombre = x.alumno ON CONFLICT DO NOTHING",
        .classes = std::string(class_columns) + " ORDER BY c.empieza, c.id",
        .class_by_id = std::string(class_columns) + " WHERE c.id = $1",
        .class_by_name = std::string(class_columns) + " WHERE c.nombre = $1",
        .topics =
            "SELECT a.nombre AS alumno, t.categoria AS categoria, t.tema AS tema, §ms(t.empieza) AS "
            "empieza, §ms(t.termina) AS termina, t.errores AS errores, t.saltos AS saltos, t.aciertos AS "
            "aciertos, t.preguntas AS preguntas FROM §temas t JOIN §alumnos a ON a.id = t.alumno "
            "WHERE a.clase = $1 ORDER BY a.id, t.termina",
        .shown_of_class =
            "SELECT v.id AS vista, a.nombre AS alumno, p.categoria AS categoria, p.tema AS tema, p.enunciado "
            "AS "
            "enunciado, array_to_string(p.opciones, chr(10)) AS opciones, p.correcta AS correcta, "
            "§ms(v.mostrada) "
            "AS mostrada, v.saltada AS saltada FROM §vistas v JOIN §alumnos a ON a.id = v.alumno JOIN "
            "§preguntas "
            "p ON p.id = v.pregunta WHERE a.clase = $1 ORDER BY v.mostrada, v.id",
        .answers_of_class =
            "SELECT r.vista AS vista, r.opcion AS opcion, r.acierto::int AS acierto, r.intento AS intento, "
            "r.ms "
            "AS ms FROM §respuestas r JOIN §vistas v ON v.id = r.vista JOIN §alumnos a ON a.id = v.alumno "
            "WHERE a.clase = $1 ORDER BY r.vista, r.intento",
        // Each count in one pass over the class's rows, not once per pupil: the teacher's page asks for this
        // every second.
        .pupils = R"sql(
WITH de_la_clase AS (SELECT id, nombre, correo, numero_id FROM §alumnos WHERE clase = $1),
vistas_de AS (
    SELECT alumno, count(*) FILTER (WHERE saltada IS NOT NULL) AS saltos, max(id) AS ultima FROM §vistas
    WHERE alumno IN (SELECT id FROM de_la_clase) GROUP BY alumno),
respuestas_de AS (
    SELECT w.alumno, count(*) FILTER (WHERE r.intento = 1 AND r.acierto) AS primera,
           count(*) FILTER (WHERE NOT r.acierto) AS errores
    FROM §respuestas r JOIN §vistas w ON w.id = r.vista
    WHERE w.alumno IN (SELECT id FROM de_la_clase) GROUP BY w.alumno),
temas_de AS (SELECT alumno, count(*) AS temas FROM §temas WHERE alumno IN (SELECT id FROM de_la_clase) GROUP BY alumno)
SELECT a.nombre AS nombre, coalesce(t.temas, 0) AS temas, coalesce(r.primera, 0) AS primera,
       coalesce(r.errores, 0) AS errores, coalesce(v.saltos, 0) AS saltos,
       p.categoria AS categoria, p.tema AS tema, p.enunciado AS enunciado, §ms(u.mostrada) AS mostrada,
       a.correo AS correo, a.numero_id AS numero_id
FROM de_la_clase a
LEFT JOIN temas_de t ON t.alumno = a.id
LEFT JOIN respuestas_de r ON r.alumno = a.id
LEFT JOIN vistas_de v ON v.alumno = a.id
LEFT JOIN §vistas u ON u.id = v.ultima
LEFT JOIN §preguntas p ON p.id = u.pregunta
ORDER BY a.id)sql",
        .clock = "SELECT §ms(now()) AS ahora",
        .class_pupils = "SELECT id, nombre FROM §alumnos WHERE clase = $1 ORDER BY id",
        .shown_since =
            "SELECT v.id AS vista, v.alumno AS alumno_id, a.nombre AS alumno, p.categoria AS categoria, "
            "p.tema "
            "AS tema, p.enunciado AS enunciado, array_to_string(p.opciones, chr(10)) AS opciones, p.correcta "
            "AS "
            "correcta, §ms(v.mostrada) AS mostrada, v.saltada AS saltada FROM §vistas v JOIN §alumnos a ON "
            "a.id "
            "= v.alumno JOIN §preguntas p ON p.id = v.pregunta WHERE v.escrita >= coalesce($2::bigint, -1) "
            "AND "
            "a.clase = $1",
        .answers_since =
            "SELECT r.vista AS vista, r.opcion AS opcion, r.acierto::int AS acierto, r.intento AS "
            "intento, r.ms AS ms FROM §respuestas r JOIN §vistas v ON v.id = r.vista JOIN §alumnos a "
            "ON a.id = v.alumno WHERE r.escrita >= coalesce($2::bigint, -1) AND a.clase = $1",
        .topics_since =
            "SELECT t.alumno AS alumno_id, t.fuente AS fuente, t.numero AS numero FROM §temas t JOIN "
            "§alumnos a ON a.id = t.alumno WHERE t.escrita >= coalesce($2::bigint, -1) AND a.clase = "
            "$1",
        .seats_sweep = "DELETE FROM §asientos WHERE vence <= now()",
        // Taking a name's seat and barring the name take turns, for the length of the transaction: a name
        // being expelled on one server cannot be taken on another meanwhile.
        .name_lock = "SELECT pg_advisory_xact_lock(hashtext($1), hashtext($2))",
        .barred_check =
            "SELECT 1 AS vetado FROM §vetados v JOIN §clases c ON c.id = v.clase WHERE c.nombre = $1 "
            "AND v.clave = $2",
        .seat_take =
            "INSERT INTO §asientos (clase, clave, alumno, servidor, conectado, vence) VALUES ($1, $2, $3, "
            "$4, $5::int::boolean, now() + $6::bigint * interval '1 millisecond') ON CONFLICT (clase, "
            "clave) DO UPDATE SET alumno = excluded.alumno, conectado = excluded.conectado, vence = "
            "excluded.vence WHERE §asientos.servidor = excluded.servidor RETURNING 1 AS tomado",
        .seat_leave = "DELETE FROM §asientos WHERE clase = $1 AND clave = $2 AND servidor = $3",
        .seats_renew =
            "UPDATE §asientos SET vence = now() + $3::bigint * interval '1 millisecond' "
            "WHERE servidor = $1 AND clave = ANY (string_to_array($2, chr(10)))",
        .seats_drop_others =
            "DELETE FROM §asientos WHERE (servidor = $1 AND clave <> ALL (string_to_array($2, "
            "chr(10)))) OR vence <= now()",
        .seats_of_class =
            "SELECT clave, alumno, servidor, conectado::int AS conectado, §ms(vence) AS vence "
            "FROM §asientos WHERE clase = $1 AND vence > now() ORDER BY id",
        .bar_add =
            "INSERT INTO §vetados (clase, clave) SELECT id, $2 FROM §clases WHERE nombre = $1 "
            "ON CONFLICT DO NOTHING",
        .seat_drop = "DELETE FROM §asientos WHERE clase = $1 AND clave = $2",
        .barred_of_class =
            "SELECT v.clave AS clave FROM §vetados v JOIN §clases c ON c.id = v.clase "
            "WHERE c.nombre = $1 ORDER BY v.clave",
        .class_rows = "WITH elegidos AS (SELECT id FROM §alumnos WHERE clase = $1) " +
                      std::string(sql::rows_of_pupils) +
                      " + (SELECT count(*) FROM §preguntas WHERE clase = $1)"
                      " + (SELECT count(*) FROM §bancos WHERE clase = $1)"
                      " + (SELECT count(*) FROM §vetados WHERE clase = $1)"
                      " + (SELECT count(*) FROM §clases WHERE id = $1) AS filas",
        .class_delete = "DELETE FROM §clases WHERE id = $1",
        .pupil_rows = chosen_pupils + sql::rows_of_pupils + " AS filas",
        .pupil_delete = chosen_pupils + "DELETE FROM §alumnos WHERE id IN (SELECT id FROM elegidos)",
        .bars_delete = "DELETE FROM §vetados WHERE clave = $1 AND ($2::bigint IS NULL OR clase = $2::bigint)",
        .classes_delete_before = "DELETE FROM §clases WHERE termina < §momento($1)",
        .sources_forget = sql::forget_sources,
    };
    sql::qualify(s, "trivelmandusa.");
    return s;
}

// Numbers and texts both go as text, and the statement's casts and columns give them their type on
// the server; a value that is neither goes as NULL.
pg::Parameter parameter_of(const sql::Value& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return std::nullopt;
}

// An array in PostgreSQL's text form: each value quoted, its quotes and backslashes escaped.
void append_element(std::string& array, const sql::Value& value) {
    const pg::Parameter text = parameter_of(value);
    if (!text) {
        array += "NULL";
        return;
    }
    // Quotes on every element, numbers too, let commas, braces and empty text through as they are:
    // the text a,b stays one element, and a quoted 5 is still read as a bigint.
    array += '"';
    for (const char c : *text) {
        // The five characters a"b\c become a\"b\\c; without this the element would end at its own
        // quote.
        if (c == '"' || c == '\\') array += '\\';
        array += c;
    }
    array += '"';
}

// A connection as the store's core uses it.
class Session : public sql::Connection {
  public:
    // Borrows the connection, which must outlive the session: attempt makes a new session for each
    // try, as the connection may be another by then.
    explicit Session(pg::Connection& db) : db_(db) {}

    std::unique_ptr<sql::Rows> query(const std::string& statement, const sql::Values& parameters) override {
        return std::make_unique<Rows>(db_.query_with(statement, parameters_of(parameters)));
    }
    std::int64_t run(const std::string& statement, const sql::Values& parameters) override {
        return db_.query_with(statement, parameters_of(parameters)).changed();
    }
    // One statement for all the rows: its parameter k is the array of the rows' values k.
    void run_each(const std::string& statement, const std::vector<sql::Values>& rows) override {
        // The number of parameters comes from the first row, so there must be one, and the others
        // must have as many values. The rows (1, a) and (2, b) give two arrays, {"1","2"} and
        // {"a","b"}, which unnest pairs again by position: every array has to keep the rows'
        // order, and a missing value needs its NULL.
        std::vector<pg::Parameter> arrays(rows.front().size(), std::string("{"));
        for (const sql::Values& row : rows)
            for (std::size_t k = 0; k < row.size(); ++k) {
                if (arrays[k]->size() > 1) *arrays[k] += ',';
                append_element(*arrays[k], row[k]);
            }
        for (pg::Parameter& array : arrays) *array += '}';
        // One statement for a whole table: where it says ON CONFLICT DO NOTHING, two equal rows
        // within the batch are met like a row already stored, so a repeated event stops nothing.
        db_.query_with(statement, arrays);
    }
    void begin(sql::Access access) override {
        // Writing needs READ COMMITTED: each statement sees what others have committed by then, so
        // a pupil or question that another server added a moment ago, passed over by our insert,
        // is still found by the join that follows. Reading needs the reverse, one snapshot for all
        // its statements, or the answers could come from a later state of the class than the
        // questions. Either way now() stands still from BEGIN, so all the rows of a transaction
        // carry the same escrita.
        db_.exec(access == sql::Access::write ? "BEGIN ISOLATION LEVEL READ COMMITTED"
                                              : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }
    // A connection lost here leaves it unknown whether the server committed. The work may then run
    // again, and the events' unique (fuente, numero) keeps the second writing from adding their
    // rows twice.
    void commit() override { db_.exec("COMMIT"); }
    void roll_back() noexcept override {
        if (!db_.usable()) return;  // the server ends a transaction of a connection it lost on its own
        try {
            db_.exec("ROLLBACK");
        } catch (const pg::Failure&) {
        }
    }

  private:
    class Rows : public sql::Rows {
      public:
        explicit Rows(pg::Result result) : result_(std::move(result)) {}
        // Starts before the first row, so next must be called, and give true, before a field is
        // read; with no rows the first call already gives false.
        bool next() override { return ++row_ < result_.rows(); }
        std::string text(std::string_view field) const override {
            // The name is looked up in the result at every read, so the order of a SELECT's
            // columns is free but its AS names are not. An unknown name throws a pg::Failure that
            // keeps the connection and that attempt does not try again.
            return result_.text(row_, result_.column(field));
        }
        std::int64_t integer(std::string_view field) const override {
            // Reads decimal numbers only, which is why the statements cast booleans to int:
            // acierto sent as t would come out as 0.
            return result_.integer(row_, result_.column(field));
        }
        // Needed to tell a question not skipped from one skipped at 0 ms: both read as 0 through
        // integer.
        bool is_null(std::string_view field) const override {
            return result_.is_null(row_, result_.column(field));
        }

      private:
        pg::Result result_;
        int row_ = -1;
    };

    static std::vector<pg::Parameter> parameters_of(const sql::Values& values) {
        std::vector<pg::Parameter> all;
        all.reserve(values.size());
        for (const sql::Value& value : values) all.push_back(parameter_of(value));
        return all;
    }

    pg::Connection& db_;
};

class PgHandle : public sql::Handle {
  public:
    // shown_ is built from location_, not from the argument, which has been moved from by then;
    // that works because location_ is declared first. Connecting here makes a wrong location or a
    // missing store fail when it is opened and not at the first use.
    PgHandle(std::string location, Opening opening)
        : location_(std::move(location)), shown_(masked_location(location_)), opening_(opening) {
        connection();
    }

    std::string where() const override { return shown_; }
    const sql::Statements& statements() const override { return statements_; }
    bool keeps(const Event& e) const override { return storable(e); }

    // libpq's failures become the teacher's messages. A connection that broke is made afresh next time, and
    // at once when it had served before: a restarted server or a lost reply is not an outage.
    void attempt(sql::Access, const std::function<void(sql::Connection&)>& work) override {
        // Two kinds of failure are tried again. A deadlock gets up to three tries, on the same
        // connection. A broken connection gets another only if it had served before: the first
        // loss leads to a new one, and a loss on that fresh one is reported at once, at try 2. The
        // work runs whole each time, so it must not count on anything a failed try left behind.
        for (int attempt = 1;; ++attempt) {
            // Outside the try: its StoreError, already in the teacher's words, goes straight out
            // and no more tries are made.
            pg::Connection& db = connection();
            const bool fresh = fresh_;
            try {
                Session session(db);
                return work(session);
            } catch (const pg::Failure& failure) {
                if (failure.connection_lost) connection_.reset();
                const bool again = failure.connection_lost ? !fresh : transient(failure);
                if (!again || attempt == attempts) throw StoreError(quoted(shown_) + ": " + reason(failure));
            }
        }
    }

  private:
    // The connection, made again after a failure no sooner than the backoff allows.
    pg::Connection& connection() {
        // usable tells what libpq last saw, without asking the server: a connection cut since then
        // still passes, and its next statement fails, which is the case attempt repeats.
        if (connection_ != nullptr && connection_->usable()) {
            fresh_ = false;
            return *connection_;
        }
        connection_.reset();
        const auto now = std::chrono::steady_clock::now();
        // During the wait the last problem is told again without trying the network, so that a
        // server that is down does not hold each call for the length of a connection's timeout.
        if (now < next_try_) throw StoreError(last_problem_);
        try {
            // Kept local until set_up is done: if that throws, the connection is closed and
            // connection_ stays empty, so no statement runs on a schema that was not checked.
            auto db = std::make_unique<pg::Connection>(location_);
            set_up(*db);
            connection_ = std::move(db);
            // Success forgets the wait, so the next outage starts again from pg_first_retry.
            retry_wait_ = std::chrono::milliseconds{0};
            fresh_ = true;
            return *connection_;
        } catch (const pg::Failure& failure) {
            // Doubles from the second failure in a row, up to the longest: if the first wait were
            // 1 s and the longest 10 s, they would go 1, 2, 4, 8, 10, 10.
            retry_wait_ =
                retry_wait_.count() == 0 ? pg_first_retry : std::min(retry_wait_ * 2, pg_longest_retry);
            next_try_ = now + retry_wait_;
            last_problem_ = quoted(shown_) + ": no se puede conectar con PostgreSQL" +
                            (failure.sqlstate.empty() ? " (libpq: " + first_line(failure.what()) + ")"
                                                      : " porque " + reason(failure));
            throw StoreError(last_problem_);
        }
    }

    // The session is left as it came (a pooler may hand it to another client next): the statements name our
    // schema, and the migrations set their search path for their own transaction only.
    void set_up(pg::Connection& db) const {
        // Checked before anything is created: storable tests texts as UTF-8, and another encoding
        // could lack some of their characters. This error is a StoreError, not a pg::Failure, so
        // it passes by the catch in connection() and sets no wait.
        if (db.query("SHOW server_encoding").text(0, 0) != "UTF8")
            throw StoreError(quoted(shown_) +
                             ": la base de datos debe estar en UTF8 (créela con ENCODING 'UTF8')");
        // The usual case ends here, with no lock and no transaction. An older schema goes on
        // whatever the opening is: even a store opened for reading is migrated.
        if (version(db) == current_version) return;
        // PostgreSQL undoes changes to a schema as it does rows, so the tables, the steps and the
        // new version number arrive together or not at all: a throw below leaves the version that
        // was found.
        pg::Transaction transaction(db);
        // The steps write their names bare, so this has to come before them; the schema may still
        // be missing, which PostgreSQL allows in a search path.
        db.exec("SET LOCAL search_path = trivelmandusa");
        // Held until the transaction ends, by commit or by rollback, so there is nothing to
        // unlock.
        db.query("SELECT pg_advisory_xact_lock($1)", migration_lock);
        // Another server may have migrated while this one waited for the lock.
        const std::int64_t found = version(db);
        if (found < 0) {
            if (opening_ != Opening::create)
                throw StoreError("no hay ningún almacén de resultados en " + quoted(shown_));
            // Version 0 is a schema with nothing but its version table, so a new database takes
            // the same way through the steps as an old one.
            db.exec(
                "CREATE SCHEMA trivelmandusa; CREATE TABLE trivelmandusa.esquema (version integer NOT NULL); "
                "INSERT INTO esquema VALUES (0)");
        }
        // A new database, found at -1, starts from step 0 and runs all six; one found at version 4
        // runs steps 4 and 5, the Moodle columns and escrita. The max keeps -1 from being used as
        // an index.
        for (std::int64_t v = std::max<std::int64_t>(found, 0); v < current_version; ++v)
            db.exec(migrations[static_cast<std::size_t>(v)]);
        // The keys of the names written before the column was there, computed as they are when written.
        const pg::Result unkeyed = db.query("SELECT id, nombre FROM alumnos WHERE clave IS NULL");
        // Row by row, because name_key belongs to the program and the database has no such
        // function. pupil_add writes the key with the name, so only rows from before the column
        // need this.
        for (int i = 0; i < unkeyed.rows(); ++i)
            db.query("UPDATE alumnos SET clave = $1 WHERE id = $2", name_key(unkeyed.text(i, 1)),
                     unkeyed.integer(i, 0));
        // Has to change in the same transaction as the steps, or a later start could run them a
        // second time.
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
        // A schema of our name without the version table was not made by set_up, which creates
        // both in one transaction: it is refused before our tables are mixed with what it holds.
        if (found.text(0, 1) != "t") throw not_ours;
        const pg::Result row = db.query("SELECT version FROM trivelmandusa.esquema");
        // set_up inserts one row and afterwards only updates it, so any other number means the
        // table is not ours.
        if (row.rows() != 1) throw not_ours;
        const std::int64_t v = row.integer(0, 0);
        // The steps only go upwards, and these statements may not fit a later schema: version 7
        // against our 6 stops here, before any write.
        if (v > current_version)
            throw StoreError(
                quoted(shown_) +
                " lo escribió una versión más reciente de trivelmandusa: actualice el programa para "
                "usarlo (la base de datos no se ha tocado)");
        return v;
    }

    // Kept whole, with any password in it, since each new connection needs it; messages use
    // shown_.
    std::string location_;
    std::string shown_;
    // Kept because set_up runs for every new connection, not only at the first.
    Opening opening_;
    sql::Statements statements_ = pg_statements();
    std::unique_ptr<pg::Connection> connection_;
    // Whether the last call to connection() had to make the connection: false once it is handed
    // out again, which is what lets attempt repeat after a loss.
    bool fresh_ = false;
    std::chrono::milliseconds retry_wait_{0};
    std::chrono::steady_clock::time_point next_try_{};
    std::string last_problem_;
};

}  // namespace

std::unique_ptr<Store> open_pg_store(const std::string& location, Opening opening) {
    // The handle connects as it is made, so a failure throws before there is a store.
    return sql::make_store(std::make_unique<PgHandle>(location, opening));
}

}  // namespace resultados
