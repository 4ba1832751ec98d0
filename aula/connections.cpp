#include "aula/connections.h"

#include <utility>
#include <vector>

namespace aula {

ConnectionTable::Id ConnectionTable::add(std::string address, bool per_address, std::function<void()> close) {
    make_room(address, per_address);
    const Id id = next_++;
    if (per_address) ++waiting_from_[address];
    ++waiting_;
    entries_.emplace(id, Entry{std::move(address), per_address, false, std::move(close)});
    return id;
}

void ConnectionTable::make_room(const std::string& address, bool per_address) {
    if (per_address) {
        const auto count = waiting_from_.find(address);
        if (count != waiting_from_.end() && count->second >= waiting_per_address_)
            for (auto entry = entries_.begin(); entry != entries_.end(); ++entry)
                if (!entry->second.live && entry->second.per_address && entry->second.address == address)
                    return close(entry);
    }
    if (waiting_ < static_cast<std::size_t>(waiting_limit_)) return;
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry)
        if (!entry->second.live) return close(entry);
}

void ConnectionTable::set_live(Id id, bool live) {
    const auto entry = entries_.find(id);
    if (entry == entries_.end() || entry->second.live == live) return;
    Entry& e = entry->second;
    const int step = live ? -1 : 1;
    if (e.per_address && (waiting_from_[e.address] += step) == 0) waiting_from_.erase(e.address);
    waiting_ = static_cast<std::size_t>(static_cast<long>(waiting_) + step);
    e.live = live;
}

void ConnectionTable::set_close(Id id, std::function<void()> close) {
    if (const auto entry = entries_.find(id); entry != entries_.end()) entry->second.close = std::move(close);
}

void ConnectionTable::remove(Id id) {
    const auto entry = entries_.find(id);
    if (entry == entries_.end()) return;
    set_live(id, true);  // out of the waiting counts
    entries_.erase(entry);
}

// Out of the table first: whatever the close does later, the room is made now.
void ConnectionTable::close(Entries::iterator entry) {
    std::function<void()> closing = std::move(entry->second.close);
    remove(entry->first);
    closing();
}

void ConnectionTable::close_waiting() {
    // By id, since a close may end other connections too.
    std::vector<Id> waiting;
    for (const auto& [id, entry] : entries_)
        if (!entry.live) waiting.push_back(id);
    for (const Id id : waiting)
        if (const auto entry = entries_.find(id); entry != entries_.end()) close(entry);
}

}  // namespace aula
