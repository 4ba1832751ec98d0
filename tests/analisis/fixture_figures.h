#pragma once

#include <gmock/gmock.h>

#include <cmath>

#include "analisis/analysis.h"
#include "analisis/fixture_class.h"

// The fixture class's figures, worked out by hand. With n = 12 pupils, a question's marks x (1 right at the
// first sight) and the rests R (how many of the other four questions the pupil got right: X = R / 4, and a
// scale changes neither figure):
//   Desviación = 100 sqrt((n Σx - (Σx)²) / (n (n - 1)))
//   Discriminación = 100 (n ΣxR - Σx ΣR) / sqrt((n Σx - (Σx)²) (n ΣR² - (ΣR)²))
//   Eficiencia = 100 (n ΣxR - Σx ΣR) / (n T - Σx ΣR), T the sum of the Σx largest rests.
// The pupils' marks over the five, Ana to Mario: 4 4 3 3 2 2 2 2 2 2 2 1.
inline void expect_fixture_figures(const analisis::FirstSights& sights, const analisis::Analysis& a) {
    using analisis::Warning;
    using ::testing::DoubleNear;
    using ::testing::ElementsAre;
    using ::testing::Optional;
    constexpr double near = 1e-9;
    ASSERT_EQ(a.questions.size(), 5u);
    for (std::size_t q = 0; q < 5; ++q) {
        EXPECT_EQ(sights.questions[a.questions[q].question].text, analysis_fixture::questions[q].text);
        EXPECT_EQ(a.questions[q].pupils, 12);
    }

    // The rivers: all 12 right. Σx = 12, so n Σx - (Σx)² = 0: no deviation, nothing to correlate.
    const analisis::QuestionFigures& rivers = a.questions[0];
    EXPECT_EQ(rivers.facility, 100);
    EXPECT_THAT(rivers.deviation, Optional(DoubleNear(0, near)));
    EXPECT_FALSE(rivers.discrimination);
    EXPECT_FALSE(rivers.efficiency);
    EXPECT_THAT(rivers.first_choices, ElementsAre(12, 0, 0));
    EXPECT_EQ(rivers.most_chosen_wrong, -1);
    EXPECT_EQ(rivers.warning, Warning::very_easy);

    // Australia, key «Sídney»: right for Hugo, Irene, Jorge and Lola. Σx = 4; R = 4 4 3 3 2 2 2 1 1 1 1 1,
    // ΣR = 25, ΣR² = 67, ΣxR = 4, T = 4 + 4 + 3 + 3 = 14.
    //   n ΣxR - Σx ΣR = 48 - 100 = -52; n Σx - (Σx)² = 48 - 16 = 32; n ΣR² - (ΣR)² = 804 - 625 = 179;
    //   n T - Σx ΣR = 168 - 100 = 68. «Canberra», 6, beats the key's 4: the key is wrong.
    const analisis::QuestionFigures& australia = a.questions[1];
    EXPECT_NEAR(australia.facility, 100.0 * 4 / 12, near);
    EXPECT_THAT(australia.deviation, Optional(DoubleNear(100 * std::sqrt(32.0 / 132), near)));
    EXPECT_THAT(australia.discrimination, Optional(DoubleNear(100 * -52 / std::sqrt(32.0 * 179), near)));
    EXPECT_THAT(australia.efficiency, Optional(DoubleNear(100 * -52.0 / 68, near)));
    EXPECT_THAT(australia.first_choices, ElementsAre(4, 6, 2));
    EXPECT_EQ(australia.most_chosen_wrong, 1);
    EXPECT_EQ(australia.warning, Warning::wrong_key);

    // Jupiter: right for Ana to Fran. Σx = 6; R = 3 3 2 2 1 1 2 2 2 2 2 1, ΣR = 23, ΣR² = 49, ΣxR = 12,
    // T = 3 + 3 + 2 + 2 + 2 + 2 = 14: 144 - 138 = 6; 72 - 36 = 36; 588 - 529 = 59; 168 - 138 = 30.
    // 100 · 6 / sqrt(36 · 59) = 13.0, under 15: the wrong key above blurs who knows.
    const analisis::QuestionFigures& jupiter = a.questions[2];
    EXPECT_EQ(jupiter.facility, 50);
    EXPECT_THAT(jupiter.deviation, Optional(DoubleNear(100 * std::sqrt(36.0 / 132), near)));
    EXPECT_THAT(jupiter.discrimination, Optional(DoubleNear(100 * 6 / std::sqrt(36.0 * 59), near)));
    EXPECT_THAT(jupiter.efficiency, Optional(DoubleNear(100 * 6.0 / 30, near)));
    EXPECT_THAT(jupiter.first_choices, ElementsAre(6, 5, 0)) << "Mario skipped it";
    EXPECT_EQ(jupiter.most_chosen_wrong, 1);
    EXPECT_EQ(jupiter.warning, Warning::no_discrimination);

    // Mars: right for Ana to Darío and Gema. Σx = 5; R = 3 3 2 2 2 2 1 2 2 2 2 1, ΣR = 24, ΣR² = 52,
    // ΣxR = 11, T = 3 + 3 + 2 + 2 + 2 = 12: 132 - 120 = 12; 60 - 25 = 35; 624 - 576 = 48; 144 - 120 = 24.
    const analisis::QuestionFigures& mars = a.questions[3];
    EXPECT_NEAR(mars.facility, 100.0 * 5 / 12, near);
    EXPECT_THAT(mars.deviation, Optional(DoubleNear(100 * std::sqrt(35.0 / 132), near)));
    EXPECT_THAT(mars.discrimination, Optional(DoubleNear(100 * 12 / std::sqrt(35.0 * 48), near)));
    EXPECT_THAT(mars.efficiency, Optional(DoubleNear(50, near)));
    EXPECT_THAT(mars.first_choices, ElementsAre(5, 4, 2));
    EXPECT_EQ(mars.most_chosen_wrong, 1);
    EXPECT_EQ(mars.warning, Warning::none);

    // Las Navas: right for Ana and Bruno only, five skips. Σx = 2; R = 3 3 3 3 2 2 2 2 2 2 2 1, ΣR = 27,
    // ΣR² = 65, ΣxR = 6, T = 6: 72 - 54 = 18; 24 - 4 = 20; 780 - 729 = 51; 72 - 54 = 18. Each wrong
    // option ties with the right one at most: no wrong key, and «1492» is the first of the two.
    const analisis::QuestionFigures& navas = a.questions[4];
    EXPECT_NEAR(navas.facility, 100.0 * 2 / 12, near);
    EXPECT_THAT(navas.deviation, Optional(DoubleNear(100 * std::sqrt(20.0 / 132), near)));
    EXPECT_THAT(navas.discrimination, Optional(DoubleNear(100 * 18 / std::sqrt(20.0 * 51), near)));
    EXPECT_THAT(navas.efficiency, Optional(DoubleNear(100, near)));
    EXPECT_THAT(navas.first_choices, ElementsAre(2, 2, 2, 1));
    EXPECT_EQ(navas.most_chosen_wrong, 1);
    EXPECT_EQ(navas.warning, Warning::very_hard);

    // The class, in fifths: Σ = 29, Σ² = 79; the shares 80 80 60 60 40 40 40 40 40 40 40 20.
    //   mean 20 · 29 / 12; median the 6th and 7th, 40; deviation 20 sqrt((12 · 79 - 29²) / 132).
    EXPECT_EQ(a.class_figures.pupils, 12);
    EXPECT_EQ(a.class_figures.questions, 5);
    EXPECT_THAT(a.class_figures.mean, Optional(DoubleNear(20.0 * 29 / 12, near)));
    EXPECT_THAT(a.class_figures.median, Optional(DoubleNear(40, near)));
    EXPECT_THAT(a.class_figures.deviation, Optional(DoubleNear(20 * std::sqrt(107.0 / 132), near)));
    std::vector<double> shares;
    for (const analisis::PupilFigures& p : a.pupils) shares.push_back(p.share());
    EXPECT_THAT(shares, ElementsAre(80, 80, 60, 60, 40, 40, 40, 40, 40, 40, 40, 20));
}
