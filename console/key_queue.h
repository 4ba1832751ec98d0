#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace console {

// Keys waiting to be read, oldest first, as key bytes: a character's code, or 0 and then a scan code. Like
// a PC's keyboard buffer it holds a few keys only: a key that arrives when it is full pushes out the oldest
// one waiting, so a held key builds no backlog and the key pressed after it is read soon. It never allocates.
class KeyQueue {
  public:
    // The keys that may wait; a key whose 0 has been read is not waiting any more, and is never dropped.
    static constexpr std::size_t type_ahead = 15;

    bool empty() const { return readable() == 0; }
    // Keys waiting, two-byte keys counted once.
    std::size_t size() const { return readable() - (front_half_read_ ? 1 : 0); }
    std::uint8_t front() const {
        const Key& key = ring_[head_];
        return key.scan_code && !front_half_read_ ? 0 : key.code;
    }
    void pop_front() {
        if (ring_[head_].scan_code && !front_half_read_) {
            front_half_read_ = true;
            return;
        }
        front_half_read_ = false;
        head_ = (head_ + 1) % ring_.size();
        --count_;
    }
    // A 0 begins a two-byte key: the byte pushed after it is its scan code, and the key can be read then.
    void push_back(std::uint8_t byte) {
        if (awaiting_scan_code_) {
            ring_[at(count_ - 1)].code = byte;
            awaiting_scan_code_ = false;
            return;
        }
        if (size() == type_ahead) drop_oldest();
        ring_[at(count_)] = Key{byte, byte == 0};
        ++count_;
        awaiting_scan_code_ = byte == 0;
    }

  private:
    struct Key {
        std::uint8_t code;
        bool scan_code;
    };

    std::size_t at(std::size_t index) const { return (head_ + index) % ring_.size(); }
    std::size_t readable() const { return count_ - (awaiting_scan_code_ ? 1 : 0); }
    // A key half read stays in front: the one waiting behind it goes.
    void drop_oldest() {
        if (front_half_read_) ring_[at(1)] = ring_[head_];
        head_ = at(1);
        --count_;
    }

    std::array<Key, type_ahead + 1> ring_{};  // one more for a key half read
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool front_half_read_ = false;
    bool awaiting_scan_code_ = false;
};

}  // namespace console
