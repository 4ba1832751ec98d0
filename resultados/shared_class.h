#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "resultados/store.h"

// A class that several servers share through one store: the names each holds, and the class as all of them
// wrote it, read back for the teacher's page.
namespace resultados {

// The class as the store has it from every server.
struct ClassSnapshot {
    std::vector<PupilRow> pupils;          // what each pupil has done, whichever server they are on
    std::vector<Seat> seats;               // who is in now, and where
    std::vector<ShownQuestion> questions;  // every question shown in the class, with its answers
    std::string problem;                   // why the store could not be read, or empty
    UnixMillis read = 0;                   // when it was read; 0 before the first time
};

// The store is read again this often at most: the teacher's page is up to date within it, plus a batch.
inline constexpr std::chrono::milliseconds class_reading_interval{1'000};

// One round of a server's part in a shared class: its own seats renewed, then the class read.
ClassSnapshot read_shared_class(Store& store, const std::string& class_name, const std::string& server,
                                UnixMillis now);

// A thread of its own, with a store of its own (one connection per thread), that keeps this server's seats
// and reads the class at most once a class_reading_interval, so that neither the Asio loop nor the teacher's
// page ever waits on the store.
class SharedClass {
  public:
    using Clock = std::function<UnixMillis()>;
    // The store is opened on the thread; a store that cannot be opened is a problem of the snapshot.
    SharedClass(std::string location, std::string class_name, std::string server, Clock clock);
    ~SharedClass();
    SharedClass(const SharedClass&) = delete;
    SharedClass& operator=(const SharedClass&) = delete;

    // Asks for a name's seat; `done` hears, on the thread, whether this server has it, or nothing when the
    // store could not be asked.
    void take_seat(std::string key, std::string pupil, std::function<void(std::optional<bool>)> done);
    // The pupil's page went, or came back: the seat stays, shown so.
    void seat_connected(std::string key, std::string pupil, bool connected);
    void leave_seat(std::string key);
    // The last reading; never waits on the store.
    ClassSnapshot snapshot() const;

  private:
    void run();
    Seat seat(std::string key, std::string pupil, bool connected) const;

    const std::string location_, class_name_, server_;
    const Clock clock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(Store*)>> asked_;  // run with none when the store cannot be opened
    ClassSnapshot snapshot_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace resultados
