#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "aula/beast.h"
#include "aula/limits.h"
#include "aula/token_bucket.h"

namespace aula {

// Who may have a new quiz: the room's places (kept for a pupil from the name's check to the seat), each
// computer's share of them, and the rates of new sessions in all and from one computer. Pure policy: no
// sockets, and the time is given, so that a table of cases tests it.
class Admission {
  public:
    using Clock = TokenBucket::Clock;

    // The proxies are numeric addresses, already checked.
    Admission(const Limits& limits, const std::vector<std::string>& proxies, Clock::time_point now);

    // A reverse proxy the teacher named: its connections are told apart by X-Forwarded-For.
    bool trusted(const boost::asio::ip::address& peer) const;
    // The address a request's pupil is told apart by: a trusted proxy's X-Forwarded-For, or the peer's.
    std::string client(const boost::asio::ip::address& peer, std::string_view forwarded_for) const;

    // No place is left: the quiz processes not yet reaped and the places held fill the room.
    bool full(int processes) const { return processes + holding_ >= limits_.max_sessions; }
    // Whether that client may have a new quiz now: its share of the room and the rates allow it.
    bool admit(const std::string& client, Clock::time_point now);
    // A place kept for a pupil admitted whose name is being checked: taken, in the room and among its
    // computer's sessions, until seated or released.
    void hold(const std::string& client);
    // The place held becomes the quiz process's (which full() counts), still its computer's.
    void seated() { --holding_; }
    // The place held is given up.
    void release(const std::string& client);
    // One session fewer from that computer: a seat ended, or its process could not start.
    void left(const std::string& client);

  private:
    Limits limits_;
    std::vector<boost::asio::ip::address> proxies_;
    std::map<std::string, int> sessions_from_;  // live quizzes (and places held) per client
    TokenBucket new_sessions_;
    std::map<std::string, TokenBucket> new_sessions_from_;
    int holding_ = 0;
};

}  // namespace aula
