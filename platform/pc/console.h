// The console text layer: a text window, a current attribute, text output
// with control codes, wrap and scroll, screen copies, cursor shapes, key
// input, the speaker and delays. Coordinates count from 1. set_window and
// the screen copies take screen coordinates; every other position refers
// to the window.
#pragma once

#include <cstdint>

void set_window(int left, int top, int right, int bottom);
void move_to(int column, int row);
void set_text_attribute(int attribute);
void set_foreground(int colour);
void set_background(int colour);
// Each byte at the cursor in the current attribute: 7 beeps, 8 one column
// left, 10 one row down, 13 to the left column; others are characters.
void put_text(const char* text);
void put_formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
void put_char(int character);
void clear_window();
void insert_line();
// Cells row by row, character then attribute; 1, or 0 off the screen.
int copy_from_screen(int left, int top, int right, int bottom, void* buffer);
int copy_to_screen(int left, int top, int right, int bottom, const void* buffer);
// 0 hidden, 1 block, 2 normal.
void set_cursor_shape(int shape);
// Waits for a key: character code in the low byte, scan code in the high.
int read_key();
// Waits, no echo; an extended key gives 0, then its scan code.
int read_char();
int key_waiting();
// buffer[0] = n; keeps at most n - 1 characters; buffer[1] = count; the
// text from buffer[2], zero-ended, is returned.
char* read_line(char* buffer);
void tone_on(int hz);
void tone_off();
void delay_ms(int ms);

// Where the cursor stands, relative to the window (not a routine of the
// layer's table; the toolkit's tests and the terminal front end read it).
int cursor_column();
int cursor_row();
int current_text_attribute();
void current_window(int* left, int* top, int* right, int* bottom);
// Forget the layer's state: the next use starts as a program does.
void console_reset();
