// System routines and the clock for xBase procedures. Each routine reads
// its parameters through the run time; a missing parameter, or one of
// another type, reads as 0 or as no text.
#pragma once

#include <cstdint>

// SETTIME(hour, minute, second): the DOS time, hundredths 0.
void SETTIME();
// SETATTR(top, left, bottom, right, attribute): attribute bytes of rows
// top..bottom, columns left..right - 1, straight in video memory.
void SETATTR();
// SETDRIVE(drive): the default drive, 0 = A.
void SETDRIVE();
// ISDRIVE(drive): whether the drive exists, 0 = default, 1 = A.
void ISDRIVE();
// CURDRIVE(): the default drive, 0 = A.
void CURDRIVE();
// ALT_KEY(): 1 Ctrl, 2 Alt, 3 Left Shift, 4 Right Shift, 0 none.
void ALT_KEY();
// KEYREADY(): whether a key waits; it stays.
void KEYREADY();
// MAKEDIR(path), REMOVEDIR(path), CHANGEDIR(path).
void MAKEDIR();
void REMOVEDIR();
void CHANGEDIR();
// PRTSCR(): the screen to the printer.
void PRTSCR();
// GETDIR(buffer): the current directory of the default drive, written
// into the buffer and returned.
void GETDIR();
// REBOOT(warm): restarts the machine; warm not 0 marks a warm restart.
void REBOOT();
// BIOSDATE(buffer): the BIOS date over the buffer's first 8 characters.
void BIOSDATE();
// SHOWCLOCK(row, column, attribute, mode): mode 1 turns the clock off, any
// other mode on; the high byte of attribute is the video page.
void SHOWCLOCK();
// The clock's timer-tick (INT 1Ch) handler.
void CLOCKTICK();

// The clock's state, reached by CLOCKTICK at interrupt time.
extern uint32_t clock_saved_vector;  // segment << 16 | offset
extern char clock_text[8];           // HH:MM:SS
extern uint16_t clock_row;
extern uint16_t clock_column;
extern uint16_t clock_attribute;     // low byte attribute, high byte page
