#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace console {

// Writes every byte, through interruptions and partial writes; gives up silently on an error (a terminal
// that went away). Only write(2), so a signal handler may use it.
inline void write_all(int descriptor, const char* bytes, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace console
