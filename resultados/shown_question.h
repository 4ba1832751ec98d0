#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "resultados/events.h"

// The questions a class was shown, as a store reads them back: plain types, so that the analysis has them
// without the store.
namespace resultados {

struct AnswerRecord {
    int option = 0;
    bool right = false;
    int attempt = 1;
    std::int64_t millis = 0;
};

// A question as one pupil saw it, with every answer given to it in order.
struct ShownQuestion {
    std::string pupil;
    std::string category;
    std::string topic;
    std::string text;
    std::vector<std::string> options;
    int right = 0;
    UnixMillis shown = 0;
    std::optional<std::int64_t> skipped;  // milliseconds after it was shown
    std::vector<AnswerRecord> answers;
};

}  // namespace resultados
