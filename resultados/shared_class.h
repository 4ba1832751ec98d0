#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "resultados/class_reading.h"
#include "resultados/store.h"
#include "sistema/worker_thread.h"

// A class that several servers share through one store: the names each holds, and the class as all of them
// wrote it, read back for the teacher's page.
namespace resultados {

// The store is read again this often at most: the teacher's page is up to date within it, plus a batch.
inline constexpr std::chrono::milliseconds class_reading_interval{1'000};
// The changes to this server's seats that wait for a store that fails, one per name at most: far more names
// than a server's pupils of one class.
inline constexpr std::size_t max_waiting_seat_changes = 10'000;

// The class as every server of it wrote it, read whole.
ClassSnapshot read_shared_class(Store& store, const std::string& class_name);

// A thread of its own, with a store of its own (one connection per thread), that keeps this server's seats
// and reads the class at most once a class_reading_interval, so that neither the Asio loop nor the teacher's
// page ever waits on the store. A change to a seat that the store could not take waits, in order, and is
// written when the store is back; the seats still held are taken again then, since they may have lapsed.
class SharedClass {
  public:
    using Barred = std::function<void(const std::vector<std::string>& keys)>;
    // The store is opened on the thread; a store that cannot be opened is a problem of the snapshot.
    // `barred` hears, on the thread, after each reading, the keys of the names barred from the class.
    SharedClass(std::string location, std::string class_name, std::string server, Barred barred = {});
    ~SharedClass();
    SharedClass(const SharedClass&) = delete;
    SharedClass& operator=(const SharedClass&) = delete;

    using Answer = std::function<void(std::optional<SeatAnswer>)>;
    // Asks for a name's seat; `done` hears, on the thread, the store's answer, or nothing when the store
    // could not be asked (the seat is then taken once it can be).
    void take_seat(std::string key, std::string pupil, Answer done);
    // The pupil's page went, or came back: the seat stays, shown so.
    void seat_connected(std::string key, std::string pupil, bool connected);
    void leave_seat(std::string key);
    // The teacher expelled the name: barred for the class on every server.
    void bar_name(std::string key);
    // The last reading; never waits on the store.
    ClassSnapshot snapshot() const;
    // The changes that wait for the store, as of the last round.
    std::size_t waiting() const;

  private:
    enum class Kind { take, leave, bar };
    struct Change {
        Kind kind;
        std::string key;
        std::string pupil = {};
        bool connected = true;
        Answer done = {};
    };
    struct Held {
        std::string pupil;
        bool connected;
    };

    void ask(Change change);
    void run();
    void accept(Change change);
    void take_again_what_is_held();
    std::string apply_waiting(Store* store);
    std::optional<SeatAnswer> apply(Store& store, const Change& change);
    void renew(Store& store);

    const std::string location_, class_name_, server_;
    const Barred barred_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Change> asked_;
    ClassSnapshot snapshot_;
    std::size_t waiting_ = 0;
    bool stopping_ = false;
    // The thread's own: the changes not yet written, and the seats this server means to hold.
    std::deque<Change> pending_;
    std::map<std::string, Held> held_;
    bool lost_ = false;  // seats held may be missing from the store: the store failed, or they lapsed
    ClassReading reading_;
    sistema::WorkerThread thread_;
};

}  // namespace resultados
