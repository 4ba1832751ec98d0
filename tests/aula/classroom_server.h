#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The real program serving the classroom on 127.0.0.1 and a free port, its output and errors collected.
class ClassroomServer {
  public:
    explicit ClassroomServer(const std::string& program, std::vector<std::string> extra = {}) {
        int out[2];
        if (::pipe(out) != 0) return;
        std::vector<std::string> arguments = {program, "--aula", "127.0.0.1:0"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output_ = out[0];
        // The start-up lines come in more than one write: the last one says all of them are there.
        read_until([&] { return text_.find("Ctrl+C cierra el aula") != std::string::npos; });
        const std::string marker = "http://127.0.0.1:";
        if (const auto at = text_.find(marker); at != std::string::npos)
            port_ = static_cast<unsigned short>(std::atoi(text_.c_str() + at + marker.size()));
    }
    ~ClassroomServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
    }
    ClassroomServer(const ClassroomServer&) = delete;
    ClassroomServer& operator=(const ClassroomServer&) = delete;

    unsigned short port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& output() const { return text_; }

    // Reads the server's output until done() or for at most five seconds.
    template <typename Done>
    bool read_until(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd watched{output_, POLLIN, 0};
            if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
            char bytes[4096];
            const ssize_t count = ::read(output_, bytes, sizeof bytes);
            if (count <= 0) return done();
            text_.append(bytes, static_cast<std::size_t>(count));
        }
        return true;
    }

    // Reads what the server has written so far, without waiting: a pipe left full would stop it.
    void drain() {
        pollfd watched{output_, POLLIN, 0};
        char bytes[4096];
        while (::poll(&watched, 1, 0) > 0) {
            const ssize_t count = ::read(output_, bytes, sizeof bytes);
            if (count <= 0) return;
            text_.append(bytes, static_cast<std::size_t>(count));
        }
    }

    // Sends the signal and waits (five seconds at most) for the exit status, -1 if it did not end.
    // Never kill(-1): as root that would signal every process of the machine.
    int stop(int signal) {
        if (pid_ <= 0) return -1;
        ::kill(pid_, signal);
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                read_until([] { return false; });
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // Leaves the server's output pipe as small as it can be, for a test that stops reading it.
    void shrink_output() const { ::fcntl(output_, F_SETPIPE_SZ, 4096); }

    // Lowers the descriptors the server may open, as «ulimit -n» before it would have.
    void limit_descriptors(rlim_t count) const {
        if (pid_ <= 0) return;
        const rlimit limit{count, count};
        ::prlimit(pid_, RLIMIT_NOFILE, &limit, nullptr);
    }
    std::size_t descriptors() const {
        std::size_t count = 0;
        DIR* listing = ::opendir(("/proc/" + std::to_string(pid_) + "/fd").c_str());
        if (listing == nullptr) return 0;
        while (const dirent* entry = ::readdir(listing)) count += entry->d_name[0] != '.';
        ::closedir(listing);
        return count;
    }

    // The pupils' processes running now.
    std::vector<pid_t> pupils() const { return children_of(pid_); }

    static std::vector<pid_t> children_of(pid_t parent) {
        std::vector<pid_t> children;
        DIR* tasks = ::opendir(("/proc/" + std::to_string(parent) + "/task").c_str());
        if (tasks == nullptr) return children;
        while (const dirent* task = ::readdir(tasks)) {
            if (task->d_name[0] == '.') continue;
            std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + task->d_name + "/children");
            for (pid_t child; list >> child;) children.push_back(child);
        }
        ::closedir(tasks);
        return children;
    }

    // Waits (five seconds at most, in short steps) until the server has exactly that many pupils' processes.
    bool wait_for_pupils(std::size_t count) const {
        for (int i = 0; i < 500; ++i) {
            if (pupils().size() == count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    unsigned short port_ = 0;
    std::string text_;
};
