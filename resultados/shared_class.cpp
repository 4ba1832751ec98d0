#include "resultados/shared_class.h"

#include "resultados/open.h"

namespace resultados {
namespace {

// A seat's change that fails is left to the seat's lapse, or to the next change: the class goes on.
template <typename Work>
void quietly(Store* store, Work work) {
    if (store == nullptr) return;
    try {
        work(*store);
    } catch (const StoreError&) {
    }
}

}  // namespace

ClassSnapshot read_shared_class(Store& store, const std::string& class_name, const std::string& server,
                                UnixMillis now) {
    ClassSnapshot snapshot;
    snapshot.read = now;
    store.renew_seats(server, now, now + seat_lease);
    if (const std::optional<ClassSummary> found = store.class_by_name(class_name)) {
        snapshot.pupils = store.pupils(found->id);
        snapshot.questions = store.questions(found->id);
    }
    snapshot.seats = store.seats(class_name, now);
    return snapshot;
}

SharedClass::SharedClass(std::string location, std::string class_name, std::string server, Clock clock)
    : location_(std::move(location)),
      class_name_(std::move(class_name)),
      server_(std::move(server)),
      clock_(std::move(clock)),
      thread_([this] { run(); }) {}

SharedClass::~SharedClass() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

Seat SharedClass::seat(std::string key, std::string pupil, bool connected) const {
    return {class_name_, std::move(key), std::move(pupil), server_, connected, clock_() + seat_lease};
}

void SharedClass::take_seat(std::string key, std::string pupil,
                            std::function<void(std::optional<bool>)> done) {
    const std::lock_guard lock(mutex_);
    asked_.push_back([this, wanted = seat(std::move(key), std::move(pupil), true), done](Store* store) {
        std::optional<bool> taken;
        quietly(store, [&](Store& s) { taken = s.take_seat(wanted, clock_()); });
        done(taken);
    });
    wake_.notify_one();
}

void SharedClass::seat_connected(std::string key, std::string pupil, bool connected) {
    const std::lock_guard lock(mutex_);
    asked_.push_back([this, wanted = seat(std::move(key), std::move(pupil), connected)](Store* store) {
        quietly(store, [&](Store& s) { s.take_seat(wanted, clock_()); });
    });
    wake_.notify_one();
}

void SharedClass::leave_seat(std::string key) {
    const std::lock_guard lock(mutex_);
    asked_.push_back([this, key = std::move(key)](Store* store) {
        quietly(store, [&](Store& s) { s.leave_seat(class_name_, key, server_); });
    });
    wake_.notify_one();
}

ClassSnapshot SharedClass::snapshot() const {
    const std::lock_guard lock(mutex_);
    return snapshot_;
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
        std::deque<std::function<void(Store*)>> asked;
        asked.swap(asked_);
        const bool reading = std::chrono::steady_clock::now() >= next_reading;
        lock.unlock();
        ClassSnapshot read;
        try {
            if (store == nullptr) store = open_store(location_, Opening::create);
        } catch (const StoreError& e) {
            read.problem = e.what();
        }
        for (const auto& ask : asked) ask(store.get());
        try {
            if (reading && store != nullptr) read = read_shared_class(*store, class_name_, server_, clock_());
        } catch (const StoreError& e) {
            read.problem = e.what();
        }
        if (read.read == 0) read.read = clock_();
        lock.lock();
        if (reading) {
            snapshot_ = std::move(read);
            next_reading = std::chrono::steady_clock::now() + class_reading_interval;
        }
    }
}

}  // namespace resultados
