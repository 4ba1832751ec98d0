#include "gift/fit.h"

#include <string>

namespace gift {
namespace {

std::string count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "sobra 1" or "sobran N".
std::string left_over(std::size_t n, const char* one, const char* many) {
    return std::string(n == 1 ? "sobra " : "sobran ") + count(n, one, many);
}

struct Rows {
    std::vector<std::string> rows;
    std::size_t overflow_at = 0;  // index into the statement's bytes joined without their breaks
    std::size_t overflow = 0;     // characters from there to the end
};

// Greedy wrap at spaces into rows of at most width; a word wider than a row ends the wrap where it starts.
Rows wrap(const std::vector<Text>& paragraphs, std::size_t width, std::size_t max_rows) {
    Rows result;
    std::size_t offset = 0;  // of the paragraph in the joined bytes
    std::size_t total = 0;
    for (const Text& paragraph : paragraphs) total += paragraph.size();
    for (const Text& paragraph : paragraphs) {
        const std::string& text = paragraph.bytes;
        std::size_t start = 0;
        do {
            std::size_t end = text.size();
            std::size_t next = end;
            if (end - start > width) {
                end = text.rfind(' ', start + width);
                if (end == std::string::npos || end < start) end = start;
                next = end + 1;
            }
            if (result.rows.size() == max_rows || (end == start && start < text.size())) {
                result.overflow_at = offset + start;
                result.overflow = total - result.overflow_at;
                return result;
            }
            result.rows.push_back(text.substr(start, end - start));
            start = next;
        } while (start < text.size());
        offset += text.size();
    }
    return result;
}

const Place& place_in(const std::vector<Text>& paragraphs, std::size_t index) {
    for (const Text& paragraph : paragraphs) {
        if (index < paragraph.size()) return paragraph.places[index];
        index -= paragraph.size();
    }
    for (auto it = paragraphs.rbegin(); it != paragraphs.rend(); ++it)
        if (!it->empty()) return it->places.back();
    static const Place start;
    return start;
}

}  // namespace

Bank fit(const ParsedBank& cp437, Diagnostics& diagnostics) {
    Bank bank;
    const auto& categories = cp437.categories;
    if (categories.size() > max_categories) {
        const std::size_t extra = categories.size() - max_categories;
        diagnostics.error(categories[max_categories].name.places.front(),
                          "hay " + count(categories.size(), "categoría", "categorías") + " y caben " +
                              std::to_string(max_categories) + ": " +
                              left_over(extra, "categoría", "categorías") +
                              (extra == 1 ? "; junte sus temas en las demás o póngala en otro fichero"
                                          : "; junte sus temas en las demás o póngalas en otro fichero"));
    }
    std::size_t bar = 0;
    for (std::size_t c = 0; c < categories.size() && c < max_categories; ++c) {
        // "N.NAME" with one space before every label but the first.
        bar += (c > 0 ? 1 : 0) + 2 + categories[c].name.size();
    }
    if (bar > bar_width) {
        diagnostics.error(
            categories.front().name.places.front(),
            "los nombres de las categorías («1.NOMBRE», separados por un espacio) no caben en la "
            "barra de " +
                std::to_string(bar_width) +
                " columnas: " + left_over(bar - bar_width, "carácter", "caracteres") + "; acorte alguno");
    }
    for (const ParsedCategory& category : categories) {
        Category& c = bank.categories.emplace_back();
        c.name = category.name.bytes;
        if (category.topics.size() > max_topics) {
            const std::size_t extra = category.topics.size() - max_topics;
            diagnostics.error(category.topics[max_topics].name.places.front(),
                              "la categoría «" + category.written + "» tiene " +
                                  count(category.topics.size(), "tema", "temas") + " y caben " +
                                  std::to_string(max_topics) + ": " + left_over(extra, "tema", "temas") +
                                  (extra == 1 ? "; páselo a otra categoría" : "; páselos a otra categoría"));
        }
        for (const ParsedTopic& topic : category.topics) {
            Topic& t = c.topics.emplace_back();
            t.name = topic.name.bytes;
            if (topic.name.size() > topic_name_width) {
                diagnostics.error(
                    topic.name.places[topic_name_width],
                    "el nombre del tema «" + topic.written + "» tiene " +
                        count(topic.name.size(), "carácter", "caracteres") + " y caben " +
                        std::to_string(topic_name_width) + ": " +
                        left_over(topic.name.size() - topic_name_width, "carácter", "caracteres") +
                        "; acórtelo");
            }
            for (const ParsedQuestion& question : topic.questions) {
                Question& q = t.questions.emplace_back();
                const Rows rows = wrap(question.statement, statement_width, 2);
                if (rows.overflow > 0) {
                    diagnostics.error(
                        place_in(question.statement, rows.overflow_at),
                        "el enunciado no cabe en dos líneas de " + std::to_string(statement_width) +
                            " caracteres: " + left_over(rows.overflow, "carácter", "caracteres") +
                            " desde aquí; acórtelo o cambie dónde parte la línea el «\\n»");
                }
                if (!rows.rows.empty()) q.line1 = rows.rows[0];
                if (rows.rows.size() > 1) q.line2 = rows.rows[1];
                for (const Text& option : question.options) {
                    if (option.size() > option_width) {
                        diagnostics.error(
                            option.places[option_width],
                            "la respuesta tiene " + count(option.size(), "carácter", "caracteres") +
                                " y caben " + std::to_string(option_width) + ": " +
                                left_over(option.size() - option_width, "carácter", "caracteres") +
                                " desde aquí; acórtela");
                    }
                    q.options.push_back(option.bytes);
                }
                q.right = question.right;
            }
        }
    }
    return bank;
}

}  // namespace gift
