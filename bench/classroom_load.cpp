// Many pupils at once on the classroom server, through the real program: every page goes to the first
// question of a topic and then steps the bar down and up on a fixed schedule. The figures are the
// key-to-frame latency the page sees, the server's CPU per relayed key, the memory each pupil costs (the
// server and every pupil's process, shared pages counted once: PSS) and how long a page takes to join.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aula/beast.h"
#include "classroom_server.h"
#include "page_screen.h"

namespace {

using namespace aula::names;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr std::chrono::milliseconds settled{300};  // this long without a message: the screen is still
constexpr std::chrono::seconds stepping_time{6};
// Just under the server's 30 keys a second, so that no key is dropped by its rate limit.
constexpr std::chrono::microseconds key_limit_period{34500};
constexpr std::chrono::milliseconds slow_period{200};
// Pages that join one by one while the others step, each from an address of its own.
constexpr std::chrono::milliseconds probe_every{250};
constexpr int client_threads = 4;

// What one client thread saw; merged once the run is over.
struct Tally {
    std::vector<double> latencies_ms;
    std::vector<double> joins_ms;        // the pages of the run, connect to first cells
    std::vector<double> probe_joins_ms;  // pages joining while the others step
    long keys = 0;
    int failures = 0;
};

struct Progress {
    std::atomic<int> ready{0};  // on the question screen, still
    std::atomic<int> done{0};   // stepped through, or failed
};

// The loopback address of page i: a few pages per address, so that the server's per-address limits
// apply as they would to a class of computers.
tcp::endpoint local_address(int i) {
    const net::ip::address_v4::bytes_type bytes{127, static_cast<unsigned char>(1 + i / 50000),
                                                static_cast<unsigned char>(i / 200 % 250),
                                                static_cast<unsigned char>(1 + i % 200)};
    return tcp::endpoint(net::ip::address_v4(bytes), 0);
}

class LoadSession : public std::enable_shared_from_this<LoadSession> {
  public:
    LoadSession(net::io_context& io, unsigned short port, int index, bool probe, Tally& tally,
                Progress& progress)
        : ws_(io),
          timer_(io),
          port_(port),
          index_(index),
          probe_(probe),
          tally_(tally),
          progress_(progress) {}

    void start() {
        connecting_ = Clock::now();
        auto& socket = beast::get_lowest_layer(ws_).socket();
        beast::error_code error;
        socket.open(tcp::v4(), error);
        if (!error) socket.bind(local_address(index_), error);
        if (error) return fail();
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(60));
        beast::get_lowest_layer(ws_).async_connect(
            tcp::endpoint(net::ip::make_address("127.0.0.1"), port_),
            [self = shared_from_this()](beast::error_code error) { self->connected(error); });
    }

    // Steps the bar, a key every period from first_key on; or, answering, plays on: the keys Intro, c and an
    // arrow in turn answer (again, after an error, on the next option), go on, and start the next topic from
    // the menu. Answering keys are not timed, since some leave the screen as it is.
    void begin(Clock::time_point first_key, std::chrono::microseconds period, int keys,
               bool answering = false) {
        answering_ = answering;
        next_key_ = first_key;
        period_ = period;
        keys_left_ = keys;
        stepping_ = true;
        schedule();
    }

  private:
    void connected(beast::error_code error) {
        if (error) return fail();
        auto& layer = beast::get_lowest_layer(ws_);
        layer.socket().set_option(tcp::no_delay(true), error);  // as browsers do
        layer.expires_never();
        const std::string host = "127.0.0.1:" + std::to_string(port_);
        ws_.set_option(websocket::stream_base::decorator([host](websocket::request_type& request) {
            request.set(http::field::origin, "http://" + host);
        }));
        ws_.async_handshake(host, "/sesion", [self = shared_from_this()](beast::error_code error) {
            if (error) return self->fail();
            // Who the pupil is comes first, as a page's name does.
            self->send("\nPágina " + std::to_string(self->index_));
            if (!self->probe_)
                for (const char* key : {"c", "2", "3"}) self->send(key);
            self->read();
        });
    }

    void send(std::string key) {
        outgoing_.push_back(std::move(key));
        if (outgoing_.size() == 1) write_next();
    }

