#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace console {

// Key bytes waiting to be read, oldest first: a ring that grows only when more keys wait than ever did, so
// queueing and reading keys allocates nothing once it has its size (a deque allocates as it moves on).
class KeyQueue {
  public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    std::uint8_t front() const { return ring_[head_]; }
    void pop_front() {
        head_ = (head_ + 1) % ring_.size();
        --size_;
    }
    void push_back(std::uint8_t key) {
        if (size_ == ring_.size()) grow();
        ring_[(head_ + size_) % ring_.size()] = key;
        ++size_;
    }

  private:
    void grow() {
        std::vector<std::uint8_t> larger(ring_.size() * 2);
        for (std::size_t i = 0; i < size_; ++i) larger[i] = ring_[(head_ + i) % ring_.size()];
        ring_.swap(larger);
        head_ = 0;
    }

    std::vector<std::uint8_t> ring_ = std::vector<std::uint8_t>(256);
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace console
