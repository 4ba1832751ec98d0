// Many pupils at once on the classroom server: each session plays the same key script through the real
// program, and the figures are the key-to-frame latency seen by the page, the server's CPU and the memory
// each session costs (the server and every pupil's process, shared pages counted once: PSS).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "aula/beast.h"
#include "classroom_server.h"
#include "page_screen.h"

namespace {

using namespace aula::names;
using Clock = std::chrono::steady_clock;

// One session alone takes more steps, so that its p99 rests on as many samples.
constexpr int steps_alone = 500;
constexpr int steps_together = 100;
// Under 25 keys a second, below the server's rate limit.
constexpr std::chrono::milliseconds shortest_pause{40};
constexpr std::chrono::milliseconds longest_pause{80};
constexpr std::chrono::milliseconds settled{300};  // this long without a message: the screen is still

struct Run {
    std::vector<double> latencies_ms;
    int sessions_done = 0;
    int failures = 0;
    int on_question = 0;
    long step_bytes = 0;  // every message received while stepping
};

// One page: c, 2, 3 to the first question of a topic, then the bar down and up, timing each step from the key
// to the cells message that answers it.
class LoadSession : public std::enable_shared_from_this<LoadSession> {
  public:
    LoadSession(net::io_context& io, unsigned short port, int steps, Run& run)
        : ws_(io), timer_(io), deadline_(io), port_(port), steps_wanted_(steps), run_(run) {}