    void write_next() {
        ws_.text(true);
        ws_.async_write(net::buffer(outgoing_.front()),
                        [self = shared_from_this()](beast::error_code error, std::size_t) {
                            if (error) return self->fail();
                            self->outgoing_.pop_front();
                            if (!self->outgoing_.empty()) self->write_next();
                        });
    }

    void read() {
        buffer_.clear();
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->message(error);
        });
    }

    void message(beast::error_code error) {
        if (finished_) return;
        if (error) return fail();
        const auto data = buffer_.cdata();
        const std::string_view bytes(static_cast<const char*>(data.data()), data.size());
        if (bytes.empty() || bytes[0] != '\x02') return read();
        if (!joined_) {
            joined_ = true;
            const double join = Milliseconds(Clock::now() - connecting_).count();
            (probe_ ? tally_.probe_joins_ms : tally_.joins_ms).push_back(join);
            if (probe_) return finish();
        }
        screen_.apply(bytes);
        if (stepping_ && !answering_ && !sent_.empty()) {
            tally_.latencies_ms.push_back(Milliseconds(Clock::now() - sent_.front()).count());
            sent_.pop_front();
            if (keys_left_ == 0 && sent_.empty()) return finish();
        } else if (!stepping_ && !ready_ && screen_.row(2).find("TEMA") != std::string::npos) {
            // Ready once the question has stayed still for a moment: a later frame restarts the wait.
            timer_.expires_after(settled);
            timer_.async_wait([self = shared_from_this()](beast::error_code error) {
                if (error || self->ready_) return;
                self->ready_ = true;
                ++self->progress_.ready;
            });
        }
        read();
    }

    void schedule() {
        if (keys_left_ == 0) {
            if (answering_) finish();
            return;
        }
        timer_.expires_at(next_key_);
        timer_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (error || self->finished_) return;
            // Four answers sweeping the bar down, four sweeping it up: the right option is met wherever the
            // bar starts, since it stops at the first and the last.
            static constexpr const char* playing[] = {"\r", "c", "\x1b[B", "\r", "c", "\x1b[A"};
            if (self->answering_)
                self->send(playing[self->keys_left_ / 12 % 2 * 3 + self->keys_left_ % 3]);
            else {
                self->sent_.push_back(Clock::now());
                self->send(self->keys_left_ % 2 == 0 ? "\x1b[B" : "\x1b[A");
            }
            ++self->tally_.keys;
            --self->keys_left_;
            self->next_key_ += self->period_;
            self->schedule();
        });
    }

    void finish() {
        finished_ = true;
        timer_.cancel();
        if (!probe_) ++progress_.done;
        ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
    }

    void fail() {
        if (finished_) return;
        finished_ = true;
        ++tally_.failures;
        if (!probe_) {
            if (!ready_) ++progress_.ready;
            ++progress_.done;
        }
        timer_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    websocket::stream<beast::tcp_stream> ws_;
    net::steady_timer timer_;
    unsigned short port_;
    int index_;
    bool probe_;
    Tally& tally_;
    Progress& progress_;
    beast::flat_buffer buffer_;
    std::deque<std::string> outgoing_;
    std::deque<Clock::time_point> sent_;
    PageScreen screen_;
    Clock::time_point connecting_;
    Clock::time_point next_key_;
    std::chrono::microseconds period_{};
    int keys_left_ = 0;
    bool joined_ = false;
    bool ready_ = false;
    bool stepping_ = false;
    bool answering_ = false;
    bool finished_ = false;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p / 100 * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// A field of /proc/PID/FILE, the number after its name, in KiB.
long proc_kib(pid_t pid, const char* file, const std::string& name) {
    std::ifstream lines("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name, 0) == 0) return std::stol(line.substr(name.size()));
    return 0;
}

// User and system time of a process (all its threads), in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stol(field);
    return ticks;
}

struct Scenario {
    int sessions;
    std::chrono::microseconds period;
    bool in_step;  // every page keys at the same instant; otherwise each at its own offset
};

struct Figures {
    Scenario scenario;
    double p50 = 0, p99 = 0, max = 0;
    double cpu_us_per_key = 0;
    double server_cores = 0;  // the server's CPU over the stepping, in cores
    double pss_mib_per_pupil = 0;
    double join_p50 = 0, join_max = 0;  // the run's own pages, joining together
    double probe_p50 = 0, probe_max = 0;
    int failures = 0;
};

// The client threads, each with its io_context.
class Clients {
  public:
    Clients() {
        for (int i = 0; i < client_threads; ++i) {
            contexts_.push_back(std::make_unique<net::io_context>(1));
            guards_.emplace_back(net::make_work_guard(*contexts_.back()));
        }
        for (auto& context : contexts_) threads_.emplace_back([&context] { context->run(); });
    }
    ~Clients() {
        guards_.clear();
        for (auto& context : contexts_) context->stop();
        for (auto& thread : threads_) thread.join();
    }
    Clients(const Clients&) = delete;
    Clients& operator=(const Clients&) = delete;

    net::io_context& context(int i) { return *contexts_[static_cast<std::size_t>(i % client_threads)]; }
    Tally& tally(int i) { return tallies_[static_cast<std::size_t>(i % client_threads)]; }
    // Runs f on every client thread and waits for it.
    template <typename F>
    void on_each(F f) {
        std::vector<std::future<void>> finished;
        for (int i = 0; i < client_threads; ++i)
            finished.push_back(net::post(context(i), std::packaged_task<void()>([&f, i] { f(i); })));
        for (auto& f_done : finished) f_done.wait();
    }
    Tally merged() {
        Tally all;
        on_each([&](int i) {
            static std::mutex merging;
            const std::lock_guard lock(merging);
            const Tally& t = tally(i);
            for (auto [from, to] :
                 {std::pair{&t.latencies_ms, &all.latencies_ms}, std::pair{&t.joins_ms, &all.joins_ms},
                  std::pair{&t.probe_joins_ms, &all.probe_joins_ms}})
                to->insert(to->end(), from->begin(), from->end());
            all.keys += t.keys;
            all.failures += t.failures;
            tally(i) = {};
        });
        return all;
    }

  private:
    std::vector<std::unique_ptr<net::io_context>> contexts_;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards_;
    std::vector<std::thread> threads_;
    Tally tallies_[client_threads];
};

// Polls (a bench may) until the condition holds or the time is up, reading the server's output meanwhile.
template <typename Done>
bool wait_until(ClassroomServer& server, Done done, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        server.drain();
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Pages are numbered from first_page on: their names and addresses, so that two servers of one class get
// pupils of different names.
Figures play(ClassroomServer& server, Clients& clients, const Scenario& scenario, long baseline_kib,
             int first_page = 0) {
    Progress progress;
    std::vector<std::shared_ptr<LoadSession>> sessions;
    std::minstd_rand random{std::random_device{}()};
    for (int i = 0; i < scenario.sessions; ++i)
        sessions.push_back(std::make_shared<LoadSession>(clients.context(i), server.port(), first_page + i,
                                                         false, clients.tally(i), progress));
    // Together: all at once; staggered: one by one over a second.
    const auto join_start = Clock::now();
    for (int i = 0; i < scenario.sessions; ++i) {
        if (!scenario.in_step)
            std::this_thread::sleep_until(join_start + std::chrono::seconds(1) * i / scenario.sessions);
        net::post(clients.context(i),
                  [session = sessions[static_cast<std::size_t>(i)]] { session->start(); });
    }
    wait_until(
        server, [&] { return progress.ready == scenario.sessions; }, std::chrono::seconds(120));

    long total_kib = proc_kib(server.pid(), "smaps_rollup", "Pss:");
    for (const pid_t pupil : server.pupils()) total_kib += proc_kib(pupil, "smaps_rollup", "Pss:");
    const int keys = static_cast<int>(stepping_time / scenario.period);
    const auto first_key = Clock::now() + std::chrono::milliseconds(100);
    const long ticks_before = cpu_ticks(server.pid());
    for (int i = 0; i < scenario.sessions; ++i) {
        const auto offset = scenario.in_step ? std::chrono::microseconds(0)
                                             : std::chrono::microseconds(std::uniform_int_distribution<long>(
                                                   0, scenario.period.count() - 1)(random));
        net::post(clients.context(i),
                  [session = sessions[static_cast<std::size_t>(i)], first_key, offset, &scenario, keys] {
                      session->begin(first_key + offset, scenario.period, keys);
                  });
    }
    int probes = 0;
    while (progress.done < scenario.sessions && Clock::now() < first_key + stepping_time * 3) {
        std::this_thread::sleep_for(probe_every);
        server.drain();
        if (Clock::now() < first_key + stepping_time) {
            const int index = 100000 + first_page + probes++;
            auto probe = std::make_shared<LoadSession>(clients.context(index), server.port(), index, true,
                                                       clients.tally(index), progress);
            net::post(clients.context(index), [probe] { probe->start(); });
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - first_key).count();
    const long ticks = cpu_ticks(server.pid()) - ticks_before;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the probes' last joins
    const Tally tally = clients.merged();

    Figures f{scenario};
    f.p50 = percentile(tally.latencies_ms, 50);
    f.p99 = percentile(tally.latencies_ms, 99);
    f.max = percentile(tally.latencies_ms, 100);
    const double cpu_seconds = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    f.cpu_us_per_key = tally.keys > 0 ? cpu_seconds / static_cast<double>(tally.keys) * 1e6 : 0;
    f.server_cores = cpu_seconds / seconds;
    f.pss_mib_per_pupil = static_cast<double>(total_kib - baseline_kib) / scenario.sessions / 1024;
    f.join_p50 = percentile(tally.joins_ms, 50);
    f.join_max = percentile(tally.joins_ms, 100);
    f.probe_p50 = percentile(tally.probe_joins_ms, 50);
    f.probe_max = percentile(tally.probe_joins_ms, 100);
    f.failures = tally.failures;
    return f;
}

void print(const Figures& f) {
    std::printf(
        "| %d | %.0f ms | %s | %.2f | %.2f | %.2f | %.1f | %.2f | %.2f MiB | %.1f / %.1f | %.1f / %.1f | %d "
        "|\n",
        f.scenario.sessions, std::chrono::duration<double, std::milli>(f.scenario.period).count(),
        f.scenario.in_step ? "in step" : "staggered", f.p50, f.p99, f.max, f.cpu_us_per_key, f.server_cores,
        f.pss_mib_per_pupil, f.join_p50, f.join_max, f.probe_p50, f.probe_max, f.failures);
    std::fflush(stdout);
}

std::string load_average() {
    double load[3] = {};
    if (::getloadavg(load, 3) != 3) return "?";
    char text[48];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", load[0], load[1], load[2]);
    return text;
}

}  // namespace

// A school's class on two servers, 200 pages each at the key limit, both at once: the key's frame with the
// class kept in one PostgreSQL database, against each server keeping its own SQLite file, in this run.
void two_servers_of_one_class(const char* program, const std::vector<std::string>& options,
                              const std::string& database) {
    constexpr int pages = 200;
    const std::string folder = std::getenv("XDG_DATA_HOME");
    for (const bool shared : {false, true}) {
        std::vector<std::unique_ptr<ClassroomServer>> servers;
        for (int s = 0; s < 2; ++s) {
            std::vector<std::string> these = options;
            const std::string file = folder + "/servidor-" + std::to_string(s) + ".sqlite";
            for (const std::string& option :
                 {std::string("--clase"), std::string("Dos servidores"), std::string("--resultados"),
                  shared ? database : file, std::string("--maximo"), std::to_string(pages + 20)})
                these.push_back(option);
            servers.push_back(std::make_unique<ClassroomServer>(program, these));
            if (servers.back()->port() == 0) {
                std::fprintf(stderr, "the server did not start:\n%s\n", servers.back()->output().c_str());
                return;
            }
        }
        Figures figures[2];
        std::vector<std::thread> runs;
        for (int s = 0; s < 2; ++s)
            runs.emplace_back([&, s] {
                Clients clients;
                const long baseline_kib = proc_kib(servers[s]->pid(), "smaps_rollup", "Pss:");
                figures[s] =
                    play(*servers[s], clients, {pages, key_limit_period, false}, baseline_kib, s * pages);
            });
        for (std::thread& run : runs) run.join();
        std::printf(
            "two servers of one class, %d pages each at the key limit, %s: p99 %.2f / %.2f ms, "
            "max %.2f / %.2f ms, %d failed\n",
            pages, shared ? "one PostgreSQL database" : "a SQLite file each", figures[0].p99, figures[1].p99,
            figures[0].max, figures[1].max, figures[0].failures + figures[1].failures);
    }
}

// The same 200 pages at the key limit on servers that record and on servers that do not, in turns within
// this run (off, on, on, off, off, on: neither side always goes first, nor always after the other), so
// that the machine's load falls on both: recording may cost the key's frame at most a fifth more at the
// 99th percentile, the median of each side's turns compared.
bool recording_costs_little(const char* program, Clients& clients, std::vector<std::string> options) {
    constexpr int pages = 200;
    std::vector<double> p99[2];
    std::printf("Recording on and off in turns, %d pages at the key limit, staggered; load average %s\n",
                pages, load_average().c_str());
    for (const bool recording : {false, true, true, false, false, true}) {
        std::vector<std::string> these = options;
        if (!recording) these.emplace_back("--sin-resultados");
        ClassroomServer server(program, these);
        if (server.port() == 0) return false;
        const long baseline_kib = proc_kib(server.pid(), "smaps_rollup", "Pss:");
        p99[recording].push_back(play(server, clients, {pages, key_limit_period, false}, baseline_kib).p99);
        std::printf("  recording %-3s p99 %.2f ms (load average %s)\n", recording ? "on" : "off",
                    p99[recording].back(), load_average().c_str());
        // Every pupil gone before the next server starts, so that no turn pays for the last one's exits.
        server.stop(SIGTERM);
    }
    const double on = percentile(p99[1], 50), off = percentile(p99[0], 50);
    const double ratio = on / std::max(off, 0.01);
    const bool ok = ratio <= 1.2;
    std::printf(
        "%s %d pages at the key limit, staggered: p99 %.2f ms recording, %.2f ms not (%.2f x), "
        "medians of three turns each\n",
        ok ? "met:   " : "MISSED:", pages, on, off, ratio);
    return ok;
}

// Pupils answering as fast as the key limit lets them for minutes, recording on (into a SQLite file): the
// server must live through it, every page to the end. Prints what the store kept, for `sqlite3` to count.
int answering(const char* program, int pages, std::chrono::seconds length) {
    char folder[] = "/tmp/bench_aula_XXXXXX";
    if (::mkdtemp(folder) == nullptr) return 1;
    ::setenv("XDG_DATA_HOME", folder, 1);
    ClassroomServer server(program, {"--maximo", std::to_string(pages + 20), "--limite", "vuelta=1",
                                     "--limite", "sesiones=" + std::to_string(pages * 2)});
    if (server.port() == 0) {
        std::fprintf(stderr, "the server did not start:\n%s\n", server.output().c_str());
        return 1;
    }
    Clients clients;
    Progress progress;
    std::vector<std::shared_ptr<LoadSession>> sessions;
    const auto join_start = Clock::now();
    for (int i = 0; i < pages; ++i) {
        sessions.push_back(std::make_shared<LoadSession>(clients.context(i), server.port(), i, false,
                                                         clients.tally(i), progress));
        std::this_thread::sleep_until(join_start + std::chrono::seconds(5) * i / pages);
        net::post(clients.context(i), [session = sessions.back()] { session->start(); });
    }
    wait_until(
        server, [&] { return progress.ready == pages; }, std::chrono::seconds(120));
    const int keys = static_cast<int>(length / key_limit_period);
    const auto first_key = Clock::now() + std::chrono::milliseconds(100);
    std::minstd_rand random{std::random_device{}()};
    for (int i = 0; i < pages; ++i) {
        const std::chrono::microseconds offset(
            std::uniform_int_distribution<long>(0, key_limit_period.count() - 1)(random));
        net::post(clients.context(i),
                  [session = sessions[static_cast<std::size_t>(i)], first_key, offset, keys] {
                      session->begin(first_key + offset, key_limit_period, keys, true);
                  });
    }
    const bool ended = wait_until(
        server, [&] { return progress.done == pages; }, length + std::chrono::seconds(60));
    const double seconds = std::chrono::duration<double>(Clock::now() - first_key).count();
    const bool alive = ::waitpid(server.pid(), nullptr, WNOHANG) == 0;
    const Tally tally = clients.merged();
    std::printf(
        "%d pages answering at the key limit for %.0f s, recording on: %ld keys sent, %d pages failed, "
        "every page to the end: %s, the server %s\n",
        pages, seconds, tally.keys, tally.failures, ended ? "yes" : "no", alive ? "alive" : "DEAD");
    if (!alive) std::printf("its last words:\n%s\n", server.output().c_str());
    std::printf("the store: %s/trivelmandusa/resultados.sqlite\n", folder);
    return alive && ended && tally.failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [SESSIONS...] | PROGRAM --respondiendo PAGES SECONDS\n",
                     argv[0]);
        return 2;
    }
    if (argc == 5 && std::string(argv[2]) == "--respondiendo")
        return answering(argv[1], std::atoi(argv[3]), std::chrono::seconds(std::atoi(argv[4])));
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1, 50, 200, 500};
    const int most = *std::max_element(counts.begin(), counts.end());
    // The runs follow each other closely: the rate of new sessions is not what is measured.
    // The classroom records, as it does by default, into a folder of the benchmark's own; a page that
    // closes leaves its quiz for a second only, not the two minutes a phone gets.
    char folder[] = "/tmp/bench_aula_XXXXXX";
    if (::mkdtemp(folder) == nullptr) return 1;
    ::setenv("XDG_DATA_HOME", folder, 1);
    const std::vector<std::string> options = {
        "--maximo", std::to_string(most + 20), "--limite", "vuelta=1", "--limite", "sesiones=1000"};
    ClassroomServer server(argv[1], options);
    if (server.port() == 0) {
        std::fprintf(stderr, "the server did not start:\n%s\n", server.output().c_str());
        return 1;
    }
    const long baseline_kib = proc_kib(server.pid(), "smaps_rollup", "Pss:");
    Clients clients;

    std::printf(
        "%u cores; %d client threads. Every page goes to a question, then steps the bar for %lld s: a key "
        "every 200 ms, or at the key limit (every %.1f ms); in step (every page at the same instant) or "
        "staggered. Latency from the key sent to its frame received. Joins: connect to the first frame, "
        "for the run's pages (all at once in step, over a second staggered) and for a page joining every "
        "%lld ms while the others step.\n\n",
        std::thread::hardware_concurrency(), client_threads, static_cast<long long>(stepping_time.count()),
        key_limit_period.count() / 1000.0, static_cast<long long>(probe_every.count()));
    std::printf(
        "| pages | key every | keys | p50 ms | p99 ms | max ms | server CPU per key µs | server cores | "
        "PSS per pupil | join p50 / max ms | join while stepping p50 / max ms | failed |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::vector<Figures> all;
    for (const int count : counts)
        for (const auto period : {std::chrono::microseconds(slow_period), key_limit_period})
            for (const bool in_step : {false, true}) {
                all.push_back(play(server, clients, {count, period, in_step}, baseline_kib));
                print(all.back());
                wait_until(
                    server, [&] { return server.pupils().empty(); }, std::chrono::seconds(20));
            }
    std::printf("\n");
    bool met = true;
    for (const Figures& f : all) {
        char text[160];
        std::snprintf(text, sizeof text, "%d pages, a key every %.1f ms, %s: p99 %.2f ms, joining %.1f ms",
                      f.scenario.sessions, f.scenario.period.count() / 1000.0,
                      f.scenario.in_step ? "in step" : "staggered", f.p99, f.probe_max);
        // The targets hold where the machine has the cores for the pupils' processes as well.
        const bool ok =
            f.failures == 0 && (std::thread::hardware_concurrency() < 4 || (f.p99 < 10 && f.probe_max < 10));
        std::printf("%s %s\n", ok ? "met:   " : "MISSED:", text);
        met = met && ok;
    }
    met = recording_costs_little(argv[1], clients, options) && met;
    // Where bench/run gives a PostgreSQL database (empty: none here).
    if (const char* database = std::getenv("TRIVEL_BENCH_PG"); database != nullptr && *database != '\0')
        two_servers_of_one_class(argv[1], options, database);
    std::filesystem::remove_all(folder);
    return met ? 0 : 1;
}
