/*
 * Folds the showings of a class's questions into one row per question. A single pass keys each
 * showing by its identity, opens a row where that key is new and adds the showing's counts to it.
 * Positions in a showing are those of one pupil's screen, so the right option and each answer pass
 * through the option's text to reach their place in the row's own order.
 */
#include "resultados/question_summary.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace resultados {
namespace {

// Where a text is in the listed options; a pupil's screen never shows one the question lacks, but a store
// written by another version might.
std::size_t place_of(const std::vector<std::string>& options, const std::string& text) {
    return static_cast<std::size_t>(
        std::distance(options.begin(), std::find(options.begin(), options.end(), text)));
}

QuestionSummary first_summary(const ShownQuestion& shown, const QuestionIdentity& identity,
                              const OptionOrder& order) {
    // The lookup does not sort what it is given, so it relies on the identity's options being
    // sorted already.
    const std::vector<std::string>* own = order.find(shown.text, identity.options);
    QuestionSummary summary;
    summary.category = shown.category;
    summary.topic = shown.topic;
    summary.text = shown.text;
    summary.options = own ? *own : shown.options;
    const auto right = static_cast<std::size_t>(shown.right);
    // Shown as {B, A} with right 0 and listed as {A, B}, the right option becomes 1. A negative
    // index turns huge in the cast, fails this test and is kept as it came.
    summary.right = right < shown.options.size()
                        ? static_cast<int>(place_of(summary.options, shown.options[right]))
                        : shown.right;
    summary.chosen.assign(summary.options.size(), 0);
    return summary;
}

}  // namespace

std::vector<std::string> sorted_texts(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

void OptionOrder::add(const std::string& text, std::vector<std::string> options) {
    // The key sorts a copy, and the move takes effect only inside the call, once the key is built.
    orders_.insert_or_assign({text, sorted_texts(options)}, std::move(options));
}

const std::vector<std::string>* OptionOrder::find(const std::string& text,
                                                  const std::vector<std::string>& options) const {
    const auto found = orders_.find({text, options});
    return found == orders_.end() ? nullptr : &found->second;
}

std::vector<QuestionSummary> summarize(const std::vector<ShownQuestion>& shown, const OptionOrder& order) {
    std::vector<QuestionSummary> summaries;
    std::map<QuestionIdentity, std::size_t> row_of;
    for (const ShownQuestion& q : shown) {
        QuestionIdentity identity = identity_of(q);
        // The map holds an index, since a pointer to a row would dangle when the vector grows.
        const auto [at, added] = row_of.try_emplace(identity, summaries.size());
        if (added) summaries.push_back(first_summary(q, identity, order));
        QuestionSummary& s = summaries[at->second];
        ++s.seen;
        if (q.skipped) ++s.skipped;
        if (!q.answers.empty() && q.answers.front().attempt == 1 && q.answers.front().right) ++s.first_try;
        for (const AnswerRecord& a : q.answers) {
            const auto option = static_cast<std::size_t>(a.option);
            if (a.option < 0 || option >= q.options.size()) continue;
            // A text the row lacks yields the list's size and is not counted; of two equal texts,
            // the first place gets the count.
            if (const std::size_t place = place_of(s.options, q.options[option]); place < s.chosen.size())
                ++s.chosen[place];
        }
    }
    return summaries;
}

}  // namespace resultados
