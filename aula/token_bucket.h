#pragma once

#include <algorithm>
#include <chrono>

namespace aula {

// A burst, then a steady rate: the keys of a session, and the sessions made in all and from one computer.
class TokenBucket {
  public:
    using Clock = std::chrono::steady_clock;

    TokenBucket(double burst, Clock::time_point now) : tokens_(burst), refilled_(now) {}

    // Takes a token if there is one, refilled at per_second since the last time, up to burst.
    bool take(double burst, double per_second, Clock::time_point now) {
        refill(burst, per_second, now);
        if (tokens_ < 1) return false;
        tokens_ -= 1;
        return true;
    }

    // Back to its burst: nothing taken lately, so it need not be kept.
    bool full(double burst, double per_second, Clock::time_point now) const {
        const std::chrono::duration<double> passed = now - refilled_;
        return tokens_ + passed.count() * per_second >= burst;
    }

  private:
    void refill(double burst, double per_second, Clock::time_point now) {
        const std::chrono::duration<double> passed = now - refilled_;
        refilled_ = now;
        tokens_ = std::min(burst, tokens_ + passed.count() * per_second);
    }

    double tokens_;
    Clock::time_point refilled_;
};

}  // namespace aula
