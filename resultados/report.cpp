#include "resultados/report.h"

#include <ctime>
#include <iterator>
#include <utility>

namespace resultados {
namespace {

// A cell as a spreadsheet reads it back: quoted when it holds the separator, a quote or a line break, and
// with an apostrophe in front when it would start a formula (a pupil may type any name).
std::string csv_cell(const std::string& text) {
    std::string cell = text;
    if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' ||
                          cell[0] == '\t' || cell[0] == '\r'))
        cell.insert(0, 1, '\'');
    // The apostrophe is already in place here, so the quotes go around it: =1;2 becomes "'=1;2".
    if (cell.find_first_of(";\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (const char c : cell) {
        // A quote inside a quoted cell is doubled: a"b is written "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void csv_row(std::string& out, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += ';';
        out += csv_cell(cells[i]);
    }
    out += "\r\n";
}

}  // namespace

Report read_report(Store& store, const ClassSummary& class_info, OptionOrder option_order) {
    return {class_info, store.topics(class_info.id), store.questions(class_info.id),
            store.pupils(class_info.id), std::move(option_order)};
}

std::string local_time(UnixMillis moment) {
    const std::time_t seconds = static_cast<std::time_t>(moment / 1000);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M", &parts);
    return text;
}

std::string decimal_seconds(std::int64_t millis) {
    // Adding 50 rounds to the nearest tenth: 12449 ms gives 124 and "12,4", 12450 ms gives 125 and
    // "12,5".
    const std::int64_t tenths = (millis + 50) / 100;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

std::string csv_report(const Report& report) {
    std::string out = "\xEF\xBB\xBF";
    csv_row(out, {std::begin(topic_columns), std::end(topic_columns)});
    // The cells follow the order of topic_columns; a column added there needs its cell here at the
    // same place.
    for (const TopicRow& t : report.topics)
        csv_row(out, {t.pupil, local_time(t.ended), t.category, t.topic, std::to_string(t.questions),
                      std::to_string(t.first_try), std::to_string(t.errors), std::to_string(t.skips),
                      decimal_seconds(t.ended - t.started)});
    return out;
}

}  // namespace resultados
