#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "resultados/events.h"
#include "resultados/shared_class.h"

// What the teacher's page shows of the class as it plays: a row per pupil and a summary per question,
// kept up to date from the events the server checks, so the page never waits on the store.
namespace aula {

class ClassView {
  public:
    void joined(const std::string& pupil);
    void connected(const std::string& pupil, bool connected);
    void expelled(const std::string& pupil);
    // An event of that pupil, already checked.
    void record(const std::string& pupil, const resultados::Event& event);

    // The class as the teacher's page reads it (JSON): its pupils and questions, and how the store is doing.
    // The pupils of the class on other servers follow this server's own, as the store last had them.
    std::string json(const std::string& class_name, bool recording, const std::string& store_problem,
                     const std::string& store_notice, const resultados::ClassSnapshot& others = {}) const;

  private:
    struct Question {
        resultados::QuestionShown shown;
        int seen = 0;
        int first_try = 0;
        std::vector<int> chosen;  // answers given, per option
        std::size_t order = 0;    // when it was first seen
    };
    struct Pupil {
        bool connected = true;
        bool expelled = false;
        int topics_done = 0;
        int first_try = 0;
        int errors = 0;
        int skips = 0;
        Question* on_screen = nullptr;  // its summary below, until the topic ends
    };
    struct Row {
        const std::string& name;
        bool connected, expelled;
        const std::string &category, &topic, &question;
        int topics_done, first_try, errors, skips;
    };
    static void append_row(std::string& out, const Row& row);
    using QuestionKey = std::tuple<std::string, std::string, std::string>;  // category, topic, text
    using Questions = std::map<QuestionKey, Question>;
    // This server's questions, with what the pupils on the other servers did with them added in.
    Questions with_others(const resultados::ClassSnapshot& others) const;

    std::map<std::string, Pupil> pupils_;
    std::vector<std::string> arrival_;  // pupils in the order they came
    Questions questions_;
};

}  // namespace aula
