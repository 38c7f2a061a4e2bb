// BIOS services of the emulated PC that the system calls by interrupt:
// keyboard (INT 16h), video (INT 10h), real-time clock (INT 1Ah), print
// screen (INT 05h), event wait (INT 15h/83h) and restart.
#pragma once

#include <cstdint>

// INT 16h function 00h: waits; scan code << 8 | character.
uint16_t bios_read_key();
// INT 16h function 01h: 1 and the key word when a key waits (it stays).
int bios_key_ready(uint16_t* key_word);
// INT 16h function 02h: the shift flags byte at 0040:0017.
uint8_t bios_shift_flags();
// INT 16h function 05h: 0 when stored, 1 when the buffer is full.
int bios_store_key(uint16_t key_word);

// INT 10h function 02h and 03h, rows and columns from 0.
void bios_set_cursor_pos(int page, int row, int column);
void bios_get_cursor_pos(int page, int* row, int* column);
// INT 10h function 01h: start line (bit 5 hides) and end line.
void bios_set_cursor_type(int start_line, int end_line);
uint16_t bios_cursor_type();
// INT 10h functions 00h and 0Fh.
void bios_set_video_mode(int mode);
int bios_video_mode();
int bios_active_page();
void bios_set_active_page(int page);
// INT 10h function 13h, write mode 0: one attribute, cursor not moved.
void bios_write_string(int page, int row, int column, int attribute, const char* text, int length);

// INT 1Ah function 02h: hours, minutes and seconds in BCD; 0 when read.
int bios_read_rtc(uint8_t* hours_bcd, uint8_t* minutes_bcd, uint8_t* seconds_bcd);
