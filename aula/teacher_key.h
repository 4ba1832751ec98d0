#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The key that opens the teacher's page: made fresh for each class, or kept in a file of the teacher's.
namespace aula {

// 128 random bits, as 32 hexadecimal digits.
std::string fresh_teacher_key();

struct KeyFile {
    std::string key;
    std::string problem;  // why the file cannot give a key, for the teacher; empty when it did
};
// The key kept in that file; a file that does not exist yet is made (readable by its owner only) with a fresh
// key, so the page's address stays the same from one class to the next.
KeyFile teacher_key_from_file(const std::string& path);

// Whether `given` is the key, in a time that says nothing of how much of it was right.
bool same_key(std::string_view given, std::string_view key);

// Wrong keys an address may try in a minute; past them every try of that address is refused until the
// oldest is a minute old, the right key too, so the answer says nothing of the key.
inline constexpr std::size_t wrong_keys_a_minute = 10;
// Wrong keys from every address together in a minute; past them a key is compared only from an address
// that gave the right one in the last hour (the teacher's page asks every second), so that guesses from
// ever new addresses stay bounded and the teacher keeps the page.
inline constexpr std::size_t wrong_keys_a_minute_in_all = 100;
// Addresses remembered at most: past them the oldest are forgotten, so that no flood fills the memory.
inline constexpr std::size_t wrong_key_addresses = 4096;
inline constexpr std::size_t right_key_addresses = 16;

class WrongKeys {
  public:
    using Clock = std::chrono::steady_clock;

    // Whether that address may try a key now.
    bool may_try(const std::string& address, Clock::time_point now);
    void wrong(const std::string& address, Clock::time_point now);
    void right(const std::string& address, Clock::time_point now);

  private:
    void forget_before(Clock::time_point moment);
    bool known(const std::string& address, Clock::time_point now) const;

    std::map<std::string, std::vector<Clock::time_point>> tries_;
    std::deque<Clock::time_point> all_;               // every wrong key of the last minute, in order
    std::map<std::string, Clock::time_point> right_;  // when each address last gave the right key
};

}  // namespace aula
