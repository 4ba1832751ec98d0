#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "gift/convert.h"
#include "gift/reader.h"

using Findings = std::vector<std::string>;

namespace gift {
inline void PrintTo(const Question& q, std::ostream* out) {
    *out << "{\"" << gift::from_cp437(q.line1) << "\", \"" << gift::from_cp437(q.line2) << "\", {";
    for (const std::string& option : q.options) *out << "\"" << gift::from_cp437(option) << "\" ";
    *out << "}, " << q.right << (q.keep_order ? ", in order}" : "}");
}
}  // namespace gift

// A file with faults, and what the reader must report of them.
struct Fault {
    const char* what;
    std::string file;
    Findings expected;
};

// A few lines of GIFT and what comes of them: what the reader says, and the first question played (where
// it plays, "Categoría/Tema", and how) or none if none is; then the file is followed by another question,
// so that a bank is left to play.
struct Case {
    const char* what;
    std::string file;
    Findings expected;
    std::optional<gift::Question> played = std::nullopt;
    std::string played_in = "A/B";
};

inline void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

inline void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.what; }

// The cases of a table of faults are named by their number (their "what" is printed when one fails).
struct CaseNumber {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return std::to_string(info.index);
    }
};
inline constexpr CaseNumber fault_number{};

// What a reading reports, one "LINE:COLUMN: message" a finding, warnings with their "aviso: ".
inline std::vector<std::string> findings(const gift::Reading& reading) {
    std::vector<std::string> lines;
    for (const gift::Diagnostic& d : reading.diagnostics) lines.push_back(gift::to_string(d));
    return lines;
}

inline std::vector<std::string> findings(std::string_view gift_text) {
    return findings(gift::read_bank(gift_text));
}

// A text as the screen holds it.
inline std::string cp(std::string_view utf8) { return console::cp437_from_utf8(utf8); }

// The first question of a file that reads without error.
inline gift::Question first_question(std::string_view gift_text) {
    const gift::Reading reading = gift::read_bank(gift_text);
    if (!reading.ok() || reading.bank.categories.empty()) {
        ADD_FAILURE() << "not read: " << ::testing::PrintToString(findings(reading));
        return {};
    }
    return reading.bank.categories[0].topics[0].questions[0];
}
