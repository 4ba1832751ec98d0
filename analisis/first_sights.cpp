#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "analisis/analysis.h"

namespace analisis {
namespace {

using resultados::ShownQuestion;

// Where each option shown is among the question's, or nothing when the two are not the same question: the
// same texts and the same options' texts, in any order.
using Places = std::vector<int>;
bool same_question(const Question& q, const ShownQuestion& shown, Places& places) {
    if (q.category != shown.category || q.topic != shown.topic || q.options.size() != shown.options.size() ||
        q.options.size() > 32)
        return false;
    places.clear();
    std::uint32_t taken = 0;
    for (const std::string& option : shown.options) {
        std::size_t at = 0;
        while (at < q.options.size() && ((taken >> at & 1) != 0 || q.options[at] != option)) ++at;
        if (at == q.options.size()) return false;
        taken |= 1u << at;
        places.push_back(static_cast<int>(at));
    }
    return true;
}

// The questions found so far, by their statement. The views are into the questions shown, which outlive it.
class QuestionIndex {
  public:
    explicit QuestionIndex(std::vector<Question>& questions) : questions_(questions) {}
    // The question's index, and in `places` where its options shown are among the question's.
    std::size_t of(const ShownQuestion& shown, Places& places) {
        std::vector<std::size_t>& same_text = by_text_[shown.text];
        for (const std::size_t q : same_text)
            if (same_question(questions_[q], shown, places)) return q;
        same_text.push_back(questions_.size());
        questions_.push_back({shown.category, shown.topic, shown.text, shown.options, shown.right});
        places.resize(shown.options.size());
        std::iota(places.begin(), places.end(), 0);
        return questions_.size() - 1;
    }

  private:
    std::vector<Question>& questions_;
    std::unordered_map<std::string_view, std::vector<std::size_t>> by_text_;
};

// The order the sights happened in: the stores give them so as a rule.
std::vector<std::size_t> in_time_order(const std::vector<ShownQuestion>& shown) {
    std::vector<std::size_t> order(shown.size());
    std::iota(order.begin(), order.end(), 0);
    const auto earlier = [&](std::size_t a, std::size_t b) { return shown[a].shown < shown[b].shown; };
    if (!std::is_sorted(order.begin(), order.end(), earlier))
        std::stable_sort(order.begin(), order.end(), earlier);
    return order;
}

Sight sight_of(const ShownQuestion& shown, std::size_t pupil, std::size_t question, const Question& counted,
               const Places& places) {
    Sight sight{pupil, question};
    if (shown.answers.empty()) return sight;
    const resultados::AnswerRecord& first = shown.answers.front();
    if (first.option >= 0 && static_cast<std::size_t>(first.option) < places.size())
        sight.chosen = places[static_cast<std::size_t>(first.option)];
    sight.right = first.right && first.attempt == 1 && sight.chosen == counted.right;
    return sight;
}

}  // namespace

FirstSights first_sights(const std::vector<ShownQuestion>& shown) {
    FirstSights result;
    QuestionIndex questions(result.questions);
    std::unordered_map<std::string_view, std::size_t> pupil_of;
    std::vector<std::vector<bool>> seen;  // per pupil, per question
    Places places;
    for (const std::size_t i : in_time_order(shown)) {
        const ShownQuestion& q = shown[i];
        if (q.right < 0 || static_cast<std::size_t>(q.right) >= q.options.size()) continue;
        const std::size_t question = questions.of(q, places);
        const auto [pupil, added] = pupil_of.try_emplace(q.pupil, result.pupils.size());
        if (added) {
            result.pupils.push_back(q.pupil);
            seen.emplace_back();
        }
        std::vector<bool>& pupil_seen = seen[pupil->second];
        if (pupil_seen.size() <= question) pupil_seen.resize(question + 1);
        if (pupil_seen[question]) continue;
        pupil_seen[question] = true;
        result.sights.push_back(sight_of(q, pupil->second, question, result.questions[question], places));
    }
    return result;
}

}  // namespace analisis
