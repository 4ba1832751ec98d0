/*
 * Keeps an entry for each held connection together with the counts of those waiting, and picks
 * which one to close when a cap is reached. A connection comes in through add, changes state by
 * its id, and leaves through remove or by being taken out to make room. One mutex guards the map
 * and both counts, which must change together. Close functions are gathered in a list under the
 * lock and called once it is released.
 */
#include "aula/connections.h"

#include <utility>

namespace aula {

ConnectionTable::Id ConnectionTable::add(std::string address, bool per_address, std::function<void()> close) {
    // Declared outside the locked block so that the closes can run after it: the mutex is not
    // recursive, and a close that came back to remove on the same thread would lock it twice.
    Closes closes;
    Id id = 0;
    {
        const std::lock_guard lock(mutex_);
        // Room is made before the newcomer is in the map, so it cannot be the one chosen.
        make_room(address, per_address, closes);
        id = next_++;
        if (per_address) ++waiting_from_[address];
        ++waiting_;
        entries_.emplace(id, Entry{std::move(address), per_address, false, false, false, std::move(close)});
    }
    call(closes);
    return id;
}

// The map runs in order of id, so the first match of each sort is the oldest. With 1 introducing,
// 2 in a request and 3 idle, 3 goes; without 3, 2 goes; 1 goes when nothing else counts.
template <typename Counts>
ConnectionTable::Entries::iterator ConnectionTable::first_to_close(Counts counts) {
    Entries::iterator oldest = entries_.end();
    Entries::iterator introducing = entries_.end();
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (entry->second.live || !counts(entry->second)) continue;
        if (entry->second.idle) return entry;
        auto& first = entry->second.introducing ? introducing : oldest;
        if (first == entries_.end()) first = entry;
    }
    return oldest != entries_.end() ? oldest : introducing;
}

void ConnectionTable::make_room(const std::string& address, bool per_address, Closes& closes) {
    if (per_address) {
        const auto count = waiting_from_.find(address);
        if (count != waiting_from_.end() && count->second >= waiting_per_address_) {
            const auto entry =
                first_to_close([&](const Entry& e) { return e.per_address && e.address == address; });
            // One fewer from this address is also one fewer in all, so a single close serves both
            // caps.
            if (entry != entries_.end()) return take(entry, closes);
        }
    }
    if (waiting_ < static_cast<std::size_t>(waiting_limit_)) return;
    if (const auto entry = first_to_close([](const Entry&) { return true; }); entry != entries_.end())
        take(entry, closes);
}

void ConnectionTable::forwarded_for(Id id, std::string address) {
    Closes closes;
    {
        const std::lock_guard lock(mutex_);
        const auto entry = entries_.find(id);
        if (entry == entries_.end() || (entry->second.per_address && entry->second.address == address))
            return;
        // Out of the counts as it was, and in again as that computer's.
        const bool live = entry->second.live;
        // Being marked live also hides this entry from first_to_close, so make_room cannot close
        // the very connection being moved.
        set_live_locked(entry->second, true);
        entry->second.address = std::move(address);
        entry->second.per_address = true;
        if (!live) {
            make_room(entry->second.address, true, closes);
            set_live_locked(entry->second, false);
        }
    }
    call(closes);
}

void ConnectionTable::set_introducing(Id id, bool introducing) {
    const std::lock_guard lock(mutex_);
    if (const auto entry = entries_.find(id); entry != entries_.end())
        entry->second.introducing = introducing;
}

void ConnectionTable::set_idle(Id id, bool idle) {
    const std::lock_guard lock(mutex_);
    if (const auto entry = entries_.find(id); entry != entries_.end()) entry->second.idle = idle;
}

void ConnectionTable::set_live(Id id, bool live) {
    const std::lock_guard lock(mutex_);
    if (const auto entry = entries_.find(id); entry != entries_.end()) set_live_locked(entry->second, live);
}

// Live entries are in neither count, so an entry's address may change only while it is live.
// Asking for the state it already has does nothing, or a repeated call would count it twice.
void ConnectionTable::set_live_locked(Entry& e, bool live) {
    if (e.live == live) return;
    const int step = live ? -1 : 1;
    if (e.per_address && (waiting_from_[e.address] += step) == 0) waiting_from_.erase(e.address);
    waiting_ = static_cast<std::size_t>(static_cast<long>(waiting_) + step);
    e.live = live;
}

void ConnectionTable::set_close(Id id, std::function<void()> close) {
    const std::lock_guard lock(mutex_);
    if (const auto entry = entries_.find(id); entry != entries_.end()) entry->second.close = std::move(close);
}

void ConnectionTable::remove(Id id) {
    const std::lock_guard lock(mutex_);
    remove_locked(id);
}

void ConnectionTable::remove_locked(Id id) {
    const auto entry = entries_.find(id);
    // An id already taken out to make room is simply ignored here.
    if (entry == entries_.end()) return;
    set_live_locked(entry->second, true);  // out of the waiting counts
    entries_.erase(entry);
}

// Out of the table first: whatever the close does later, the room is made now.
void ConnectionTable::take(Entries::iterator entry, Closes& closes) {
    closes.push_back(std::move(entry->second.close));
    remove_locked(entry->first);
}

void ConnectionTable::close_waiting() {
    Closes closes;
    {
        const std::lock_guard lock(mutex_);
        for (auto entry = entries_.begin(); entry != entries_.end();) {
            // Found before take, which erases the entry and leaves its iterator invalid.
            const auto next = std::next(entry);
            if (!entry->second.live) take(entry, closes);
            entry = next;
        }
    }
    call(closes);
}

void ConnectionTable::call(Closes& closes) {
    for (const auto& close : closes)
        if (close) close();
}

}  // namespace aula
