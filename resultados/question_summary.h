#pragma once

#include <compare>
#include <map>
#include <string>
#include <vector>

#include "resultados/store.h"

// A question of a class counted as the teacher discusses it: one question however its options were shuffled
// for each pupil, each answer counted by the text chosen. The live view, the projector, the other servers'
// share and the reports all count through here, so they never disagree.
namespace resultados {

// What makes two showings one question: its category, topic and statement, and the set of its options'
// texts (sorted here), not the order a pupil saw them in.
struct QuestionIdentity {
    std::string category;
    std::string topic;
    std::string text;
    std::vector<std::string> options;
    auto operator<=>(const QuestionIdentity&) const = default;
};
// The texts sorted, as an identity holds them.
std::vector<std::string> sorted_texts(std::vector<std::string> texts);
// The identity of anything that has the four: a question shown, its summary, an analysed question.
template <typename Question>
QuestionIdentity identity_of(const Question& q) {
    return {q.category, q.topic, q.text, sorted_texts(q.options)};
}

// The options of a bank's questions in the bank's own order, found by a statement and the set of its
// options' texts (a category or topic name may be shortened for the menu bar). A question it does not hold,
// such as one of another bank, is listed in the order it was first shown in: the built-in questions, and a
// bank played unshuffled, are always shown in their own order.
class OptionOrder {
  public:
    void add(const std::string& text, std::vector<std::string> options);
    // The options in the bank's order, or null.
    const std::vector<std::string>* find(const std::string& text,
                                         const std::vector<std::string>& options) const;

  private:
    std::map<std::pair<std::string, std::vector<std::string>>, std::vector<std::string>> orders_;
};

// A question asked in the class: how many saw it, how many got it right at the first try, how many skipped
// it, and how many times each option was chosen.
struct QuestionSummary {
    std::string category;
    std::string topic;
    std::string text;
    std::vector<std::string> options;  // in the bank's order
    int right = 0;                     // into options
    int seen = 0;
    int first_try = 0;
    int skipped = 0;
    std::vector<int> chosen;  // per option, every try counted
};

// One summary per question, in the order each was first met in `shown`.
std::vector<QuestionSummary> summarize(const std::vector<ShownQuestion>& shown,
                                       const OptionOrder& order = {});

}  // namespace resultados
