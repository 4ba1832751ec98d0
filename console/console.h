#pragma once

#include <chrono>
#include <string_view>

#include "console/cell_screen.h"
#include "console/device.h"
#include "console/keys.h"

// The text console the quiz draws on: an 80 x 25 cell screen, 1-based coordinates, column first, plus the
// keyboard, the speaker and time. Everything works on one cell screen; before anything that waits (a key
// read, a delay) the attached device is made to show it, so text written before a wait is seen during it.
namespace console {

// Makes device the console's outside world, with a fresh screen in the normal attribute.
void attach(Device& device);
CellScreen& screen();
// Has the attached device say a text (code page 437) to whoever follows the quiz with a screen reader.
void announce(std::string_view text);
// Where the click the quiz read last (the key 0, ScanCode::click) was.
ClickedCell clicked_cell();
// The attached device's clock.
std::chrono::milliseconds clock();

}  // namespace console

void clrscr();
void textcolor(int colour);
void textbackground(int colour);
void normvideo();
void gotoxy(int column, int row);
void putch(int character);
void cputs(const char* text);
// Writes format with each "%d" replaced by the next int in decimal ("%%" writes one "%").
void cprintf(const char* format, ...);
void gettext(int left, int top, int right, int bottom, void* destination);
void puttext(int left, int top, int right, int bottom, const void* source);
int getch();
// The cursor covers scan lines first_line to last_line of its cell; a first line of 32 hides it.
void setcursorshape(int first_line, int last_line);
void sound(int hertz);
void nosound();
void delay(int milliseconds);
