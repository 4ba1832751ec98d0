#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <variant>

#include "analisis/analysis.h"
#include "resultados/report.h"
#include "resultados/spanish_order.h"

namespace resultados {
namespace {

// A share, 0.333 for 33.3 %: written as a number in a percentage format.
struct Percentage {
    double value;
};
// A moment, written as a spreadsheet's date and time (a number of days) in the local time of this machine.
struct Moment {
    UnixMillis at;
};
// A figure that cannot be worked out is left blank (std::monostate).
using Cell = std::variant<std::string, double, Percentage, std::monostate, Moment>;

// Days since 30 December 1899, as spreadsheets count them, of the local time at that moment.
double spreadsheet_day(UnixMillis at) {
    const auto seconds = static_cast<std::time_t>(at / 1000);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    constexpr double day = 86'400'000;
    constexpr double unix_epoch = 25'569;  // 1 January 1970
    return unix_epoch + (static_cast<double>(at) + 1000.0 * static_cast<double>(parts.tm_gmtoff)) / day;
}

// How a sheet's cells look: the plain ones, and those of a row that a teacher should look at.
struct Formats {
    lxw_format* bold;
    lxw_format* percentage;
    lxw_format* marked;
    lxw_format* marked_percentage;
};

// Characters, not bytes, for a column's width.
double width_of(const Cell& cell) {
    if (const auto* number = std::get_if<double>(&cell))
        return static_cast<double>(std::to_string(*number).size());
    if (std::holds_alternative<Percentage>(cell)) return 7;
    if (std::holds_alternative<std::monostate>(cell)) return 0;
    if (std::holds_alternative<Moment>(cell)) return 16;  // 25/12/2025 09:05
    double n = 0;
    for (const char c : std::get<std::string>(cell)) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A sheet that is written a row at a time under a frozen header, its columns as wide as what they hold.
class Sheet {
  public:
    // The rows `above` go before the header, and are frozen with it.
    Sheet(lxw_workbook* book, const char* name, const std::vector<std::string>& header, lxw_format* bold,
          const std::vector<std::vector<Cell>>& above = {}, lxw_format* percentage = nullptr)
        : sheet_(workbook_add_worksheet(book, name)), date_(workbook_add_format(book)) {
        format_set_num_format(date_, "dd/mm/yyyy hh:mm");
        for (const std::vector<Cell>& cells : above) row(cells, nullptr, percentage);
        std::vector<Cell> cells(header.begin(), header.end());
        row(cells, bold);
        worksheet_freeze_panes(sheet_, row_, 0);
    }
    // Text is always written as text: a cell never becomes a formula, whatever a pupil typed.
    void row(const std::vector<Cell>& cells, lxw_format* format = nullptr, lxw_format* percentage = nullptr) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const auto column = static_cast<lxw_col_t>(c);
            if (const auto* number = std::get_if<double>(&cells[c]))
                worksheet_write_number(sheet_, row_, column, *number, format);
            else if (const auto* share = std::get_if<Percentage>(&cells[c]))
                worksheet_write_number(sheet_, row_, column, share->value, percentage);
            else if (std::holds_alternative<std::monostate>(cells[c]))
                worksheet_write_blank(sheet_, row_, column, format);
            else if (const auto* moment = std::get_if<Moment>(&cells[c]))
                worksheet_write_number(sheet_, row_, column, spreadsheet_day(moment->at), date_);
            else
                worksheet_write_string(sheet_, row_, column, std::get<std::string>(cells[c]).c_str(), format);
            if (widths_.size() <= c) widths_.resize(c + 1, 0);
            widths_[c] = std::max(widths_[c], width_of(cells[c]));
        }
        ++row_;
    }
    ~Sheet() {
        constexpr double widest = 60;
        for (std::size_t c = 0; c < widths_.size(); ++c) {
            const auto column = static_cast<lxw_col_t>(c);
            worksheet_set_column(sheet_, column, column, std::min(widest, widths_[c] + 2), nullptr);
        }
    }
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

