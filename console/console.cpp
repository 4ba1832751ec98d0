/*
 * Forwards the global drawing, keyboard, sound and timing functions to one shared screen and the
 * device attached to it. Drawing calls change only the cells, cursor and attribute in memory, so
 * they work without a device. getch and delay hand the whole screen to the device before they
 * wait. Those two, like the sound, clock, click and announce calls, abort unless attach has run.
 */
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace console {
namespace {

struct Console {
    CellScreen screen;
    Device* device = nullptr;
};

Console& the_console() {
    static Console instance;
    return instance;
}

Device& device() {
    Device* attached = the_console().device;
    if (attached == nullptr) std::abort();  // a program attaches its device before it first draws or waits
    return *attached;
}

void show() { device().show(the_console().screen); }

}  // namespace

// Assigns over the one static instance, so references from screen() stay valid but see a blank
// screen. The device is not owned and must outlive its use here.
void attach(Device& device) { the_console() = Console{CellScreen{}, &device}; }

CellScreen& screen() { return the_console().screen; }

void announce(std::string_view text) { device().announce(text); }
std::chrono::milliseconds clock() { return device().clock(); }
ClickedCell clicked_cell() { return device().last_click(); }

}  // namespace console

using console::screen;

void clrscr() { screen().clear(); }
void textcolor(int colour) { screen().set_foreground(colour); }
void textbackground(int colour) { screen().set_background(colour); }
void normvideo() { screen().set_attribute(console::CellScreen::normal_attribute); }
void gotoxy(int column, int row) { screen().move_cursor(column, row); }
void putch(int character) { screen().put(static_cast<std::uint8_t>(character)); }
void cputs(const char* text) { screen().write(text); }

void cprintf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    for (const char* at = format; *at != '\0'; ++at) {
        // Reading at[1] is in bounds because at[0] is not the terminator. Any other % is written
        // as it stands and consumes no argument.
        if (at[0] == '%' && at[1] == 'd') {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%d", va_arg(arguments, int));
            cputs(digits);
            ++at;
        } else if (at[0] == '%' && at[1] == '%') {
            putch('%');
            ++at;
        } else {
            putch(static_cast<unsigned char>(*at));
        }
    }
    va_end(arguments);
}

// An off-screen rectangle leaves destination untouched, and the failure is not reported. The full
// screen, 1,1 to 80,25, needs 4000 bytes.
void gettext(int left, int top, int right, int bottom, void* destination) {
    screen().copy_out(left, top, right, bottom, destination);
}

void puttext(int left, int top, int right, int bottom, const void* source) {
    screen().copy_in(left, top, right, bottom, source);
}

int getch() {
    console::show();
    return console::device().read_key_byte();
}

void setcursorshape(int first_line, int last_line) { screen().set_cursor_shape({first_line, last_line}); }

void sound(int hertz) { console::device().tone(hertz); }
void nosound() { console::device().tone(0); }

void delay(int milliseconds) {
    console::show();
    console::device().sleep(std::chrono::milliseconds{milliseconds});
}
