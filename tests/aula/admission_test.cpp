/*
 * Plays scripted arrivals against an Admission and checks whether it lets a computer in and
 * whether the room is full. Each case holds its own limits and a list of steps, which run in order
 * on one Admission, so a step's answer depends on the steps before it. Time is a value handed to
 * each admit, so hours of refill pass without waiting. A separate test checks which address counts
 * as the pupil's when a proxy stands between.
 */
#include "aula/admission.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using aula::Admission;

// One step of a class arriving: what is asked of the admission, from which computer, how long after the
// step before, and what it must answer (for the steps that answer).
enum class Ask { admit, hold, seat, release, leave, full };
// Only admit and full compare their answer with expected; for the other steps it is ignored. The
// wait in after is added to the clock before the step runs.
struct Step {
    Ask ask;
    std::string client;
    std::chrono::milliseconds after = 0ms;
    bool expected = true;
    int processes = 0;  // for full: the quiz processes running
};

struct Case {
    const char* name;
    aula::Limits limits;
    std::vector<Step> steps;
};

// The two counts double as bursts: room is how many admits the whole class can spend at once, and
// per_address how many one computer can.
aula::Limits limits(int room, int per_address, double per_second, double address_per_second) {
    aula::Limits limits;
    limits.max_sessions = room;
    limits.sessions_per_address = per_address;
    limits.sessions_per_second = per_second;
    limits.address_sessions_per_second = address_per_second;
    return limits;
}

// In the first case a computer has 3 admits and regains 1 a second: after 999 ms it is still short
// of a whole one, and 1 ms more gives it, so a refused try must cost nothing. In the second the
// room regains 2 a second, one each 500 ms. In the fourth, full adds places held to processes
// running: 2 held and 0 running fill a room of 2, as do 1 and 1. In the last, a seat and a held
// place make 2 sessions, so a full minute of refill does not help.
const Case cases[] = {
    {"a computer's burst is its share, then nothing until it refills",
     limits(100, 3, 10, 1),
     {{Ask::admit, "10.0.0.1"},
      {Ask::admit, "10.0.0.1"},
      {Ask::admit, "10.0.0.1"},
      {Ask::admit, "10.0.0.1", 0ms, false},
      {Ask::admit, "10.0.0.2"},
      {Ask::admit, "10.0.0.1", 999ms, false},
      {Ask::admit, "10.0.0.1", 1ms, true},
      {Ask::admit, "10.0.0.1", 0ms, false}}},
    {"the room's burst is its size, refilled at the room's rate",
     limits(2, 5, 2, 10),
     {{Ask::admit, "10.0.0.1"},
      {Ask::admit, "10.0.0.2"},
      {Ask::admit, "10.0.0.3", 0ms, false},
      {Ask::admit, "10.0.0.3", 499ms, false},
      {Ask::admit, "10.0.0.3", 1ms, true},
      {Ask::admit, "10.0.0.4", 0ms, false}}},
    {"a refill never goes past the burst",
     limits(100, 2, 10, 1),
     {{Ask::admit, "10.0.0.1", 1h}, {Ask::admit, "10.0.0.1"}, {Ask::admit, "10.0.0.1", 0ms, false}}},
    {"a place is held from the name's check to the seat",
     limits(2, 5, 10, 10),
     {{Ask::hold, "10.0.0.1"},
      {Ask::full, "", 0ms, false, 0},
      {Ask::hold, "10.0.0.2"},
      {Ask::full, "", 0ms, true, 0},
      {Ask::seat, "10.0.0.1"},
      {Ask::full, "", 0ms, true, 1},
      {Ask::release, "10.0.0.2"},
      {Ask::full, "", 0ms, false, 1}}},
    {"places held and seats count among the computer's sessions, whatever the rate",
     limits(100, 2, 100, 100),
     {{Ask::hold, "10.0.0.1"},
      {Ask::seat, "10.0.0.1"},
      {Ask::hold, "10.0.0.1"},
      {Ask::admit, "10.0.0.1", 1min, false},
      {Ask::admit, "10.0.0.2"},
      {Ask::release, "10.0.0.1"},
      {Ask::admit, "10.0.0.1"},
      {Ask::hold, "10.0.0.1"},
      {Ask::leave, "10.0.0.1"},
      {Ask::leave, "10.0.0.1"},
      {Ask::admit, "10.0.0.1"}}},
};

// GoogleTest finds this by the argument's type and prints the case's name on a failure, instead of
// the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class AdmissionCases : public testing::TestWithParam<Case> {};

TEST_P(AdmissionCases, AnswersEachStepInTurn) {
    const Case& c = GetParam();
    // The clock starts at a fixed point and moves only by the steps' waits, so the results do not
    // depend on how fast the test runs.
    auto now = Admission::Clock::time_point{} + 24h;
    Admission admission(c.limits, {}, now);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        now += step.after;
        SCOPED_TRACE("step " + std::to_string(i));
        switch (step.ask) {
            case Ask::admit:
                EXPECT_EQ(admission.admit(step.client, now), step.expected);
                break;
            case Ask::full:
                EXPECT_EQ(admission.full(step.processes), step.expected);
                break;
            case Ask::hold:
                admission.hold(step.client);
                break;
            case Ask::seat:
                // Takes no address: the held place becomes a running process, and the computer's
                // count of sessions stays as it was. The last case needs that, since its second
                // hold must bring the computer to its limit of 2.
                admission.seated();
                break;
            case Ask::release:
                admission.release(step.client);
                break;
            case Ask::leave:
                admission.left(step.client);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Admission, AdmissionCases, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so spaces and punctuation are dropped. Two cases must still
                             // differ after that, as names have to be unique.
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// With a listed proxy as the peer, the last entry of the forwarded list is taken, trimmed and
// rewritten in the address's usual short form. If that last entry does not parse, the peer's own
// address is the answer, not an earlier entry of the list.
TEST(Admission, OnlyANamedProxyIsBelievedAboutWhoThePupilIs) {
    const Admission admission(aula::Limits{}, {"10.0.0.9", "::1"}, Admission::Clock::now());
    const auto address = [](const char* text) { return boost::asio::ip::make_address(text); };
    struct {
        const char* peer;
        const char* forwarded;
        const char* client;
    } const rows[] = {
        {"10.0.0.9", "192.168.1.20", "192.168.1.20"},
        {"10.0.0.9", "6.6.6.6, 192.168.1.20", "192.168.1.20"},  // only what the proxy itself added
        {"10.0.0.9", " 192.168.1.20\t", "192.168.1.20"},
        {"::1", "fe80:0:0::1", "fe80::1"},
        {"10.0.0.9", "192.168.1.20, not-an-address", "10.0.0.9"},
        {"10.0.0.9", "", "10.0.0.9"},
        {"10.0.0.5", "192.168.1.20", "10.0.0.5"},  // not a proxy: its word is not taken
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.peer) + " / " + row.forwarded);
        EXPECT_EQ(admission.client(address(row.peer), row.forwarded), row.client);
    }
    EXPECT_TRUE(admission.trusted(address("10.0.0.9")));
    EXPECT_FALSE(admission.trusted(address("10.0.0.5")));
}

}  // namespace