  private:
    lxw_worksheet* sheet_;
    lxw_format* date_;
    lxw_row_t row_ = 0;
    std::vector<double> widths_;
};

double seconds(std::int64_t millis) { return static_cast<double>(millis) / 1000.0; }

void topics_sheet(lxw_workbook* book, lxw_format* bold, const Report& report) {
    Sheet sheet(book, "Temas", {std::begin(topic_columns), std::end(topic_columns)}, bold);
    for (const TopicRow& t : report.topics)
        sheet.row({t.pupil, Moment{t.ended}, t.category, t.topic, double(t.questions), double(t.first_try),
                   double(t.errors), double(t.skips), seconds(t.ended - t.started)});
}

constexpr std::size_t most_options = 5;

// One row per question, its options in the bank's order.
void questions_sheet(lxw_workbook* book, const Formats& formats, const Report& report) {
    std::vector<std::string> header = {
        "Categoría", "Tema", "Pregunta", "Vistas", "% de aciertos a la primera", "Saltos", "Opción correcta"};
    for (std::size_t i = 1; i <= most_options; ++i) {
        header.push_back("Opción " + std::to_string(i));
        header.push_back("Veces elegida " + std::to_string(i));
    }
    Sheet sheet(book, "Preguntas", header, formats.bold);
    for (const QuestionSummary& q : summarize(report.questions, report.option_order)) {
        const auto right = static_cast<std::size_t>(q.right);
        std::vector<Cell> cells = {q.category,
                                   q.topic,
                                   q.text,
                                   double(q.seen),
                                   Percentage{double(q.first_try) / q.seen},
                                   double(q.skipped),
                                   right < q.options.size() ? q.options[right] : ""};
        for (std::size_t i = 0; i < q.options.size() && i < most_options; ++i) {
            cells.emplace_back(q.options[i]);
            cells.emplace_back(double(q.chosen[i]));
        }
        sheet.row(cells, nullptr, formats.percentage);
    }
}

// Every answer as the pupil gave it, with the place on their screen of the option chosen: pupil by pupil in
// Spanish order, as the Temas sheet, each pupil's in the order they came.
void answers_sheet(lxw_workbook* book, lxw_format* bold, const Report& report) {
    Sheet sheet(book, "Respuestas",
                {"Alumno", "Fecha", "Categoría", "Tema", "Pregunta", "Respuesta", "Posición en pantalla",
                 "Acertada", "Intento", "Segundos"},
                bold);
    std::vector<const ShownQuestion*> shown;
    for (const ShownQuestion& q : report.questions) shown.push_back(&q);
    const SpanishOrder order;
    std::stable_sort(shown.begin(), shown.end(), [&](const ShownQuestion* a, const ShownQuestion* b) {
        return order.before(a->pupil, b->pupil);
    });
    for (const ShownQuestion* question : shown) {
        const ShownQuestion& q = *question;
        const Moment when{q.shown};
        for (const AnswerRecord& a : q.answers) {
            const auto option = static_cast<std::size_t>(a.option);
            sheet.row({q.pupil, when, q.category, q.topic, q.text,
                       option < q.options.size() ? q.options[option] : "", double(a.option + 1),
                       a.right ? "Sí" : "No", double(a.attempt), seconds(a.millis)});
        }
        if (q.skipped)
            sheet.row(
                {q.pupil, when, q.category, q.topic, q.text, "(saltada)", "", "", "", seconds(*q.skipped)});
    }
}

Cell percentage(std::optional<double> figure) {
    if (!figure) return std::monostate{};
    return Percentage{*figure / 100};
}

// Each question's figures, those with a warning marked and first, under the class's own figures.
void analysis_sheet(lxw_workbook* book, const Formats& formats, const Report& report) {
    const analisis::FirstSights sights = analisis::first_sights(report.questions);
    const analisis::Analysis analysis = analisis::analyse(sights);
    const analisis::ClassFigures& c = analysis.class_figures;
    // Cell by cell: g++ -O3 takes a braced list of these cells for one read uninitialised.
    std::vector<Cell> figures;
    figures.emplace_back(double(c.pupils));
    figures.emplace_back(double(c.questions));
    for (const std::optional<double>& figure : {c.mean, c.median, c.deviation})
        figures.push_back(percentage(figure));
    Sheet sheet(
        book, "Análisis",
        {"Categoría", "Tema", "Pregunta", "Alumnos", "Facilidad", "Desviación", "Discriminación",
         "Eficiencia", "Respuesta errónea más elegida", "Veces", "Aviso"},
        formats.bold,
        {{"Alumnos", "Preguntas", "Media de aciertos a la primera", "Mediana", "Desviación"}, figures, {}},
        formats.percentage);
    for (const analisis::QuestionFigures* f : analisis::by_concern(analysis)) {
        const analisis::Question& q = sights.questions[f->question];
        const auto wrong = static_cast<std::size_t>(f->most_chosen_wrong);
        const bool any_wrong = f->most_chosen_wrong >= 0;
        const bool marked = f->warning != analisis::Warning::none;
        sheet.row({q.category, q.topic, q.text, double(f->pupils), percentage(f->facility),
                   percentage(f->deviation), percentage(f->discrimination), percentage(f->efficiency),
                   any_wrong ? Cell(q.options[wrong]) : Cell(std::monostate{}),
                   any_wrong ? Cell(double(f->first_choices[wrong])) : Cell(std::monostate{}),
                   std::string(analisis::warning_text(f->warning))},
                  marked ? formats.marked : nullptr, marked ? formats.marked_percentage : formats.percentage);
    }
}

// libxlsxwriter writes to a file: one in a private folder of its own, read back and removed.
class PrivateFolder {
  public:
    PrivateFolder() {
        // mkdtemp replaces the six X in place, so the pattern must be a writable string and holds
        // the real folder name afterwards. The folder is open only to its owner.
        std::string pattern = (std::filesystem::temp_directory_path() / "trivelmandusa-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw StoreError("no se puede crear una carpeta temporal");
        path_ = pattern;
    }
    ~PrivateFolder() {
        // The error_code overload reports a failed removal instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    std::string file(const char* name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace

std::string xlsx_report(const Report& report) {
    const PrivateFolder folder;
    const std::string path = folder.file("informe.xlsx");
    lxw_workbook* book = workbook_new(path.c_str());
    if (book == nullptr) throw StoreError("no se puede preparar el libro XLSX");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    const Formats formats{bold, workbook_add_format(book), workbook_add_format(book),
                          workbook_add_format(book)};
    // "33,3 %": the spreadsheet's own decimal mark, and a non-breaking space before the sign.
    constexpr const char* percentage = "0.0\"\u00A0\"%";
    format_set_num_format(formats.percentage, percentage);
    format_set_num_format(formats.marked_percentage, percentage);
    for (lxw_format* marked : {formats.marked, formats.marked_percentage}) {
        format_set_bg_color(marked, 0xFFE699);
        format_set_pattern(marked, LXW_PATTERN_SOLID);
    }
    topics_sheet(book, bold, report);
    questions_sheet(book, formats, report);
    answers_sheet(book, bold, report);
    analysis_sheet(book, formats, report);
    if (const lxw_error result = workbook_close(book); result != LXW_NO_ERROR)
        throw StoreError(std::string("no se ha podido escribir el libro XLSX: ") + lxw_strerror(result));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace resultados
