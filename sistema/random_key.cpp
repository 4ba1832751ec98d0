/*
 * Fills a buffer from the kernel's random source, then spells each byte as two hexadecimal digits,
 * high half first.
 */
#include "sistema/random_key.h"

#include <sys/random.h>

#include <vector>

namespace sistema {

std::string random_key(std::size_t bytes) {
    std::vector<unsigned char> bits(bytes);
    std::size_t got = 0;
    // A short or interrupted read leads to another call for the bytes still lacking.
    while (got < bits.size()) {
        const ssize_t count = ::getrandom(bits.data() + got, bits.size() - got, 0);
        if (count > 0) got += static_cast<std::size_t>(count);
    }
    constexpr char hex[] = "0123456789abcdef";
    std::string key;
    for (const unsigned char b : bits) {
        key += hex[b >> 4];
        key += hex[b & 0xF];
    }
    return key;
}

}  // namespace sistema
