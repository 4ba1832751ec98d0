#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/keys.h"

namespace console {

// Keys waiting to be read, oldest first, as key bytes: a character's code, or 0 and then a scan code. Like
// a PC's keyboard buffer it holds a few keys only: a key that arrives when it is full pushes out the oldest
// one waiting, so a held key builds no backlog and the key pressed after it is read soon. It never allocates.
// A click comes as the decoder gives it, 0, its scan code, its column and its row; it is read as 0 and its
// scan code, and its cell is the one last_click tells once it has been read.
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
        if (ring_[head_].scan_code && ring_[head_].code == scan_byte(ScanCode::click))
            last_click_ = ring_[head_].cell;
        front_half_read_ = false;
        head_ = (head_ + 1) % ring_.size();
        --count_;
    }
    // A 0 begins a two-byte key: the byte pushed after it is its scan code, and the key can be read then.
    void push_back(std::uint8_t byte) {
        switch (awaiting_) {
            case Awaiting::scan_code:
                ring_[at(count_ - 1)].code = byte;
                awaiting_ = byte == scan_byte(ScanCode::click) ? Awaiting::click_column : Awaiting::key;
                return;
            case Awaiting::click_column:
                ring_[at(count_ - 1)].cell.column = byte;
                awaiting_ = Awaiting::click_row;
                return;
            case Awaiting::click_row:
                ring_[at(count_ - 1)].cell.row = byte;
                awaiting_ = Awaiting::key;
                return;
            case Awaiting::key:
                break;
        }
        if (size() == type_ahead) drop_oldest();
        ring_[at(count_)] = Key{byte, byte == 0, {}};
        ++count_;
        if (byte == 0) awaiting_ = Awaiting::scan_code;
    }
    // The cell of the click read last.
    ClickedCell last_click() const { return last_click_; }

  private:
    struct Key {
        std::uint8_t code;
        bool scan_code;
        ClickedCell cell;
    };
    // What the next byte pushed is: a key of its own, or the rest of the last one.
    enum class Awaiting : std::uint8_t { key, scan_code, click_column, click_row };

    std::size_t at(std::size_t index) const { return (head_ + index) % ring_.size(); }
    std::size_t readable() const { return count_ - (awaiting_ != Awaiting::key ? 1 : 0); }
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
    Awaiting awaiting_ = Awaiting::key;
    ClickedCell last_click_;
};

}  // namespace console
