#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/device.h"
#include "console/key_decoder.h"
#include "console/key_queue.h"
#include "console/renderer.h"

namespace console {

// The real terminal, taken over for full-screen use and given back exactly as it was on every way out.
class TerminalDevice : public Device {
  public:
    // Takes over the terminal on standard input and output; nullptr when either is not a terminal or its
    // modes cannot be read, in which case nothing has been touched.
    static std::unique_ptr<TerminalDevice> open(const ProgramLook& look);
    ~TerminalDevice() override;
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    void show(const CellScreen& screen) override;
    std::uint8_t read_key_byte() override;
    // Keys typed meanwhile are read and queued, so they come right after it, in order.
    void sleep(std::chrono::milliseconds duration) override;
    void tone(int hertz) override;
    ClickedCell last_click() const override;
    // Whoever reads a terminal with a screen reader has it read the screen itself.
    void announce(std::string_view) override {}

  private:
    using Time = KeyDecoder::Time;

    TerminalDevice(int input, int output, const TerminalProfile& profile, InputEncoding encoding,
                   const char* too_small_notice);
    // Waits for input until `until` (for ever when empty) or until a pending sequence is due, and queues
    // the keys that came; acts on a resize or a resume meanwhile.
    void pump(std::optional<Time> until);
    void read_input();
    void take_decoded_keys();
    void handle_events();
    void measure();
    void redraw();
    void write_out();

    int input_;
    int output_;
    Renderer renderer_;
    KeyDecoder decoder_;
    KeyQueue keys_;
    CellScreen latest_;    // the screen the program last showed
    bool repaint_ = true;  // the terminal does not show latest_: the next frame draws everything
    const char* too_small_notice_;
    bool too_small_ = false;
    int columns_ = CellScreen::columns;
    int rows_ = CellScreen::rows;
    int column_offset_ = 0;  // where the screen stands in a larger terminal
    int row_offset_ = 0;
    std::string frame_;
};

}  // namespace console
