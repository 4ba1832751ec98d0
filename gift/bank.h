#pragma once

#include <string>
#include <vector>

// A teacher's question bank as the quiz shows it: every text in code page 437, already fitted to the screen.
namespace gift {

struct Question {
    std::string line1, line2;          // the statement wrapped into its two rows, at most 42 characters each
    std::vector<std::string> options;  // 2 to 5, at most 36 characters each
    int right = 0;                     // index into options
    bool keep_order = false;           // true or false: "Verdadero", "Falso", never shuffled
    bool operator==(const Question&) const = default;
};

struct Topic {
    std::string name;  // at most 15 characters
    std::vector<Question> questions;
    bool operator==(const Topic&) const = default;
};

struct Category {
    std::string name;
    std::vector<Topic> topics;  // 1 to 5
    bool operator==(const Category&) const = default;
};

struct Bank {
    std::vector<Category> categories;  // 1 to 6
    bool operator==(const Bank&) const = default;
};

// One finding about a file: lines and columns count from 1, columns in characters; the message is UTF-8.
struct Diagnostic {
    int line = 0, column = 0;
    bool warning = false;
    std::string message;
    bool operator==(const Diagnostic&) const = default;
};

inline constexpr int statement_width = 42;
inline constexpr int option_width = 36;
inline constexpr int topic_name_width = 15;
inline constexpr int bar_width = 78;  // the menu bar's labels stand between the sides of its box
inline constexpr int max_categories = 6;
inline constexpr int max_topics = 5;
inline constexpr int min_options = 2;
inline constexpr int max_options = 5;

}  // namespace gift
