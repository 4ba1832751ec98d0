#include "aula/class_view.h"

#include <algorithm>
#include <set>
#include <utility>

#include "aula/json.h"
#include "aula/pupil_names.h"

namespace aula {

using namespace resultados;

void ClassView::joined(const std::string& pupil) {
    if (pupils_.try_emplace(pupil).second) arrival_.push_back(pupil);
    pupils_[pupil].connected = true;
}

void ClassView::connected(const std::string& pupil, bool connected) {
    if (const auto found = pupils_.find(pupil); found != pupils_.end()) found->second.connected = connected;
}

void ClassView::expelled(const std::string& pupil) {
    if (const auto found = pupils_.find(pupil); found != pupils_.end()) {
        found->second.expelled = true;
        found->second.connected = false;
        found->second.on_screen = nullptr;
    }
}

void ClassView::record(const std::string& pupil, const Event& event) {
    const auto found = pupils_.find(pupil);
    if (found == pupils_.end()) return;
    Pupil& p = found->second;
    if (const auto* q = std::get_if<QuestionShown>(&event.what)) {
        const auto [at, added] = questions_.try_emplace({q->category, q->topic, q->text});
        Question& question = at->second;
        if (added) {
            question.shown = *q;
            question.chosen.assign(q->options.size(), 0);
            question.order = questions_.size();
        }
        ++question.seen;
        p.on_screen = &question;
    } else if (const auto* a = std::get_if<Answered>(&event.what)) {
        if (!a->right) ++p.errors;
        if (a->right && a->attempt == 1) ++p.first_try;
        if (p.on_screen == nullptr) return;
        if (static_cast<std::size_t>(a->option) < p.on_screen->chosen.size())
            ++p.on_screen->chosen[a->option];
        if (a->right && a->attempt == 1) ++p.on_screen->first_try;
    } else if (std::holds_alternative<Skipped>(event.what)) {
        ++p.skips;
    } else if (std::holds_alternative<TopicDone>(event.what)) {
        ++p.topics_done;
        p.on_screen = nullptr;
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

ClassView::Questions ClassView::with_others(const ClassSnapshot& others) const {
    Questions all = questions_;
    for (const resultados::ShownQuestion& shown : others.questions) {
        if (pupils_.contains(shown.pupil)) continue;  // this server counts its own pupils live
        auto [at, added] = all.try_emplace({shown.category, shown.topic, shown.text});
        Question& question = at->second;
        if (added) {
            question.shown = {shown.category, shown.topic, shown.text, shown.options, shown.right};
            question.chosen.assign(shown.options.size(), 0);
            question.order =
                questions_.size() + all.size();  // after this server's own, as the store lists them
        }
        ++question.seen;
        for (const resultados::AnswerRecord& answer : shown.answers) {
            if (static_cast<std::size_t>(answer.option) < question.chosen.size())
                ++question.chosen[answer.option];
            if (answer.right && answer.attempt == 1) ++question.first_try;
        }
    }
    return all;
}

std::string ClassView::json(const std::string& class_name, bool recording, const std::string& store_problem,
                            const ClassSnapshot& others) const {
    std::string out = "{\"clase\":";
    append_json(out, class_name);
    out += ",\"grabando\":";
    out += recording ? "true" : "false";
    out += ",\"problema\":";
    append_json(out, store_problem);
    out += ",\"alumnos\":[";
    static const std::string none;
    // A name may be expelled on another server of the class, and shown so on this one.
    const std::set<std::string> barred(others.barred.begin(), others.barred.end());
    const auto expelled = [&](const std::string& name) { return barred.contains(folded_name(name)); };
    bool first = true;
    for (const std::string& name : arrival_) {
        const Pupil& p = pupils_.at(name);
        out += std::exchange(first, false) ? "" : ",";
        append_row(
            out,
            {name, p.connected && !expelled(name), p.expelled || expelled(name),
             p.on_screen ? p.on_screen->shown.category : none, p.on_screen ? p.on_screen->shown.topic : none,
             p.on_screen ? p.on_screen->shown.text : none, p.topics_done, p.first_try, p.errors, p.skips});
    }
    for (const PupilRow& p : others.pupils) {
        if (pupils_.contains(p.name)) continue;
        const bool connected = std::any_of(others.seats.begin(), others.seats.end(),
                                           [&](const Seat& s) { return s.pupil == p.name && s.connected; });
        out += std::exchange(first, false) ? "" : ",";
        append_row(out, {p.name, connected, expelled(p.name), p.category, p.topic, p.question, p.topics_done,
                         p.first_try, p.errors, p.skips});
    }
    out += "],\"preguntas\":[";
    const Questions questions = with_others(others);
    std::vector<const Question*> ordered;
    for (const auto& [key, question] : questions) ordered.push_back(&question);
    std::sort(ordered.begin(), ordered.end(),
              [](const Question* a, const Question* b) { return a->order < b->order; });
    for (bool first = true; const Question* q : ordered) {
        out += first ? "{" : ",{";
        first = false;
        out += "\"categoria\":";
        append_json(out, q->shown.category);
        out += ",\"tema\":";
        append_json(out, q->shown.topic);
        out += ",\"texto\":";
        append_json(out, q->shown.text);
        out += ",\"opciones\":[";
        for (std::size_t i = 0; i < q->shown.options.size(); ++i) {
            if (i > 0) out += ',';
            append_json(out, q->shown.options[i]);
        }
        out += "],\"correcta\":" + std::to_string(q->shown.right) + ",\"vistas\":" + std::to_string(q->seen) +
               ",\"primera\":" + std::to_string(q->first_try) + ",\"elegidas\":[";
        for (std::size_t i = 0; i < q->chosen.size(); ++i)
            out += (i > 0 ? "," : "") + std::to_string(q->chosen[i]);
        out += "]}";
    }
    out += "]}";
    return out;
}

}  // namespace aula
