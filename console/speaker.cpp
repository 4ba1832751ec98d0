/*
 * Sounds one tone at a time through whichever of four outputs the probing in find() settles on, a
 * choice that then holds for the object's life. Starting and stopping each branch on that choice,
 * and a flag set by start() lets stop() return at once when nothing sounds. The terminal
 * descriptor is borrowed and stays open; an input device opened while probing is owned and
 * released by close().
 */
#include "console/speaker.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "sistema/write_all.h"

namespace console {
namespace {

constexpr long timer_frequency = 1193180;  // the PC's programmable interval timer, which divides it
constexpr int longest_bell_ms = 1999;      // the longest the Linux console rings; nosound cuts it short

void send_tone(int device, int hertz) noexcept {
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = hertz;
    sistema::write_all(device, reinterpret_cast<const char*>(&event), sizeof event);
}

bool makes_tones(int device) {
    unsigned long sounds = 0;
    // The kernel fills a bit mask of the sound events the device supports, so bit SND_TONE must be
    // set, not just the call succeed.
    return ioctl(device, EVIOCGBIT(EV_SND, sizeof sounds), &sounds) >= 0 && (sounds & (1UL << SND_TONE)) != 0;
}

// The PC speaker's input device, where one is there and may be written (usually only as root).
int open_speaker_device() {
    char path[64] = "/dev/input/by-path/platform-pcspkr-event-spkr";
    // Pass -1 tries the fixed by-path name already in the buffer; passes 0 to 31 overwrite it with
    // event0 to event31.
    for (int number = -1; number < 32; ++number) {
        if (number >= 0) std::snprintf(path, sizeof path, "/dev/input/event%d", number);
        const int device = ::open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (device < 0) continue;
        if (makes_tones(device)) return device;
        ::close(device);
    }
    return -1;
}

}  // namespace

Speaker Speaker::find(int terminal, bool linux_console, bool at_virtual_console) {
    // A period of 0 means silence, so this probes for the tone generator without making a sound.
    if (ioctl(terminal, KIOCSOUND, 0) == 0) return Speaker(Kind::console_tone, terminal, -1);
    if (at_virtual_console) {
        if (const int device = open_speaker_device(); device >= 0)
            return Speaker(Kind::input_device, terminal, device);
    }
    return Speaker(linux_console || at_virtual_console ? Kind::tuned_bell : Kind::bell, terminal, -1);
}

void Speaker::start(int hertz) {
    hertz = std::clamp(hertz, 20, 20000);
    switch (kind_) {
        case Kind::console_tone:
            // The ioctl takes a timer period, not a pitch: 440 Hz gives 1193180 / 440 = 2711. The
            // clamp's lower bound of 20 Hz gives 59659, which still fits the timer's 16 bits.
            ioctl(terminal_, KIOCSOUND, static_cast<int>(timer_frequency / hertz));
            break;
        case Kind::input_device:
            send_tone(device_, hertz);
            break;
        case Kind::tuned_bell: {
            char bytes[48];
            const int size =
                std::snprintf(bytes, sizeof bytes, "\x1b[10;%d]\x1b[11;%d]\a", hertz, longest_bell_ms);
            sistema::write_all(terminal_, bytes, static_cast<std::size_t>(size));
            break;
        }
        case Kind::bell:
            sistema::write_all(terminal_, "\a", 1);
            break;
    }
    sounding_ = 1;
}

void Speaker::stop(const sistema::Deadline* deadline) noexcept {
    if (sounding_ == 0) return;
    sounding_ = 0;
    switch (kind_) {
        case Kind::console_tone:
            ioctl(terminal_, KIOCSOUND, 0);
            break;
        case Kind::input_device:
            send_tone(device_, 0);
            break;
        case Kind::tuned_bell: {
            // The pitch stays 0 on the terminal afterwards, which is why start() sends pitch and
            // length every time.
            static constexpr char silence[] = "\x1b[10;0]\a";  // a bell of pitch 0 silences the one ringing
            if (deadline != nullptr) {
                sistema::write_all(terminal_, silence, sizeof silence - 1, *deadline);
            } else {
                sistema::write_all(terminal_, silence, sizeof silence - 1);
            }
            break;
        }
        case Kind::bell:
            break;
    }
}

void Speaker::close() noexcept {
    // Stopping comes first because silencing an input device still needs its descriptor; the -1
    // below keeps a second call from closing it again.
    stop();
    if (device_ >= 0) ::close(device_);
    device_ = -1;
}

}  // namespace console
