#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gift/bank.h"

// What the three steps of the reader hand each other: texts that remember where each byte came from.
namespace gift {

// The characters GIFT gives a meaning to, which a backslash before them makes plain text: the reader and
// the writer must agree on them, or a written bank would not read back the same.
inline bool is_escapable(char byte) {
    return std::string_view("~=#{}:\\").find(byte) != std::string_view::npos;
}

inline bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

struct Place {
    int line = 1, column = 1;
};

// Bytes (UTF-8 after parsing, code page 437 after conversion) and the place in the file of each byte.
struct Text {
    std::string bytes;
    std::vector<Place> places;

    void append(char byte, Place place) {
        bytes.push_back(byte);
        places.push_back(place);
    }
    std::size_t size() const { return bytes.size(); }
    bool empty() const { return bytes.empty(); }
};

struct ParsedQuestion {
    Place start;
    std::string name;  // as messages name it: «its title» or the start of its statement, and Moodle's number
    std::vector<Text> statement;  // the rows the teacher broke with \n (or <br>), each still to be wrapped
    std::vector<Text> options;
    int right = 0;
    bool keep_order = false;  // true or false, always in that order
};

struct ParsedTopic {
    Text name;
    std::string written;  // the name as the file wrote it, for messages
    std::vector<ParsedQuestion> questions;
};

struct ParsedCategory {
    Text name;
    std::string written;
    std::vector<ParsedTopic> topics;
};

struct ParsedBank {
    std::vector<ParsedCategory> categories;
};

// Collects the findings of every step; a file full of faults cannot make it grow without bound. Strict,
// every warning is an error, for a teacher who wants nothing changed or left out.
class Diagnostics {
  public:
    static constexpr std::size_t capacity = 4096;

    explicit Diagnostics(bool strict = false) : strict_(strict) {}

    void error(Place at, std::string message) { add(at, false, std::move(message)); }
    void warning(Place at, std::string message) { add(at, !strict_, std::move(message)); }
    // A question that cannot be played here, by its name and why: "se deja fuera «X»: una pregunta numérica".
    void leave_out(Place at, std::string_view question, std::string_view why) {
        ++left_out_;
        std::string message = strict_ ? "se dejaría fuera " : "se deja fuera ";
        message.append(question).append(": ").append(why);
        add(at, !strict_, std::move(message));
    }
    bool has_errors() const { return errors_ > 0; }
    std::size_t left_out() const { return left_out_; }
    const std::vector<Diagnostic>& list() const { return list_; }

  private:
    void add(Place at, bool warning, std::string message) {
        if (!warning) ++errors_;
        if (list_.size() < capacity) list_.push_back({at.line, at.column, warning, std::move(message)});
    }
    std::vector<Diagnostic> list_;
    std::size_t errors_ = 0;
    std::size_t left_out_ = 0;
    bool strict_;
};

}  // namespace gift
