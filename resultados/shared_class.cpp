#include "resultados/shared_class.h"

#include <algorithm>
#include <utility>

#include "resultados/open.h"

namespace resultados {

ClassSnapshot read_shared_class(Store& store, const std::string& class_name) {
    return ClassReading().read(store, class_name);
}

SharedClass::SharedClass(std::string location, std::string class_name, std::string server, Barred barred)
    : location_(std::move(location)),
      class_name_(std::move(class_name)),
      server_(std::move(server)),
      barred_(std::move(barred)),
      thread_([this](std::stop_token) { run(); }) {}

SharedClass::~SharedClass() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.stop();
}

void SharedClass::ask(Change change) {
    const std::lock_guard lock(mutex_);
    asked_.push_back(std::move(change));
    wake_.notify_one();
}

void SharedClass::take_seat(std::string key, std::string pupil, Answer done) {
    ask({Kind::take, std::move(key), std::move(pupil), true, std::move(done)});
}

void SharedClass::seat_connected(std::string key, std::string pupil, bool connected) {
    ask({Kind::take, std::move(key), std::move(pupil), connected});
}

void SharedClass::leave_seat(std::string key) { ask({Kind::leave, std::move(key)}); }

void SharedClass::bar_name(std::string key) { ask({Kind::bar, std::move(key)}); }

ClassSnapshot SharedClass::snapshot() const {
    const std::lock_guard lock(mutex_);
    return snapshot_;
}

std::size_t SharedClass::waiting() const {
    const std::lock_guard lock(mutex_);
    return waiting_;
}

// Only the latest change of a name waits: it says all the store needs of that name. A bar is never replaced
// (nothing after it could undo it). At the bound the oldest goes: a take is made again when the store is
// back, and a leave when the seats are next renewed, which names the ones held.
void SharedClass::accept(Change change) {
    if (const auto before =
            std::find_if(pending_.begin(), pending_.end(),
                         [&](const Change& c) { return c.key == change.key && c.kind != Kind::bar; });
        before != pending_.end()) {
        if (before->done && change.kind == Kind::take && !change.done)
            change.done = std::move(before->done);
        else if (before->done)
            before->done(std::nullopt);
        pending_.erase(before);
    }
    if (change.kind == Kind::take)
        held_.insert_or_assign(change.key, Held{change.pupil, change.connected});
    else
        held_.erase(change.key);
    pending_.push_back(std::move(change));
    if (pending_.size() > max_waiting_seat_changes) {
        auto oldest = std::find_if(pending_.begin(), pending_.end(),
                                   [](const Change& c) { return c.kind != Kind::bar; });
        if (oldest == pending_.end()) oldest = pending_.begin();
        if (oldest->done) oldest->done(std::nullopt);
        pending_.erase(oldest);
    }
}

void SharedClass::take_again_what_is_held() {
    for (const auto& seat : std::map(held_))
        if (std::none_of(pending_.begin(), pending_.end(),
                         [&](const Change& c) { return c.key == seat.first; }))
            accept({Kind::take, seat.first, seat.second.pupil, seat.second.connected});
    lost_ = false;
}

std::optional<SeatAnswer> SharedClass::apply(Store& store, const Change& change) {
    switch (change.kind) {
        case Kind::take:
            return store.take_seat({class_name_, change.key, change.pupil, server_, change.connected},
                                   seat_lease);
        case Kind::leave:
            store.leave_seat(class_name_, change.key, server_);
            break;
        case Kind::bar:
            store.bar_name(class_name_, change.key);
            break;
    }
    return std::nullopt;
}

// In order, up to the first the store fails: the rest wait for the next round, and whoever waits for an
// answer hears there is none for now. Returns why the store failed, or empty when all is written.
std::string SharedClass::apply_waiting(Store* store) {
    if (lost_ && store != nullptr) take_again_what_is_held();
    std::string problem;
    while (!pending_.empty() && store != nullptr && problem.empty()) {
        Change& change = pending_.front();
        std::optional<SeatAnswer> answer;
        try {
            answer = apply(*store, change);
        } catch (const std::exception& e) {
            problem = e.what();
            continue;
        }
        // Another server had the name, or it is barred: this server does not hold it.
        if (answer && answer != SeatAnswer::taken) held_.erase(change.key);
        if (change.done) change.done(answer);
        pending_.pop_front();
    }
    if (!pending_.empty()) lost_ = true;
    {
        const std::lock_guard lock(mutex_);
        waiting_ = pending_.size();
    }
    for (Change& change : pending_)
        if (change.done) std::exchange(change.done, {})(std::nullopt);
    return problem;
}

// A seat that was not there to renew is taken again in the next round.
void SharedClass::renew(Store& store) {
    std::vector<std::string> keys;
    for (const auto& [key, held] : held_) keys.push_back(key);
    if (store.renew_seats(server_, keys, seat_lease) < keys.size()) lost_ = true;
}

// Seats are asked for as they come; the class is read when the interval has passed since the last reading.
void SharedClass::run() {
    std::unique_ptr<Store> store;
    auto next_reading = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (asked_.empty() && std::chrono::steady_clock::now() < next_reading) {
            wake_.wait_until(lock, next_reading);
            continue;
        }
        std::deque<Change> asked;
        asked.swap(asked_);
        const bool reading = std::chrono::steady_clock::now() >= next_reading;
        lock.unlock();
        for (Change& change : asked) accept(std::move(change));
        ClassSnapshot read;
        try {
            if (store == nullptr) store = open_store(location_, Opening::create);
        } catch (const std::exception& e) {
            read.problem = e.what();
        }
        if (std::string failed = apply_waiting(store.get()); read.problem.empty())
            read.problem = std::move(failed);
        try {
            if (reading && read.problem.empty()) {
                renew(*store);
                read = reading_.read(*store, class_name_);
                if (barred_) barred_(read.barred);
            }
        } catch (const std::exception& e) {
            // Anything this thread let out would end the whole server, and the class with it.
            read.problem = e.what();
            lost_ = true;
        }
        lock.lock();
        if (reading) {
            // While the store is away the teacher still sees the class as last read, told why it is not
            // newer.
            if (read.problem.empty())
                snapshot_ = std::move(read);
            else
                snapshot_.problem = std::move(read.problem);
            next_reading = std::chrono::steady_clock::now() + class_reading_interval;
        }
    }
}

}  // namespace resultados
