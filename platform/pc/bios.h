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

// INT 15h function 83h, sub-function 0: sets bit 7 of *flag once the
// interval has run out. 0 when set up, 1 when a wait is already pending.
// The flag is marked while the program waits in bios_wait_event_or_key.
int bios_event_wait(uint32_t microseconds, volatile uint8_t* flag);
// INT 15h function 83h, sub-function 1: the pending wait is dropped and its
// flag is no longer written.
void bios_event_wait_cancel();
// Blocks (no busy loop) until a key waits, which stays in the buffer, or
// the pending event wait has run out and marked its flag; with no wait
// pending only a key ends it. Timer ticks are delivered meanwhile.
void bios_wait_event_or_key();

// INT 05h: prints the text of the active page, 80x25. There is no printer:
// the rows go as UTF-8 lines (trailing blanks dropped) to the end of the
// file that the setting KALVIR_PRINTER names as a DOS path, by default
// C:PRN.TXT (PRN.TXT in the current directory of drive C:). The file is
// made when missing; a path that DOS refuses prints nothing.
void bios_print_screen();
constexpr const char* kPrinterEnv = "KALVIR_PRINTER";
constexpr const char* kPrinterDefault = "C:PRN.TXT";

// Jump to the reset entry F000:FFF0. The emulated machine does not boot
// again: the program ends with exit code kRestartExitCode (platform/
// restart.h) as terminate does, without its normal ending.
[[noreturn]] void bios_restart();
