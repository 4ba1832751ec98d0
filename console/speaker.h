#pragma once

#include <csignal>

namespace console {

// The best speaker the terminal offers: the Linux console's own tone generator; on the Linux console, a
// PC-speaker input device or the console's bell tuned to the pitch; elsewhere the plain terminal bell.
class Speaker {
  public:
    enum class Kind { console_tone, input_device, tuned_bell, bell };

    // Finds what is there; it never fails: the plain bell is always left.
    static Speaker find(int terminal, bool linux_console);

    void start(int hertz);
    // Silences the tone; safe in a signal handler (write and ioctl only), and does nothing when none sounds.
    void stop() noexcept;
    void close() noexcept;

  private:
    Speaker(Kind kind, int terminal, int device) : kind_(kind), terminal_(terminal), device_(device) {}

    Kind kind_;
    int terminal_;
    int device_;  // the input device when there is one, else -1
    volatile std::sig_atomic_t sounding_ = 0;
};

}  // namespace console
