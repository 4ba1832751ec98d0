/*
 * Reads a class's topic runs and shown questions from the store and writes the runs as CSV text.
 * The heading and the rows pass through the same cell quoting. The summary of questions is worked
 * out apart from the CSV, from the list of showings alone.
 */
#include "resultados/report.h"

#include <ctime>
#include <iterator>
#include <map>
#include <tuple>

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

Report read_report(Store& store, const ClassSummary& class_info) {
    return {class_info, store.topics(class_info.id), store.questions(class_info.id)};
}

std::vector<QuestionSummary> summarize(const std::vector<ShownQuestion>& questions) {
    std::vector<QuestionSummary> summaries;
    // Showings are one question when category, topic, text and options, in their order, all match.
    // The map holds positions, which stay good when the vector grows and moves its elements.
    std::map<std::tuple<std::string, std::string, std::string, std::vector<std::string>>, std::size_t> row_of;
    for (const ShownQuestion& q : questions) {
        // The size before adding is the position the new summary will take; for a question already
        // met, the stored position is kept. Summaries thus come out in the order of first showing.
        const auto [at, added] =
            row_of.try_emplace({q.category, q.topic, q.text, q.options}, summaries.size());
        if (added)
            summaries.push_back({q.category, q.topic, q.text, q.options, q.right, 0, 0, 0,
                                 std::vector<int>(q.options.size(), 0)});
        // Taken only after the push_back, which may move the elements and leave an earlier
        // reference dangling.
        QuestionSummary& s = summaries[at->second];
        ++s.seen;
        if (q.skipped) ++s.skipped;
        if (!q.answers.empty() && q.answers.front().attempt == 1 && q.answers.front().right) ++s.first_try;
        // Every try adds to its option, so the counts may sum to more than the times seen. An
        // option outside the list is passed over.
        for (const AnswerRecord& a : q.answers)
            if (a.option >= 0 && static_cast<std::size_t>(a.option) < s.chosen.size())
                ++s.chosen[static_cast<std::size_t>(a.option)];
    }
    return summaries;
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
