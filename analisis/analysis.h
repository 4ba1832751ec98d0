#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resultados/shown_question.h"

// What a class's answers say of each question, as Moodle's quiz statistics define it, with a pupil's mark on
// a question being 1 when their first answer at its first sight was right and 0 otherwise. Pure: it reads
// the questions shown, whichever store or live view they come from, and knows no SQL.
namespace analisis {

// A question as the class's results count it: its texts, whatever order its options came in.
struct Question {
    std::string category;
    std::string topic;
    std::string text;
    std::vector<std::string> options;  // in the order of its first sight
    int right = 0;
};

// A pupil's first sight of a question.
struct Sight {
    std::size_t pupil = 0;     // in FirstSights::pupils
    std::size_t question = 0;  // in FirstSights::questions
    int chosen = -1;           // the option first answered; -1 when skipped or left unanswered
    bool right = false;        // that first answer was the right one, at the first try
};

struct FirstSights {
    std::vector<std::string> pupils;
    std::vector<Question> questions;
    std::vector<Sight> sights;  // one per pupil and question at most
};

// Each pupil's first sight of each question, the questions told apart by their texts and their options'
// texts: a pupil who saw a question again (a topic played twice) counts once, by the first time.
FirstSights first_sights(const std::vector<resultados::ShownQuestion>& shown);

// The first that applies, in this order, to a question seen by enough pupils.
enum class Warning { none, wrong_key, no_discrimination, very_hard, very_easy };
// As the teacher reads it: «¿Respuesta correcta equivocada?», «No distingue»...; empty for none.
std::string_view warning_text(Warning warning);
// Fewer pupils than this say too little for a warning.
inline constexpr int pupils_for_a_warning = 5;

struct QuestionFigures {
    std::size_t question = 0;              // in FirstSights::questions
    int pupils = 0;                        // who saw it
    double facility = 0;                   // percentage right at the first sight
    std::optional<double> deviation;       // of the marks, ×100; none for fewer than 2 pupils
    std::optional<double> discrimination;  // Pearson's r of the mark and the rest, ×100
    std::optional<double> efficiency;      // the covariance over its largest possible, ×100
    std::vector<int> first_choices;        // per option, pupils who chose it at their first answer
    int most_chosen_wrong = -1;            // the wrong option chosen most (the first on a tie), or -1
    Warning warning = Warning::none;
};

struct PupilFigures {
    std::size_t pupil = 0;  // in FirstSights::pupils
    int questions = 0;      // seen
    int right = 0;          // right at the first sight
    double share() const { return 100.0 * right / questions; }
};

struct ClassFigures {
    int pupils = 0;
    int questions = 0;
    // Of the pupils' percentages right at the first sight; none without pupils (the deviation, below 2).
    std::optional<double> mean, median, deviation;
};

struct Analysis {
    ClassFigures class_figures;
    std::vector<QuestionFigures> questions;  // in FirstSights::questions' order
    std::vector<PupilFigures> pupils;        // in FirstSights::pupils' order, those who saw any
};

Analysis analyse(const FirstSights& sights);

// The questions a teacher should look at first: those with a warning, in the warnings' order, then by
// discrimination from the lowest, those without one last.
std::vector<const QuestionFigures*> by_concern(const Analysis& analysis);

}  // namespace analisis
