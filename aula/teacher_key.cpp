/*
 * Decides which key opens the teacher's page and who may try one. A key is drawn fresh or read
 * from a file, which is made on first use, and it must pass the same length and character check
 * either way it got there. At each request the caller asks may_try, compares with same_key, then
 * reports the outcome to wrong or right. Those calls share the lists of recent tries and take no
 * lock of their own, so the caller must serialise them and pass times that never go back.
 */
#include "aula/teacher_key.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sistema/error_text.h"
#include "sistema/random_key.h"
#include "sistema/write_all.h"

namespace aula {

namespace {

// A key in a file is some 128 bits or more, in characters a fragment of an address carries as they are.
constexpr std::size_t shortest_kept_key = 16;
constexpr std::size_t longest_kept_key = 128;

bool fragment_safe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

// Runs when the file is missing. The 32 digits of a fresh key fit the limits above, so the next
// start reads the same file back without complaint.
KeyFile made(const std::string& path) {
    KeyFile result{fresh_teacher_key(), {}};
    // O_EXCL makes the open fail if a file has appeared since the first look, so a key already
    // there is not overwritten.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const std::string line = result.key + "\n";
    if (file < 0 || sistema::write_all(file, line.data(), line.size()) != 0) {
        result.problem = "no se puede crear el fichero de la clave del profesorado «" + path +
                         "»: " + sistema::error_text(errno, sistema::Doing::writing);
        // A key that could not be kept is not handed out: on failure the caller gets a problem and
        // an empty key.
        result.key.clear();
    }
    // Closed after the message is built, since close may change errno.
    if (file >= 0) ::close(file);
    return result;
}

}  // namespace

std::string fresh_teacher_key() { return sistema::random_key(16); }

KeyFile teacher_key_from_file(const std::string& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file alone leads to a new key; one that exists but cannot be opened is reported
    // instead.
    if (file < 0 && errno == ENOENT) return made(path);
    if (file < 0)
        return {{},
                "no se puede leer el fichero de la clave del profesorado «" + path +
                    "»: " + sistema::error_text(errno)};
    // 128 characters and a "\r\n" take 130 of these 131 bytes, and a run of 131 key characters
    // fills them and is refused as too long.
    char bytes[longest_kept_key + 3];
    ssize_t count = 0;
    std::size_t got = 0;
    // read may give less than asked, so it repeats until the end, an error or a full buffer. The
    // last count stays, so a failure is still seen after the loop.
    while (got < sizeof bytes && (count = ::read(file, bytes + got, sizeof bytes - got)) > 0)
        got += static_cast<std::size_t>(count);
    ::close(file);
    // Line ends and spaces are dropped from the end only; one inside the key stays and fails the
    // character check.
    std::string key(bytes, got);
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) key.pop_back();
    // An empty file ends here too, with no characters: it is refused, not filled with a fresh key.
    if (count < 0 || key.size() < shortest_kept_key || key.size() > longest_kept_key ||
        !std::all_of(key.begin(), key.end(), fragment_safe))
        return {
            {},
            "el fichero de la clave del profesorado «" + path + "» debe tener una sola línea de " +
                std::to_string(shortest_kept_key) + " a " + std::to_string(longest_kept_key) +
                " letras sin tildes, cifras o los signos «-», «_», «.» o «~» (bórrelo y se hará uno nuevo)"};
    return {key, {}};
}

// Two empty strings count as equal; TeacherPage::serve turns an empty key away before calling
// this.
bool same_key(std::string_view given, std::string_view key) {
    // Every byte of the key is compared whatever the given one is, and a wrong length only shows at the end.
    unsigned difference = given.size() == key.size() ? 0 : 1;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const unsigned char other = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        // Differing bits pile up and are never cleared: 'a' (0x61) against 'c' (0x63) leaves 2,
        // whatever matches afterwards.
        difference |= other ^ static_cast<unsigned char>(key[i]);
    }
    return difference == 0;
}

bool WrongKeys::may_try(const std::string& address, Clock::time_point now) {
    // Old tries go first, so the sizes below count the last minute alone. Ten wrong keys at
    // seconds 0 to 9 still refuse at 59; at 60 the first drops out and nine remain.
    forget_before(now - std::chrono::minutes(1));
    if (const auto found = tries_.find(address);
        found != tries_.end() && found->second.size() >= wrong_keys_a_minute)
        return false;
    // The address's own limit has already been applied, so having given the right key before lifts
    // the common limit and not that one.
    return all_.size() < wrong_keys_a_minute_in_all || known(address, now);
}

void WrongKeys::wrong(const std::string& address, Clock::time_point now) {
    if (!tries_.contains(address) && tries_.size() >= wrong_key_addresses) {
        // The address whose latest try is oldest makes room. back() is valid because no empty list
        // stays in the map: forget_before removes them, and a new one gets its first time at once.
        const auto oldest = std::min_element(tries_.begin(), tries_.end(), [](const auto& a, const auto& b) {
            return a.second.back() < b.second.back();
        });
        tries_.erase(oldest);
    }
    tries_[address].push_back(now);
    // Kept apart from the addresses, so forgetting one of them does not lower the common count.
    all_.push_back(now);
}

void WrongKeys::right(const std::string& address, Clock::time_point now) {
    if (!right_.contains(address) && right_.size() >= right_key_addresses)
        right_.erase(std::min_element(right_.begin(), right_.end(),
                                      [](const auto& a, const auto& b) { return a.second < b.second; }));
    // Each right key renews the hour. An entry past its hour may stay in the map, but known
    // ignores it.
    right_[address] = now;
}

bool WrongKeys::known(const std::string& address, Clock::time_point now) const {
    const auto found = right_.find(address);
    return found != right_.end() && now - found->second < std::chrono::hours(1);
}

void WrongKeys::forget_before(Clock::time_point moment) {
    for (auto it = tries_.begin(); it != tries_.end();) {
        auto& times = it->second;
        // Times are in ascending order, so everything before the first one newer than the moment
        // can go in one cut; with none newer, the list empties.
        times.erase(times.begin(), std::find_if(times.begin(), times.end(),
                                                [moment](Clock::time_point t) { return t > moment; }));
        it = times.empty() ? tries_.erase(it) : std::next(it);
    }
    while (!all_.empty() && all_.front() <= moment) all_.pop_front();
}

}  // namespace aula
