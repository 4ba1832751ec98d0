#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "resultados/events.h"
#include "resultados/question_summary.h"
#include "resultados/shared_class.h"

// What the teacher's page shows of the class as it plays: a row per pupil and a summary per question,
// kept up to date from the events the server checks, so the page never waits on the store.
namespace aula {

class ClassView {
  public:
    // The questions of the bank played are listed with their options in its order.
    explicit ClassView(resultados::OptionOrder order = {});

    // What the pupils of the class had done when the store last had it, before this server started: a pupil
    // who comes back (the server was restarted) goes on from there.
    void earlier(std::vector<resultados::PupilRow> pupils, std::vector<resultados::ShownQuestion> questions);
    void joined(const std::string& pupil);
    void connected(const std::string& pupil, bool connected);
    void expelled(const std::string& pupil);
    // An event of that pupil, already checked.
    void record(const std::string& pupil, const resultados::Event& event);

    // The class as the teacher's page reads it (JSON): its pupils and questions, and how the store is doing
    // (its problem now; the last thing its care had to do). The pupils of the class on other servers follow
    // this server's own, as the store last had them.
    std::string json(const std::string& class_name, bool recording, const std::string& store_problem,
                     const resultados::ClassSnapshot& others = {},
                     const std::string& store_notice = {}) const;

  private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    struct Pupil {
        bool connected = true;
        bool expelled = false;
        int topics_done = 0;
        int first_try = 0;
        int errors = 0;
        int skips = 0;
        std::size_t on_screen = none;  // into shown_, until the topic ends
    };
    struct Row {
        const std::string& name;
        bool connected, expelled;
        const std::string &category, &topic, &question;
        int topics_done, first_try, errors, skips;
    };
    static void append_row(std::string& out, const Row& row);
    void append_pupils(std::string& out, const resultados::ClassSnapshot& others) const;
    std::vector<resultados::ShownQuestion> class_questions(const resultados::ClassSnapshot& others) const;
    // The questions' rows, each with its analysis, and after them the class's figures.
    void append_questions(std::string& out, const resultados::ClassSnapshot& others) const;

    resultados::OptionOrder order_;
    std::map<std::string, Pupil> pupils_;
    std::vector<std::string> arrival_;  // pupils in the order they came
    // Every question this server's pupils were shown, with their answers.
    std::vector<resultados::ShownQuestion> shown_;
    std::map<std::string, resultados::PupilRow> earlier_pupils_;
    std::vector<resultados::ShownQuestion> earlier_questions_;
};

}  // namespace aula
