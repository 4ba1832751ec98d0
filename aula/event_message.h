#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "resultados/events.h"

// What a pupil's quiz process tells the server of the pupil's answers (aula/PROTOCOL.md, the event
// messages): built by the process from its recorder's events, read and checked by the server, which alone
// says whose they are and when they came. Never relayed to the page.
namespace aula {

enum class EventKind : std::uint8_t {
    question = 0x20,
    answer = 0x21,
    skip = 0x22,
    topic = 0x23,
};

// Whether a message from the quiz process is an event (and not for the page).
bool is_event_message(std::string_view message);

// The message for an event of the quiz, or nothing for the events the server makes itself (the class's
// start, a pupil joining).
std::optional<std::string> event_message(const resultados::Event& event);

// A quiz process's events, read and checked in the order it sends them: each must follow the one before
// (numbers one by one, answers to the question on screen, as many tries as it has), so what is recorded is
// what the quiz can have shown.
class EventReader {
  public:
    struct Read {
        std::optional<resultados::Event> event;  // id.number and what; the rest is the server's to fill
        std::string problem;                     // why the message was refused, for the server's log
    };
    // `now` stands for when the event happened: the times the message carries count back from it.
    Read read(std::string_view message, resultados::UnixMillis now);

  private:
    std::string follows(const resultados::Event& event);

    std::int64_t last_ = 0;
    std::int64_t shown_ = 0;  // the question on screen, by its event's number
    int options_ = 0;
    int right_ = 0;
    int tries_ = 0;
    bool open_ = false;  // still waiting for its answer
};

}  // namespace aula
