#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <variant>

#include "resultados/report.h"

namespace resultados {
namespace {

using Cell = std::variant<std::string, double>;

// Characters, not bytes, for a column's width.
double width_of(const Cell& cell) {
    if (const auto* number = std::get_if<double>(&cell))
        return static_cast<double>(std::to_string(*number).size());
    double n = 0;
    for (const char c : std::get<std::string>(cell)) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A sheet that is written a row at a time under a frozen header, its columns as wide as what they hold.
class Sheet {
  public:
    Sheet(lxw_workbook* book, const char* name, const std::vector<std::string>& header, lxw_format* bold)
        : sheet_(workbook_add_worksheet(book, name)) {
        std::vector<Cell> cells(header.begin(), header.end());
        row(cells, bold);
        worksheet_freeze_panes(sheet_, 1, 0);
    }
    // Text is always written as text: a cell never becomes a formula, whatever a pupil typed.
    void row(const std::vector<Cell>& cells, lxw_format* format = nullptr) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const auto column = static_cast<lxw_col_t>(c);
            if (const auto* number = std::get_if<double>(&cells[c]))
                worksheet_write_number(sheet_, row_, column, *number, format);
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
    lxw_row_t row_ = 0;
    std::vector<double> widths_;
};

double seconds(std::int64_t millis) { return static_cast<double>(millis) / 1000.0; }

void topics_sheet(lxw_workbook* book, lxw_format* bold, const Report& report) {
    Sheet sheet(book, "Temas", {std::begin(topic_columns), std::end(topic_columns)}, bold);
    for (const TopicRow& t : report.topics)
        sheet.row({t.pupil, local_time(t.ended), t.category, t.topic, double(t.questions),
                   double(t.first_try), double(t.errors), double(t.skips), seconds(t.ended - t.started)});
}

constexpr std::size_t most_options = 5;

// One row per question, its options in the bank's order.
void questions_sheet(lxw_workbook* book, lxw_format* bold, const Report& report) {
    std::vector<std::string> header = {
        "Categoría", "Tema", "Pregunta", "Vistas", "% de aciertos a la primera", "Saltos", "Opción correcta"};
    for (std::size_t i = 1; i <= most_options; ++i) {
        header.push_back("Opción " + std::to_string(i));
        header.push_back("Veces elegida " + std::to_string(i));
    }
    Sheet sheet(book, "Preguntas", header, bold);
    for (const QuestionSummary& q : summarize(report.questions, report.option_order)) {
        const auto right = static_cast<std::size_t>(q.right);
        std::vector<Cell> cells = {q.category,
                                   q.topic,
                                   q.text,
                                   double(q.seen),
                                   100.0 * q.first_try / q.seen,
                                   double(q.skipped),
                                   right < q.options.size() ? q.options[right] : ""};
        for (std::size_t i = 0; i < q.options.size() && i < most_options; ++i) {
            cells.emplace_back(q.options[i]);
            cells.emplace_back(double(q.chosen[i]));
        }
        sheet.row(cells);
    }
}

// Every answer as the pupil gave it, with the place on their screen of the option chosen.
void answers_sheet(lxw_workbook* book, lxw_format* bold, const Report& report) {
    Sheet sheet(book, "Respuestas",
                {"Alumno", "Fecha", "Categoría", "Tema", "Pregunta", "Respuesta", "Posición en pantalla",
                 "Acertada", "Intento", "Segundos"},
                bold);
    for (const ShownQuestion& q : report.questions) {
        const std::string when = local_time(q.shown);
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

// libxlsxwriter writes to a file: one in a private folder of its own, read back and removed.
class PrivateFolder {
  public:
    PrivateFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "trivelmandusa-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw StoreError("no se puede crear una carpeta temporal");
        path_ = pattern;
    }
    ~PrivateFolder() {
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
    topics_sheet(book, bold, report);
    questions_sheet(book, bold, report);
    answers_sheet(book, bold, report);
    if (const lxw_error result = workbook_close(book); result != LXW_NO_ERROR)
        throw StoreError(std::string("no se pudo escribir el libro XLSX: ") + lxw_strerror(result));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace resultados
