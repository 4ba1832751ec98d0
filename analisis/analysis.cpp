/*
 * Turns the pupils' first sights into figures for each question, each pupil and the class.
 * analyse() first passes over the sights to total each pupil and group the sights by question;
 * only then does it work out the questions, because discrimination compares a mark with the
 * pupil's total on the rest. Each question's warning is chosen last, from its other figures, and
 * by_concern() ranks by it. Nothing is kept between calls, and an optional figure that cannot be
 * worked out stays empty.
 */
#include "analisis/analysis.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace analisis {
namespace {

// Sums below this are rounding left over from values that are all equal.
constexpr double no_variance = 1e-9;

// x, a question's mark, and X, the same pupil's share right over the other questions they saw.
struct Pair {
    double x = 0;
    double rest = 0;
};

// The values must not be empty, or this divides zero by zero; the callers check the size first.
double mean_of(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Sample standard deviation, as Moodle's: none below two values.
std::optional<double> deviation_of(const std::vector<double>& values) {
    if (values.size() < 2) return std::nullopt;
    const double mean = mean_of(values);
    double squares = 0;
    for (const double v : values) squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

// Takes a copy because it sorts. An even count averages the two middle values: 20, 60, 100 and 40
// sort to 20, 40, 60, 100 and give 50.
std::optional<double> median_of(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// Discrimination and efficiency over the pupils who saw other questions too. Covariances are left
// unscaled by 1/(n-1): both figures are ratios of them.
void discrimination(std::vector<Pair>& pairs, QuestionFigures& figures) {
    // With marks 1, 1, 0, 0 and rests 0.9, 0.5, 0.6, 0.2, the means are 0.5 and 0.55, cov is 0.3,
    // var_x 1 and var_rest 0.25, so the discrimination is 100 × 0.3 / 0.5 = 60. The two largest
    // rests add up to 1.5, cov_max is 1.5 − 2 × 0.55 = 0.4 and the efficiency is 75.
    if (pairs.size() < 2) return;
    const auto n = static_cast<double>(pairs.size());
    double sum_x = 0, sum_rest = 0;
    for (const Pair& p : pairs) {
        sum_x += p.x;
        sum_rest += p.rest;
    }
    const double mean_x = sum_x / n, mean_rest = sum_rest / n;
    double cov = 0, var_x = 0, var_rest = 0;
    for (const Pair& p : pairs) {
        cov += (p.x - mean_x) * (p.rest - mean_rest);
        var_x += (p.x - mean_x) * (p.x - mean_x);
        var_rest += (p.rest - mean_rest) * (p.rest - mean_rest);
    }
    // Equal marks or equal rests would make this a division by zero or by rounding noise, so the
    // figure stays empty.
    if (var_x > no_variance && var_rest > no_variance)
        figures.discrimination = 100 * cov / std::sqrt(var_x * var_rest);
    // The largest covariance the same values could have: the marks and the rests each sorted, paired in
    // order. The marks are 0 and 1, so that pairs the right ones with the largest rests.
    const auto ones = static_cast<std::ptrdiff_t>(std::lround(sum_x));
    // Only which pairs have the largest rests matters, not their order, so a partial sort is
    // enough. When every mark is the same, cov_max comes out at about zero and the efficiency
    // stays empty.
    std::nth_element(pairs.begin(), pairs.begin() + ones, pairs.end(),
                     [](const Pair& a, const Pair& b) { return a.rest > b.rest; });
    double top_rests = 0;
    for (auto p = pairs.begin(); p != pairs.begin() + ones; ++p) top_rests += p->rest;
    const double cov_max = top_rests - sum_x * mean_rest;
    if (cov_max > no_variance) figures.efficiency = 100 * cov / cov_max;
}

// Needs the other figures already filled in and right to be a valid option index. A wrong option
// must strictly beat the right one: 5 pupils against 3 warns, 4 against 4 does not. An empty
// discrimination falls through to the facility, where exactly 20 is not very hard but exactly 95
// is very easy.
Warning warning_for(const QuestionFigures& figures, int right) {
    if (figures.pupils < pupils_for_a_warning) return Warning::none;
    if (figures.most_chosen_wrong >= 0 &&
        figures.first_choices[static_cast<std::size_t>(figures.most_chosen_wrong)] >
            figures.first_choices[static_cast<std::size_t>(right)])
        return Warning::wrong_key;
    if (figures.discrimination && *figures.discrimination < 15) return Warning::no_discrimination;
    if (figures.facility < 20) return Warning::very_hard;
    if (figures.facility >= 95) return Warning::very_easy;
    return Warning::none;
}

int most_chosen_wrong(const std::vector<int>& first_choices, int right) {
    int most = -1;
    for (int option = 0; option < static_cast<int>(first_choices.size()); ++option) {
        const int chosen = first_choices[static_cast<std::size_t>(option)];
        if (option != right && chosen > 0 &&
            (most < 0 || chosen > first_choices[static_cast<std::size_t>(most)]))
            most = option;
    }
    return most;
}

QuestionFigures question_figures(std::size_t index, const Question& question,
                                 const std::vector<const Sight*>& sights,
                                 const std::vector<PupilFigures>& pupils) {
    QuestionFigures figures;
    figures.question = index;
    figures.pupils = static_cast<int>(sights.size());
    figures.first_choices.assign(question.options.size(), 0);
    std::vector<double> marks;
    std::vector<Pair> pairs;
    for (const Sight* s : sights) {
        const double x = s->right ? 1 : 0;
        marks.push_back(x);
        // A skipped question has chosen at -1: its mark is 0 but it adds to no option, so the
        // first choices can add up to fewer than the pupils.
        if (s->chosen >= 0 && static_cast<std::size_t>(s->chosen) < figures.first_choices.size())
            ++figures.first_choices[static_cast<std::size_t>(s->chosen)];
        const PupilFigures& pupil = pupils[s->pupil];
        // The pupil's totals include this question, so it is taken out of both: 7 right of 10,
        // this one among them, leaves 6 / 9. With a single question there is no rest to compare.
        if (pupil.questions > 1) pairs.push_back({x, (pupil.right - x) / (pupil.questions - 1)});
    }
    if (marks.empty()) return figures;
    figures.facility = 100 * mean_of(marks);
    if (const auto d = deviation_of(marks)) figures.deviation = 100 * *d;
    discrimination(pairs, figures);
    figures.most_chosen_wrong = most_chosen_wrong(figures.first_choices, question.right);
    figures.warning = warning_for(figures, question.right);
    return figures;
}

// PupilFigures::share() divides by the questions seen, so the pupils given here must have seen at
// least one, as those from analyse() have.
ClassFigures class_figures(const FirstSights& sights, const std::vector<PupilFigures>& pupils) {
    std::vector<double> shares;
    for (const PupilFigures& p : pupils) shares.push_back(p.share());
    ClassFigures figures{
        static_cast<int>(pupils.size()), static_cast<int>(sights.questions.size()), {}, {}, {}};
    if (shares.empty()) return figures;
    figures.mean = mean_of(shares);
    figures.median = median_of(shares);
    figures.deviation = deviation_of(shares);
    return figures;
}

}  // namespace

std::string_view warning_text(Warning warning) {
    switch (warning) {
        case Warning::wrong_key:
            return "¿Respuesta correcta equivocada?";
        case Warning::no_discrimination:
            return "No distingue";
        case Warning::very_hard:
            return "Muy difícil";
        case Warning::very_easy:
            return "Muy fácil";
        case Warning::none:
            break;
    }
    return "";
}

Analysis analyse(const FirstSights& sights) {
    std::vector<PupilFigures> all(sights.pupils.size());
    std::vector<std::vector<const Sight*>> by_question(sights.questions.size());
    for (std::size_t p = 0; p < all.size(); ++p) all[p].pupil = p;
    for (const Sight& s : sights.sights) {
        ++all[s.pupil].questions;
        all[s.pupil].right += s.right ? 1 : 0;
        by_question[s.question].push_back(&s);
    }
    Analysis analysis;
    for (std::size_t q = 0; q < sights.questions.size(); ++q)
        analysis.questions.push_back(question_figures(q, sights.questions[q], by_question[q], all));
    // Filtered only after the questions are done: question_figures() finds a pupil by position in
    // all, and dropping some would shift the rest.
    std::copy_if(all.begin(), all.end(), std::back_inserter(analysis.pupils),
                 [](const PupilFigures& p) { return p.questions > 0; });
    analysis.class_figures = class_figures(sights, analysis.pupils);
    return analysis;
}

// The pointers lead into analysis.questions, so the analysis must outlive the list and stay
// unchanged.
std::vector<const QuestionFigures*> by_concern(const Analysis& analysis) {
    std::vector<const QuestionFigures*> ordered;
    for (const QuestionFigures& q : analysis.questions) ordered.push_back(&q);
    // A warning's rank, none last; then the discrimination, a blank one after every figure.
    const auto rank = [](const QuestionFigures* q) {
        // The enum's none is 0 and would sort first, so it is ranked past the real warnings.
        const int warning = q->warning == Warning::none ? 99 : static_cast<int>(q->warning);
        return std::tuple(warning, !q->discrimination.has_value(), q->discrimination.value_or(0));
    };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const QuestionFigures* a, const QuestionFigures* b) { return rank(a) < rank(b); });
    return ordered;
}

}  // namespace analisis
