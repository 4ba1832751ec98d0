#include "gift/fit.h"

#include <algorithm>
#include <optional>
#include <string>

#include "gift/convert.h"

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

// Where a byte of the statement's rows joined came from.
Place place_in(const ParsedQuestion& question, std::size_t at) {
    for (const Text& row : question.statement) {
        if (at < row.size()) return row.places[at];
        at -= row.size();
    }
    return question.start;
}

// The question as the screen shows it, or nothing when a text of it does not fit (it is left out).
std::optional<Question> fitted(const ParsedQuestion& question, Diagnostics& diagnostics) {
    const Rows rows = wrap(question.statement, statement_width, 2);
    if (rows.overflow > 0) {
        std::size_t characters = 0;
        for (const Text& row : question.statement) characters += row.size();
        diagnostics.leave_out(place_in(question, rows.overflow_at), question.name,
                              question.statement.size() > 2
                                  ? "un enunciado de " + count(question.statement.size(), "línea", "líneas") +
                                        ", caben 2 de " + std::to_string(statement_width) + " caracteres"
                                  : "un enunciado de " + count(characters, "carácter", "caracteres") +
                                        ", que no cabe en dos líneas de " + std::to_string(statement_width));
        return std::nullopt;
    }
    for (const Text& option : question.options) {
        if (option.size() > option_width) {
            diagnostics.leave_out(option.places.front(), question.name,
                                  "una respuesta de " + count(option.size(), "carácter", "caracteres") +
                                      ", caben " + std::to_string(option_width));
            return std::nullopt;
        }
    }
    Question q;
    if (!rows.rows.empty()) q.line1 = rows.rows[0];
    if (rows.rows.size() > 1) q.line2 = rows.rows[1];
    for (const Text& option : question.options) q.options.push_back(option.bytes);
    q.right = question.right;
    q.keep_order = question.keep_order;
    return q;
}

// Where each category and topic kept came from, for the places and the names in messages.
struct Source {
    const ParsedCategory* category;
    std::vector<const ParsedTopic*> topics;
};

struct Playable {
    Bank bank;
    std::vector<Source> sources;
};

// The questions that fit, in the topics and categories that still have one.
Playable playable(const ParsedBank& cp437, Diagnostics& diagnostics) {
    Playable result;
    for (const ParsedCategory& category : cp437.categories) {
        Category c{category.name.bytes, {}};
        std::vector<const ParsedTopic*> kept;
        for (const ParsedTopic& topic : category.topics) {
            Topic t{topic.name.bytes, {}};
            for (const ParsedQuestion& question : topic.questions)
                if (auto q = fitted(question, diagnostics)) t.questions.push_back(std::move(*q));
            if (t.questions.empty()) continue;
            c.topics.push_back(std::move(t));
            kept.push_back(&topic);
        }
        if (c.topics.empty()) continue;
        result.bank.categories.push_back(std::move(c));
        result.sources.push_back({&category, std::move(kept)});
    }
    return result;
}

// A cut name ends in neither a space nor a "/", which a category path could not hold.
std::string without_trailing_space(std::string name) {
    while (name.ends_with(' ') || name.ends_with('/')) name.pop_back();
    return name;
}

// A name cut to a length, and told from the others of its menu by a digit in its last place when the cut
// alone would show it as one of them ("Descubrimiento2").
std::string cut(const std::string& name, std::size_t length, const std::vector<std::string>& others) {
    const auto taken = [&](const std::string& candidate) {
        return std::find(others.begin(), others.end(), candidate) != others.end();
    };
    std::string shown = without_trailing_space(name.substr(0, length));
    for (char digit = '2'; taken(shown) && digit <= '9'; ++digit)
        shown = without_trailing_space(name.substr(0, length - 1)) + digit;
    return shown;
}

std::vector<std::string> names_of(const auto& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.name);
    return names;
}

const std::string shorter = "; póngale un nombre más corto en Moodle o en el fichero";

void cut_topic_name(Category& category, std::size_t t, const ParsedTopic& source, Diagnostics& diagnostics) {
    Topic& topic = category.topics[t];
    if (topic.name.size() <= topic_name_width) return;
    topic.name = cut(topic.name, topic_name_width, names_of(category.topics));
    diagnostics.warning(source.name.places[topic_name_width],
                        "el nombre del tema «" + source.written + "» tiene " +
                            count(source.name.size(), "carácter", "caracteres") + " y caben " +
                            std::to_string(topic_name_width) + ": se muestra «" + from_cp437(topic.name) +
                            "»" + shorter);
}

// The longest names lose a character each until the labels ("N.NAME", a space between two) fit the bar.
void cut_category_names(Bank& bank, const std::vector<Source>& sources, Diagnostics& diagnostics) {
    std::vector<std::size_t> lengths;
    std::size_t bar = 0;
    for (const Category& category : bank.categories) {
        lengths.push_back(category.name.size());
        bar += (lengths.size() > 1 ? 1 : 0) + 2 + category.name.size();
    }
    for (; bar > bar_width; --bar) --*std::max_element(lengths.begin(), lengths.end());
    for (std::size_t c = 0; c < bank.categories.size(); ++c) {
        std::string& name = bank.categories[c].name;
        if (lengths[c] == name.size()) continue;
        name = cut(name, lengths[c], names_of(bank.categories));
        diagnostics.warning(sources[c].category->name.places.front(),
                            "las categorías no caben enteras en la barra del menú: «" +
                                sources[c].category->written + "» se muestra «" + from_cp437(name) + "»" +
                                shorter);
    }
}

}  // namespace

Bank fit(const ParsedBank& cp437, Diagnostics& diagnostics) {
    Playable played = playable(cp437, diagnostics);
    Bank& bank = played.bank;
    const std::vector<Source>& sources = played.sources;
    if (bank.categories.size() > max_categories) {
        const std::size_t extra = bank.categories.size() - max_categories;
        diagnostics.error(sources[max_categories].category->name.places.front(),
                          "hay " + count(bank.categories.size(), "categoría", "categorías") + " y caben " +
                              std::to_string(max_categories) + ": " +
                              left_over(extra, "categoría", "categorías") +
                              (extra == 1 ? "; junte sus temas en las demás o póngala en otro fichero"
                                          : "; junte sus temas en las demás o póngalas en otro fichero"));
        return std::move(played.bank);
    }
    for (std::size_t c = 0; c < bank.categories.size(); ++c) {
        Category& category = bank.categories[c];
        if (category.topics.size() > max_topics) {
            const std::size_t extra = category.topics.size() - max_topics;
            diagnostics.error(sources[c].topics[max_topics]->name.places.front(),
                              "la categoría «" + sources[c].category->written + "» tiene " +
                                  count(category.topics.size(), "tema", "temas") + " y caben " +
                                  std::to_string(max_topics) + ": " + left_over(extra, "tema", "temas") +
                                  (extra == 1 ? "; páselo a otra categoría" : "; páselos a otra categoría"));
        }
        for (std::size_t t = 0; t < category.topics.size(); ++t)
            cut_topic_name(category, t, *sources[c].topics[t], diagnostics);
    }
    cut_category_names(bank, sources, diagnostics);
    return std::move(played.bank);
}

}  // namespace gift
