#pragma once

#include <csignal>

#include "sistema/write_all.h"

namespace console {

// The best speaker the terminal offers: the Linux console's own tone generator; at a virtual console of the
// machine itself, the PC-speaker input device; on a Linux console (also one reached over SSH), its bell
// tuned to the pitch; elsewhere the plain terminal bell.
class Speaker {
  public:
    enum class Kind { console_tone, input_device, tuned_bell, bell };

    // Finds what is there; it never fails: the plain bell is always left. No device is opened unless
    // `at_virtual_console`: the PC speaker sounds where the machine stands.
    static Speaker find(int terminal, bool linux_console, bool at_virtual_console);

    void start(int hertz);
    // Silences the tone; safe in a signal handler (write and ioctl only), and does nothing when none sounds.
    // With a deadline, a terminal that takes no bytes by then is given up on.
    void stop(const sistema::Deadline* deadline = nullptr) noexcept;
    void close() noexcept;

  private:
    Speaker(Kind kind, int terminal, int device) : kind_(kind), terminal_(terminal), device_(device) {}

    Kind kind_;
    int terminal_;
    int device_;  // the input device when there is one, else -1
    volatile std::sig_atomic_t sounding_ = 0;
};

}  // namespace console
