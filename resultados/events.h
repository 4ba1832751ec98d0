#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// What a quiz process tells the store, one event at a time. Events are plain data so that they can cross a
// socket or wait in a queue; each carries the id that makes writing it twice harmless.
namespace resultados {

// Milliseconds since the Unix epoch, on the wall clock: the times a teacher reads in a report.
using UnixMillis = std::int64_t;

// Who sent an event, and its place in that sender's sequence. A sender is one quiz process (a random key of
// its own); its events are numbered from 1, so (source, number) names an event in every store for good.
struct EventId {
    std::string source;
    std::int64_t number = 0;
    friend bool operator==(const EventId&, const EventId&) = default;
};

// The class begins: the bank played is the built-in one (empty name) or a file's name and its SHA-256.
struct ClassStarted {
    std::string bank;
    std::string bank_sha256;
};

// A pupil is in the class (before any question, so the teacher sees who is there), and how Moodle knows
// them when the class's list is Moodle's participants' list: either may be empty.
struct Joined {
    std::string email;
    std::string id_number;
};

struct QuestionShown {
    std::string category;
    std::string topic;
    std::string text;
    std::vector<std::string> options;
    int right = 0;  // the correct option, from 0
};

// An answer to the question shown by event `shown` of the same source.
struct Answered {
    std::int64_t shown = 0;
    int option = 0;  // from 0
    bool right = false;
    int attempt = 1;          // 1 for the first try
    std::int64_t millis = 0;  // since the question was shown
};

struct Skipped {
    std::int64_t shown = 0;
    std::int64_t millis = 0;
};

// A topic run ended, counted as its result screen counts it.
struct TopicDone {
    std::string category;
    std::string topic;
    int errors = 0;
    int skips = 0;
    int first_try = 0;  // questions answered right at the first try
    int questions = 0;
    UnixMillis started = 0;
};

struct Event {
    EventId id;
    std::string class_name;
    std::string pupil;
    UnixMillis at = 0;
    std::variant<ClassStarted, Joined, QuestionShown, Answered, Skipped, TopicDone> what;
};

}  // namespace resultados
