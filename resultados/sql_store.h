#pragma once

#include <functional>
#include <memory>
#include <string>

#include "resultados/sql_connection.h"
#include "resultados/store.h"

// The store written once for every SQL database: events into rows, rows into reports, seats and deletions.
// A database brings a handle (opening, its schema and its migrations, who it is, its error texts) and a table
// of its statements; only their modules include this.
namespace resultados::sql {

// Each statement's parameters are in the order its comment gives, as ?N in SQLite or $N in PostgreSQL; the
// fields of its rows are named as the comment says. Times are milliseconds since 1970; truth values 0 or 1.
struct Statements {
    // Writing a batch. Each takes its rows through run_each, and passes over a row that names one not kept.
    std::string class_upsert;  // name, first, last -> id; a class kept ends at the later of its end and last
    std::string bank_add;      // class, name, sha256
    std::string source_add;    // key
    std::string pupil_add;     // class, name, key
    std::string pupil_identify;  // class, name, email, ID number: how Moodle knows a pupil already added
    std::string question_add;    // class, category, topic, text, options (a line each), right
    // source, number, class, pupil, category, topic, text, options, right, shown
    std::string shown_add;
    std::string answer_add;  // source, shown, attempt, option, right, ms
    std::string skip_set;    // source, shown, ms
    // source, number, class, pupil, category, topic, errors, skips, first_try, questions, started, ended
    std::string topic_add;

    // Reading. A class's fields: id, nombre, empieza, termina, alumnos, banco, sha256, bancos.
    std::string classes;        // oldest first
    std::string class_by_id;    // id
    std::string class_by_name;  // name
    // class -> alumno, categoria, tema, empieza, termina, errores, saltos, aciertos, preguntas; by pupil as
    // they came, each pupil's in the order they ended
    std::string topics;
    // class -> vista, alumno, categoria, tema, enunciado, opciones, correcta, mostrada, saltada; in the order
    // shown
    std::string shown_of_class;
    std::string answers_of_class;  // class -> vista, opcion, acierto, intento, ms; by question and try
    // class -> nombre, temas, primera, errores, saltos, categoria, tema, enunciado, mostrada, correo,
    // numero_id; as they came
    std::string pupils;

    // A class read again and again, a reader asking each time for the rows written since a moment (or for
    // all, when the moment is NULL): class, moment.
    std::string clock;          // -> ahora: the database's clock, in the reading's snapshot
    std::string class_pupils;   // class -> id, nombre; as they came
    std::string shown_since;    // -> vista, alumno_id, and the fields of shown_of_class
    std::string answers_since;  // -> the fields of answers_of_class
    std::string topics_since;   // -> alumno_id, fuente, numero

    // Seats; their times are the database's own clock.
    std::string seats_sweep;  // every lapsed seat goes
    std::string
        name_lock;  // class, key: takers and bars of one name take turns; empty where the write lock does
    std::string barred_check;  // class, key -> a row when barred
    std::string seat_take;   // class, key, pupil, server, connected, lease -> a row when this server holds it
    std::string seat_leave;  // class, key, server
    std::string seats_renew;        // server, keys (a line each), lease
    std::string seats_drop_others;  // server, keys: this server's seats not named, and every lapsed one
    std::string seats_of_class;     // class -> clave, alumno, servidor, conectado, vence; in the order taken
    std::string bar_add;            // class, key
    std::string seat_drop;          // class, key
    std::string barred_of_class;    // class -> clave

    // Deletions.
    std::string class_rows;             // class -> filas: its rows over every table
    std::string class_delete;           // class
    std::string pupil_rows;             // key, class or NULL -> filas
    std::string pupil_delete;           // key, class or NULL
    std::string bars_delete;            // key, class or NULL
    std::string classes_delete_before;  // moment
    std::string sources_forget;         // the sources with nothing left to name
};

// A database's side of the store: one per store, used by one thread.
class Handle {
  public:
    virtual ~Handle() = default;
    virtual std::string where() const = 0;
    virtual const Statements& statements() const = 0;
    // Runs the work on a connection, opened (again) as the database needs; the database's failures become
    // StoreError, after trying again where the database says another try may do.
    virtual void attempt(Access access, const std::function<void(Connection&)>& work) = 0;
    // An event the database could never keep (SQLite keeps any bytes; PostgreSQL refuses some texts) would
    // fail its whole batch on every try: it is passed over.
    virtual bool keeps(const Event&) const { return true; }
    // As Store::tend.
    virtual std::string tend() { return {}; }
    // As Store::copy_to; false where the database keeps its own copies.
    virtual bool copy_to(const std::string&) { return false; }
};

std::unique_ptr<Store> make_store(std::unique_ptr<Handle> handle);

// A question's options in one column, a line each: an option is one line of the screen.
std::string joined(const std::vector<std::string>& options);
std::vector<std::string> split(const std::string& all);

// The statements' texts may name the store's tables and functions as §clases, §ms(...): this puts the
// database's qualifier there (none in SQLite), so that no statement depends on a session's search path.
void qualify(Statements& statements, std::string_view qualifier);

// The rows that go with a set of pupils, `elegidos`, defined by the query in front: field filas.
inline constexpr const char* rows_of_pupils = R"sql(
SELECT (SELECT count(*) FROM elegidos)
     + (SELECT count(*) FROM §vistas WHERE alumno IN (SELECT id FROM elegidos))
     + (SELECT count(*) FROM §respuestas WHERE vista IN
           (SELECT id FROM §vistas WHERE alumno IN (SELECT id FROM elegidos)))
     + (SELECT count(*) FROM §temas WHERE alumno IN (SELECT id FROM elegidos)))sql";

// Sources with nothing left to name: their keys go too.
inline constexpr const char* forget_sources =
    "DELETE FROM §fuentes WHERE NOT EXISTS (SELECT 1 FROM §vistas WHERE fuente = §fuentes.id) "
    "AND NOT EXISTS (SELECT 1 FROM §temas WHERE fuente = §fuentes.id)";

}  // namespace resultados::sql
