/*
 * Turns a stream of pupils' events into running counts and a log of questions shown, and renders
 * both as one JSON text on request. An event counts only once joined() has created its pupil; a
 * shown question is appended to shown_, and the pupil keeps its index there so that later answers
 * and skips find it. What earlier() stores stays out of the JSON until its pupil joins. Rendering
 * changes nothing: it merges this server's data with the snapshot passed in, leaving out of the
 * snapshot the pupils already held here. Nothing here locks, so the owner must serialise calls
 * from different threads.
 */
#include "aula/class_view.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <set>
#include <utility>

#include "analisis/analysis.h"
#include "aula/json.h"
#include "aula/pupil_names.h"

namespace aula {

using namespace resultados;

ClassView::ClassView(OptionOrder order) : order_(std::move(order)) {}

// Rows are merged by name, the last one winning, while the question list is replaced whole.
void ClassView::earlier(std::vector<PupilRow> pupils, std::vector<ShownQuestion> questions) {
    for (PupilRow& row : pupils) earlier_pupils_.insert_or_assign(row.name, std::move(row));
    earlier_questions_ = std::move(questions);
}

// For a pupil already present only the connected flag changes, so a repeated call neither resets
// the counts nor lists the pupil twice. The first time, a stored row supplies the starting counts
// and is then erased, so it can be taken over only once.
void ClassView::joined(const std::string& pupil) {
    const auto [at, added] = pupils_.try_emplace(pupil);
    at->second.connected = true;
    if (!added) return;
    arrival_.push_back(pupil);
    const auto before = earlier_pupils_.find(pupil);
    if (before == earlier_pupils_.end()) return;
    const PupilRow& row = before->second;
    Pupil& p = at->second;
    p.topics_done = row.topics_done;
    p.first_try = row.first_try;
    p.errors = row.errors;
    p.skips = row.skips;
    earlier_pupils_.erase(before);
    // Its questions are this server's to count from now on.
    const auto theirs = std::stable_partition(earlier_questions_.begin(), earlier_questions_.end(),
                                              [&](const ShownQuestion& q) { return q.pupil != pupil; });
    // Appending leaves the indexes other pupils hold in on_screen valid. This pupil's own
    // on_screen stays none, so an answer arriving before its next shown question raises the counts
    // but is attached to no question.
    std::move(theirs, earlier_questions_.end(), std::back_inserter(shown_));
    earlier_questions_.erase(theirs, earlier_questions_.end());
}

void ClassView::connected(const std::string& pupil, bool connected) {
    if (const auto found = pupils_.find(pupil); found != pupils_.end()) found->second.connected = connected;
}

// The entry stays in pupils_ with its counts, so the pupil is still listed, and the flag makes
// record() drop its later events.
void ClassView::expelled(const std::string& pupil) {
    if (const auto found = pupils_.find(pupil); found != pupils_.end()) {
        found->second.expelled = true;
        found->second.connected = false;
        found->second.on_screen = none;
    }
}

void ClassView::record(const std::string& pupil, const Event& event) {
    const auto found = pupils_.find(pupil);
    // What a quiz sends as it closes after an expulsion is not the class's any more.
    if (found == pupils_.end() || found->second.expelled) return;
    Pupil& p = found->second;
    if (const auto* q = std::get_if<QuestionShown>(&event.what)) {
        // The size before the push is the index of the new element. An index survives the vector's
        // reallocation as it grows, where a pointer would not.
        p.on_screen = shown_.size();
        shown_.push_back({pupil, q->category, q->topic, q->text, q->options, q->right, event.at, {}, {}});
    } else if (const auto* a = std::get_if<Answered>(&event.what)) {
        // Each wrong attempt counts, not each question failed: wrong, wrong, then right on attempt
        // 3 adds 2 to errors and nothing to first_try.
        if (!a->right) ++p.errors;
        if (a->right && a->attempt == 1) ++p.first_try;
        if (p.on_screen != none)
            shown_[p.on_screen].answers.push_back({a->option, a->right, a->attempt, a->millis});
    } else if (const auto* s = std::get_if<Skipped>(&event.what)) {
        ++p.skips;
        if (p.on_screen != none) shown_[p.on_screen].skipped = s->millis;
    } else if (std::holds_alternative<TopicDone>(event.what)) {
        // Answers and skips leave on_screen alone, so the page goes on showing that question until
        // another replaces it or the topic ends here.
        ++p.topics_done;
        p.on_screen = none;
    }
}

void ClassView::append_row(std::string& out, const Row& row) {
    out += "{\"nombre\":";
    append_json(out, row.name);
    out += ",\"conectado\":" + std::string(row.connected ? "true" : "false");
    out += ",\"expulsado\":" + std::string(row.expelled ? "true" : "false");
    out += ",\"categoria\":";
    append_json(out, row.category);
    out += ",\"tema\":";
    append_json(out, row.topic);
    out += ",\"pregunta\":";
    append_json(out, row.question);
    out += ",\"temas\":" + std::to_string(row.topics_done) + ",\"primera\":" + std::to_string(row.first_try) +
           ",\"errores\":" + std::to_string(row.errors) + ",\"saltos\":" + std::to_string(row.skips) + "}";
}

void ClassView::append_pupils(std::string& out, const ClassSnapshot& others) const {
    // Row holds references, so the empty text needs an object that outlives the expression; being
    // a const string lvalue, it also lets the conditionals below yield references instead of
    // temporary copies.
    static const std::string nothing;
    // A name may be expelled on another server of the class, and shown so on this one.
    const std::set<std::string> barred(others.barred.begin(), others.barred.end());
    // The barred set holds folded names, so a name must be folded before it is looked up.
    const auto expelled = [&](const std::string& name) { return barred.contains(folded_name(name)); };
    bool first = true;
    for (const std::string& name : arrival_) {
        const Pupil& p = pupils_.at(name);
        const ShownQuestion* q = p.on_screen != none ? &shown_[p.on_screen] : nullptr;
        out += std::exchange(first, false) ? "" : ",";
        append_row(out, {name, p.connected && !expelled(name), p.expelled || expelled(name),
                         q ? q->category : nothing, q ? q->topic : nothing, q ? q->text : nothing,
                         p.topics_done, p.first_try, p.errors, p.skips});
    }
    for (const PupilRow& p : others.pupils) {
        // A pupil who has joined here is already listed with live counts; the snapshot's row would
        // show it twice.
        if (pupils_.contains(p.name)) continue;
        const bool connected = std::any_of(others.seats.begin(), others.seats.end(), [&](const NameLease& s) {
            return s.pupil == p.name && s.connected;
        });
        out += std::exchange(first, false) ? "" : ",";
        append_row(out, {p.name, connected, expelled(p.name), p.category, p.topic, p.question, p.topics_done,
                         p.first_try, p.errors, p.skips});
    }
}

namespace {

// A figure as the page reads it: rounded to a tenth, null when it cannot be worked out.
std::string figure(std::optional<double> value) {
    // to_chars writes a point for decimals whatever the locale, as JSON needs: 66.666 gives 66.7.
    // A value too long for the buffer becomes null.
    if (!value) return "null";
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, *value, std::chars_format::fixed, 1);
    return error == std::errc{} ? std::string(text, end) : "null";
}

// Each question's analysis found by its identity, for the summary of the same question.
class Analysed {
  public:
    // sights_ must stay declared before analysis_, which is built from it. index_ points into
    // analysis_, so a copy of this object would still point into the original. If two questions
    // share an identity, the first keeps the entry.
    explicit Analysed(const std::vector<ShownQuestion>& all)
        : sights_(analisis::first_sights(all)), analysis_(analisis::analyse(sights_)) {
        for (const analisis::QuestionFigures& f : analysis_.questions) {
            const analisis::Question& q = sights_.questions[f.question];
            index_.try_emplace(identity_of(q), &f);
        }
    }
    const analisis::ClassFigures& class_figures() const { return analysis_.class_figures; }

