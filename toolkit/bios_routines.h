// Routines that go straight to the BIOS and DOS: the keyboard buffer, the
// cursor, the video mode, an immediate end, a wait that a key cuts short,
// and an on-screen clock redrawn by the timer tick. Rows and columns count
// from 0 here (row 0 to 24, column 0 to 79); of every argument only the
// low 8 bits are used.
#pragma once

// Puts the character with scan code 1Eh at the end of the keyboard buffer;
// a full buffer loses it. Returns the argument.
int stuff_key(int character);
// Cursor to row 25, column 80 of page 0: off the screen.
int park_cursor();
// Cursor shape of one scan line, line 0.
int cursor_line_zero();
// Cursor to row, column of page 0.
int bios_goto(int row, int column);
// Ends the program at once, exit code 0: no exit routines run and buffered
// stream output is not written. The terminal is given back.
[[noreturn]] void terminate_now();
// 0 in video mode 7, 1 in any other mode.
int is_colour_display();
// Drops one key that waits, then waits tenths / 10 seconds or until a key
// comes; that key stays in the buffer.
int wait_tenths_or_key(int tenths);
// The clock: HH:MM:SS of the real-time clock on page 0, redrawn at every
// timer tick by clock_tick once start_clock has hooked INT 1Ch.
// stop_clock puts the BIOS's own tick entry back and leaves the last time
// on the screen.
int start_clock(int row, int column, int attribute);
void clock_tick();
int stop_clock();