    void start() {
        deadline_.expires_after(std::chrono::seconds(120));
        deadline_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (!error) self->fail();
        });
        beast::get_lowest_layer(ws_).async_connect(
            tcp::endpoint(net::ip::make_address("127.0.0.1"), port_),
            [self = shared_from_this()](beast::error_code error) { self->connected(error); });
    }

  private:
    void connected(beast::error_code error) {
        if (error) return fail();
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), error);  // as browsers do
        const std::string host = "127.0.0.1:" + std::to_string(port_);
        ws_.set_option(websocket::stream_base::decorator([host](websocket::request_type& request) {
            request.set(http::field::origin, "http://" + host);
        }));
        ws_.async_handshake(host, "/sesion", [self = shared_from_this()](beast::error_code error) {
            if (error) return self->fail();
            for (const char* key : {"c", "2", "3"}) self->send(key);
            self->read();
        });
    }

    void send(const std::string& key) {
        keys_.push_back(key);
        if (keys_.size() == 1) write_next();
    }

    void write_next() {
        ws_.text(true);
        ws_.async_write(net::buffer(keys_.front()),
                        [self = shared_from_this()](beast::error_code error, std::size_t) {
                            if (error) return self->fail();
                            self->keys_.erase(self->keys_.begin());
                            if (!self->keys_.empty()) self->write_next();
                        });
    }

    void read() {
        buffer_.clear();
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->message(error);
        });
    }

    void message(beast::error_code error) {
        if (done_) return;
        if (error) return fail();
        const std::string data = beast::buffers_to_string(buffer_.data());
        if (stepping_) run_.step_bytes += static_cast<long>(data.size());
        if (!data.empty() && data[0] == '\x02') {
            screen_.apply(data);
            if (waiting_for_frame_) {
                waiting_for_frame_ = false;
                run_.latencies_ms.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - sent_).count());
                if (++steps_ == steps_wanted_) return finish();
                wait_then(pause(), [](LoadSession& s) { s.step(); });
            }
        }
        if (!stepping_) {
            // Until the question is on the screen and has stayed still for a moment.
            if (row(2).find("TEMA") != std::string::npos)
                wait_then(settled + pause(), [](LoadSession& s) {
                    s.stepping_ = true;
                    ++s.run_.on_question;
                    s.step();
                });
        }
        read();
    }

    std::chrono::milliseconds pause() {
        return std::chrono::milliseconds(std::uniform_int_distribution<int>(
            static_cast<int>(shortest_pause.count()), static_cast<int>(longest_pause.count()))(random_));
    }

    void step() {
        waiting_for_frame_ = true;
        sent_ = Clock::now();
        send(steps_ % 2 == 0 ? "\x1b[B" : "\x1b[A");
    }

    void wait_then(std::chrono::milliseconds pause, void (*then)(LoadSession&)) {
        timer_.expires_after(pause);
        timer_.async_wait([self = shared_from_this(), then](beast::error_code error) {
            if (!error && !self->done_) then(*self);
        });
    }

    std::string row(int r) const { return screen_.row(r); }

    void finish() {
        done_ = true;
        ++run_.sessions_done;
        timer_.cancel();
        deadline_.cancel();
        ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
    }

    void fail() {
        if (done_) return;
        done_ = true;
        ++run_.failures;
        timer_.cancel();
        deadline_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    websocket::stream<beast::tcp_stream> ws_;
    net::steady_timer timer_;
    net::steady_timer deadline_;
    unsigned short port_;
    int steps_wanted_;
    Run& run_;
    beast::flat_buffer buffer_;
    std::vector<std::string> keys_;
    PageScreen screen_;
    std::minstd_rand random_{std::random_device{}()};
    Clock::time_point sent_;
    int steps_ = 0;
    bool waiting_for_frame_ = false;
    bool stepping_ = false;
    bool done_ = false;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p / 100 * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Proportional set size in KiB: each shared page counted once among the processes that share it.
long pss_kib(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
    return 0;
}

// Resident set size in KiB, shared pages included.
long rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// User and system time of a process, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

struct Figures {
    double p50 = 0;
    double p99 = 0;
    double server_cpu_percent = 0;
    double kib_per_session = 0;
    double bytes_per_step = 0;
    double pupil_rss_kib = 0;
    int sessions = 0;
    int failures = 0;
};

Figures play(ClassroomServer& server, int sessions, int steps, long baseline_kib) {
    net::io_context io{1};
    Run run;
    for (int i = 0; i < sessions; ++i) std::make_shared<LoadSession>(io, server.port(), steps, run)->start();
    // Memory and CPU are taken while every session is on its question screen, stepping.
    long ticks_before = 0;
    Clock::time_point started;
    long total_kib = 0;
    long pupil_rss_kib = 0;
    bool measuring = false;
    net::steady_timer probe(io);
    std::function<void()> look = [&] {
        if (!measuring && run.on_question + run.failures == sessions) {
            measuring = true;
            ticks_before = cpu_ticks(server.pid());
            started = Clock::now();
            total_kib = pss_kib(server.pid());
            for (const pid_t pupil : server.pupils()) {
                total_kib += pss_kib(pupil);
                pupil_rss_kib = std::max(pupil_rss_kib, rss_kib(pupil));
            }
        }
        if (run.sessions_done + run.failures == sessions) return;
        probe.expires_after(std::chrono::milliseconds(20));
        probe.async_wait([&](beast::error_code) { look(); });
    };
    look();
    io.run_for(std::chrono::seconds(180));
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const long ticks = cpu_ticks(server.pid()) - ticks_before;

    Figures figures;
    figures.sessions = sessions;
    figures.failures = run.failures + (sessions - run.sessions_done - run.failures);
    figures.p50 = percentile(run.latencies_ms, 50);
    figures.p99 = percentile(run.latencies_ms, 99);
    figures.server_cpu_percent =
        100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    figures.kib_per_session = static_cast<double>(total_kib - baseline_kib) / sessions;
    figures.pupil_rss_kib = static_cast<double>(pupil_rss_kib);
    if (!run.latencies_ms.empty())
        figures.bytes_per_step =
            static_cast<double>(run.step_bytes) / static_cast<double>(run.latencies_ms.size());
    return figures;
}

void print(const Figures& f) {
    std::printf("| %d | %.2f | %.2f | %.1f %% | %.2f MiB | %.2f MiB | %.0f | %d |\n", f.sessions, f.p50,
                f.p99, f.server_cpu_percent, f.kib_per_session / 1024, f.pupil_rss_kib / 1024,
                f.bytes_per_step, f.failures);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [SESSIONS]\n", argv[0]);
        return 2;
    }
    const int many = argc > 2 ? std::atoi(argv[2]) : 200;
    ClassroomServer server(argv[1], {"--maximo", std::to_string(many)});
    if (server.port() == 0) {
        std::fprintf(stderr, "the server did not start:\n%s\n", server.output().c_str());
        return 1;
    }
    const long baseline_kib = pss_kib(server.pid());
    const Figures one = play(server, 1, steps_alone, baseline_kib);
    server.wait_for_pupils(0);
    const Figures all = play(server, many, steps_together, baseline_kib);

    std::printf(
        "Bar steps: %d for one session alone, %d each for %d sessions at once; each key %lld to %lld ms "
        "after "
        "the frame of the one before (pupils do not type in step); latency from the key sent to its frame "
        "received.\n\n",
        steps_alone, steps_together, many, static_cast<long long>(shortest_pause.count()),
        static_cast<long long>(longest_pause.count()));
    std::printf(
        "| sessions at once | p50 ms | p99 ms | server CPU (one core) | memory per session (PSS) | "
        "largest pupil RSS | bytes per step | failed sessions |\n|---|---|---|---|---|---|---|---|\n");
    print(one);
    print(all);
    std::printf("\n");
    bool met = true;
    const auto target = [&](bool ok, const char* text) {
        std::printf("%s %s\n", ok ? "met:   " : "MISSED:", text);
        met = met && ok;
    };
    char text[160];
    std::snprintf(text, sizeof text, "p99 at %d sessions (%.2f ms) at most 3 x the p99 of one (%.2f ms)",
                  many, all.p99, 3 * one.p99);
    target(all.p99 <= 3 * one.p99, text);
    std::snprintf(text, sizeof text, "p99 at %d sessions under 10 ms (%.2f ms)", many, all.p99);
    target(all.p99 < 10, text);
    std::snprintf(text, sizeof text, "under 5 MiB a session (%.2f MiB)", all.kib_per_session / 1024);
    target(all.kib_per_session < 5 * 1024, text);
    target(one.failures == 0 && all.failures == 0, "every session played its script");
    return met ? 0 : 1;
}