    // The question's figures, as fields of its row.
    void append(std::string& out, const QuestionSummary& q) const {
        // A question with no analysis gets none of these fields, not even as null.
        const auto found = index_.find(identity_of(q));
        if (found == index_.end()) return;
        const analisis::QuestionFigures& f = *found->second;
        // most_chosen_wrong indexes the options in the order the analysis holds them, which need
        // not be the order of q.options, so the option's text is sent rather than its index. When
        // it is negative, erronea is null and erronea_veces is left out.
        const std::vector<std::string>& own = sights_.questions[f.question].options;
        out += ",\"facilidad\":" + figure(f.facility) + ",\"discriminacion\":" + figure(f.discrimination) +
               ",\"erronea\":";
        if (f.most_chosen_wrong < 0) {
            out += "null";
        } else {
            append_json(out, own[static_cast<std::size_t>(f.most_chosen_wrong)]);
            out += ",\"erronea_veces\":" +
                   std::to_string(f.first_choices[static_cast<std::size_t>(f.most_chosen_wrong)]);
        }
        out += ",\"aviso\":";
        append_json(out, analisis::warning_text(f.warning));
        out += ",\"nivel_aviso\":" + std::to_string(static_cast<int>(f.warning));
    }

  private:
    analisis::FirstSights sights_;
    analisis::Analysis analysis_;
    std::map<QuestionIdentity, const analisis::QuestionFigures*> index_;
};

}  // namespace

