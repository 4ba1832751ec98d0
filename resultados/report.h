#pragma once

#include <string>
#include <vector>

#include "resultados/question_summary.h"
#include "resultados/store.h"

// The report of a class, as a teacher takes it away: a CSV as Spanish spreadsheets read it, or an XLSX book.
namespace resultados {

struct Report {
    ClassSummary class_info;
    std::vector<TopicRow> topics;
    std::vector<ShownQuestion> questions;
    std::vector<PupilRow> pupils;  // with how Moodle knows each
    OptionOrder option_order;      // the bank's, when the bank is at hand
};

// The options of a question are listed in the order given, for the questions it holds.
Report read_report(Store& store, const ClassSummary& class_info, OptionOrder option_order = {});

// The columns of a topic run's row, in the CSV and on the book's first sheet.
inline constexpr const char* topic_columns[] = {"Alumno",  "Fecha",     "Categoría",
                                                "Tema",    "Preguntas", "Aciertos a la primera",
                                                "Errores", "Saltos",    "Segundos"};

// One row per pupil and topic run: UTF-8 with a BOM, ";" between fields, decimal comma, CRLF. A cell that
// a spreadsheet would take for a formula is written as text.
std::string csv_report(const Report& report);

// The sheets Temas (as the CSV), Preguntas (one row per question, summarized), Respuestas (every answer
// and skip, with the place on the pupil's screen of the option chosen) and Análisis (each question's
// figures, under the class's), in memory.
// Throws StoreError when the program was built without libxlsxwriter.
std::string xlsx_report(const Report& report);

// How a report writes a moment: "25/12/2025 09:05", local time.
std::string local_time(UnixMillis moment);
// Seconds with a decimal comma: "12,5".
std::string decimal_seconds(std::int64_t millis);

}  // namespace resultados
