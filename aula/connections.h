#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace aula {

// Every connection the server holds, from its accept to its close: waiting for a request, in its
// handshake, introducing its pupil, being told the room is full, closing, or a live session. Those that are
// not live sessions are capped in all and per address; past a cap the one that has waited longest is closed
// to make room, so a flood of slow or idle connections never keeps a newcomer out. An idle keep-alive
// connection (between two requests) goes before any that is in the middle of one: a browser loading pages
// over several connections at once keeps every request it has made. A page introducing its pupil (its upgrade
// done, within its introduction's time) goes last, after every unfinished request: a phone whose name comes
// late is not the one closed. Safe to call from any thread (the classroom's and the sessions'); a
// connection's close function is called without the table's lock held.
class ConnectionTable {
  public:
    using Id = std::uint64_t;

    ConnectionTable(int waiting_limit, int waiting_per_address)
        : waiting_limit_(waiting_limit), waiting_per_address_(waiting_per_address) {}

    // A new connection from that address, waiting; close() ends it if it has to make room. An address
    // of a proxy (per_address false) counts only in all.
    Id add(std::string address, bool per_address, std::function<void()> close);
    void remove(Id id);
    // How it is closed from now on: the session that holds it has changed.
    void set_close(Id id, std::function<void()> close);
    // A live session is never closed to make room; once it ends, it waits to close like any other.
    void set_live(Id id, bool live);
    // Idle: answered, and waiting for another request that may never come.
    void set_idle(Id id, bool idle);
    // The connection is a proxy's, and its request names the computer it is for: counted as that
    // computer's from now on (which may close that computer's oldest to make room).
    void forwarded_for(Id id, std::string address);
    // A page that has its upgrade and is introducing its pupil, or no longer.
    void set_introducing(Id id, bool introducing);
    // Closes every connection that is not a live session.
    void close_waiting();

  private:
    struct Entry {
        std::string address;
        bool per_address;
        bool live = false;
        bool idle = false;
        bool introducing = false;
        std::function<void()> close;
    };
    using Entries = std::map<Id, Entry>;  // in the order they came: the ids only grow

    using Closes = std::vector<std::function<void()>>;

    // With the lock held: each takes the entries out and leaves their close functions to call after.
    void make_room(const std::string& address, bool per_address, Closes& closes);
    // The oldest waiting connection that `counts`, an idle one first and one introducing its pupil last;
    // none when there is none.
    template <typename Counts>
    Entries::iterator first_to_close(Counts counts);
    void take(Entries::iterator entry, Closes& closes);
    void remove_locked(Id id);
    void set_live_locked(Entry& entry, bool live);
    static void call(Closes& closes);

    std::mutex mutex_;
    int waiting_limit_;
    int waiting_per_address_;
    Entries entries_;
    std::map<std::string, int> waiting_from_;  // per address
    std::size_t waiting_ = 0;
    Id next_ = 1;
};

// A connection's place in the table of connections, held by whichever session has the connection now.
class Ticket {
  public:
    Ticket() = default;
    Ticket(std::shared_ptr<ConnectionTable> table, ConnectionTable::Id id)
        : table_(std::move(table)), id_(id) {}
    Ticket(Ticket&& other) noexcept : table_(std::move(other.table_)), id_(std::exchange(other.id_, 0)) {}
    Ticket& operator=(Ticket&& other) noexcept {
        std::swap(table_, other.table_);
        std::swap(id_, other.id_);
        return *this;
    }
    ~Ticket() {
        if (id_ != 0) table_->remove(id_);
    }

    // A live session is never closed to make room; once it ends, it is again.
    void live(bool live) const {
        if (id_ != 0) table_->set_live(id_, live);
    }
    void idle(bool idle) const {
        if (id_ != 0) table_->set_idle(id_, idle);
    }
    void closed_by(std::function<void()> close) const {
        if (id_ != 0) table_->set_close(id_, std::move(close));
    }
    void forwarded_for(std::string address) const {
        if (id_ != 0) table_->forwarded_for(id_, std::move(address));
    }
    void introducing(bool introducing) const {
        if (id_ != 0) table_->set_introducing(id_, introducing);
    }

  private:
    std::shared_ptr<ConnectionTable> table_;
    ConnectionTable::Id id_ = 0;
};

}  // namespace aula