// This server's questions and what the pupils on the other servers did with them, in the order the class
// first saw them.
std::vector<ShownQuestion> ClassView::class_questions(const ClassSnapshot& others) const {
    std::vector<ShownQuestion> all = shown_;
    for (const ShownQuestion& q : others.questions)
        if (!pupils_.contains(q.pupil)) all.push_back(q);  // this server counts its own pupils live
    // Being stable, the sort keeps this server's questions ahead of the others' when the times are
    // equal.
    std::stable_sort(all.begin(), all.end(),
                     [](const ShownQuestion& a, const ShownQuestion& b) { return a.shown < b.shown; });
    return all;
}

// One row per question, with its analysis; then the class's figures.
void ClassView::append_questions(std::string& out, const ClassSnapshot& others) const {
    const std::vector<ShownQuestion> all = class_questions(others);
    // The analysis runs once over the whole list, and each summary then looks up its figures by
    // identity.
    const Analysed analysed(all);
    for (bool first = true; const QuestionSummary& q : summarize(all, order_)) {
        out += std::exchange(first, false) ? "{" : ",{";
        out += "\"categoria\":";
        append_json(out, q.category);
        out += ",\"tema\":";
        append_json(out, q.topic);
        out += ",\"texto\":";
        append_json(out, q.text);
        out += ",\"opciones\":[";
        for (std::size_t i = 0; i < q.options.size(); ++i) {
            if (i > 0) out += ',';
            append_json(out, q.options[i]);
        }
        out += "],\"correcta\":" + std::to_string(q.right) + ",\"vistas\":" + std::to_string(q.seen) +
               ",\"primera\":" + std::to_string(q.first_try) + ",\"saltos\":" + std::to_string(q.skipped) +
               ",\"elegidas\":[";
        for (std::size_t i = 0; i < q.chosen.size(); ++i)
            out += (i > 0 ? "," : "") + std::to_string(q.chosen[i]);
        out += "]";
        analysed.append(out, q);
        out += "}";
    }
    const analisis::ClassFigures& c = analysed.class_figures();
    // Closes the array that json() opened and adds the class's figures as a sibling field, leaving
    // the outer object open.
    out += "],\"analisis\":{\"alumnos\":" + std::to_string(c.pupils) +
           ",\"preguntas\":" + std::to_string(c.questions) + ",\"media\":" + figure(c.mean) +
           ",\"mediana\":" + figure(c.median) + ",\"desviacion\":" + figure(c.deviation) + "}";
}

// The pieces share one string and depend on their order: append_pupils() writes only the elements
// of its array, whereas append_questions() also closes its own, so just the outer brace remains to
// be written after it.
std::string ClassView::json(const std::string& class_name, bool recording, const std::string& store_problem,
                            const ClassSnapshot& others, const std::string& store_notice) const {
    std::string out = "{\"clase\":";
    append_json(out, class_name);
    out += ",\"grabando\":";
    out += recording ? "true" : "false";
    out += ",\"problema\":";
    append_json(out, store_problem);
    out += ",\"aviso\":";
    append_json(out, store_notice);
    out += ",\"alumnos\":[";
    append_pupils(out, others);
    out += "],\"preguntas\":[";
    append_questions(out, others);
    out += "}";
    return out;
}

}  // namespace aula
