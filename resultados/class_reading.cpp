#include "resultados/class_reading.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace resultados {

ClassSnapshot ClassReading::read(Store& store, const std::string& class_name) {
    ClassSnapshot snapshot;
    const std::optional<ClassSummary> found = store.class_by_name(class_name);
    // A class deleted and begun again is another class.
    if (!found || found->id != class_id_ || readings_ % readings_between_whole_ones == 0) {
        *this = ClassReading(overlap_);
        if (found) class_id_ = found->id;
    }
    if (found) {
        const std::optional<UnixMillis> since =
            last_read_ ? std::optional(*last_read_ - overlap_.count()) : std::nullopt;
        merge(store.class_changes(found->id, since));
        snapshot.pupils = pupil_rows();
        snapshot.questions = question_rows();
    }
    ++readings_;
    snapshot.seats = store.seats(class_name);
    snapshot.barred = store.barred_names(class_name);
    return snapshot;
}

// A row read again (its overlap, or a skip written to it) takes the place of the one kept.
void ClassReading::merge(ClassChanges changes) {
    last_read_ = changes.read_at;
    pupils_ = std::move(changes.pupils);
    for (ClassChanges::Shown& s : changes.shown) {
        const auto [at, added] = question_at_.try_emplace(s.id, questions_.size());
        if (added) {
            questions_.push_back(std::move(s.question));
            shown_to_.push_back(s.pupil);
            question_ids_.push_back(s.id);
            continue;
        }
        ShownQuestion& kept = questions_[at->second];
        s.question.answers = std::move(kept.answers);
        kept = std::move(s.question);
    }
    // An answer whose question is not kept (its pupil deleted meanwhile) is passed over.
    for (const ClassChanges::Answer& a : changes.answers) {
        const auto at = question_at_.find(a.shown);
        if (at == question_at_.end()) continue;
        std::vector<AnswerRecord>& answers = questions_[at->second].answers;
        const auto place =
            std::lower_bound(answers.begin(), answers.end(), a.answer.attempt,
                             [](const AnswerRecord& r, int attempt) { return r.attempt < attempt; });
        if (place != answers.end() && place->attempt == a.answer.attempt)
            *place = a.answer;
        else
            answers.insert(place, a.answer);
    }
    for (const ClassChanges::Topic& t : changes.topics) topics_[{t.source, t.number}] = t.pupil;
}

std::vector<PupilRow> ClassReading::pupil_rows() const {
    std::vector<PupilRow> rows;
    std::unordered_map<std::int64_t, std::size_t> row_of;
    for (const ClassChanges::Pupil& p : pupils_) {
        row_of[p.id] = rows.size();
        rows.emplace_back().name = p.name;
    }
    const auto row = [&](std::int64_t pupil) -> PupilRow* {
        const auto at = row_of.find(pupil);
        return at == row_of.end() ? nullptr : &rows[at->second];
    };
    for (const auto& [key, pupil] : topics_)
        if (PupilRow* r = row(pupil)) ++r->topics_done;
    std::unordered_map<std::int64_t, std::size_t> last_of;  // each pupil's question of the highest id
    for (std::size_t i = 0; i < questions_.size(); ++i) {
        PupilRow* r = row(shown_to_[i]);
        if (r == nullptr) continue;
        const ShownQuestion& q = questions_[i];
        for (const AnswerRecord& answer : q.answers) {
            if (answer.attempt == 1 && answer.right) ++r->first_try;
            if (!answer.right) ++r->errors;
        }
        if (q.skipped) ++r->skips;
        const auto [last, first] = last_of.try_emplace(shown_to_[i], i);
        if (!first && question_ids_[i] > question_ids_[last->second]) last->second = i;
    }
    for (const auto& [pupil, at] : last_of) {
        PupilRow& r = *row(pupil);
        const ShownQuestion& q = questions_[at];
        r.category = q.category;
        r.topic = q.topic;
        r.question = q.text;
        r.last_seen = q.shown;
    }
    return rows;
}

// In the order they were shown, as the store reads them, and in the order they were written at one moment.
std::vector<ShownQuestion> ClassReading::question_rows() const {
    // A pupil deleted since their questions were read is not in the class any more, nor are their questions.
    std::unordered_set<std::int64_t> in_class;
    for (const ClassChanges::Pupil& p : pupils_) in_class.insert(p.id);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < questions_.size(); ++i)
        if (in_class.contains(shown_to_[i])) order.push_back(i);
    const auto earlier = [&](std::size_t a, std::size_t b) {
        return std::pair(questions_[a].shown, question_ids_[a]) <
               std::pair(questions_[b].shown, question_ids_[b]);
    };
    if (!std::is_sorted(order.begin(), order.end(), earlier)) std::sort(order.begin(), order.end(), earlier);
    std::vector<ShownQuestion> questions;
    questions.reserve(order.size());
    for (const std::size_t i : order) questions.push_back(questions_[i]);
    return questions;
}

}  // namespace resultados
