/*
 * Answers keyboard, video and clock BIOS calls on emulated memory. Cursor, mode and page state
 * live in the BIOS data area, where setters and getters meet, while characters go straight to the
 * video segment. The calls that read keys run service_interrupts first, then look at the keyboard
 * buffer, and turn to waiting or polling only when it is empty.
 */
#include "platform/bios.h"

#include "platform/dos.h"
#include "platform/machine.h"

using namespace pc;

uint16_t bios_read_key() {
  service_interrupts();
  uint16_t word = 0;
  // A key already in the buffer is returned without waiting; the second pop takes the one that
  // ended the wait.
  if (!kbd_pop(&word)) {
    wait_for_key();
    kbd_pop(&word);
  }
  return word;
}

int bios_key_ready(uint16_t* key_word) {
  service_interrupts();
  if (!kbd_peek(key_word)) {
    front_end().poll_input();
    if (!kbd_peek(key_word)) return 0;
  }
  return 1;
}

uint8_t bios_shift_flags() {
  service_interrupts();
  return peek(kBiosDataSeg, kBdaKbdFlags0);
}

int bios_store_key(uint16_t key_word) { return kbd_push(key_word) ? 0 : 1; }

void bios_set_cursor_pos(int page, int row, int column) {
  page &= 7;
  // Two bytes per page, column first: page 2 has its column at kBdaCursorPos + 4 and its row at +
  // 5.
  poke(kBiosDataSeg, uint16_t(kBdaCursorPos + page * 2), uint8_t(column));
  poke(kBiosDataSeg, uint16_t(kBdaCursorPos + page * 2 + 1), uint8_t(row));
}

void bios_get_cursor_pos(int page, int* row, int* column) {
  page &= 7;
  *column = peek(kBiosDataSeg, uint16_t(kBdaCursorPos + page * 2));
  *row = peek(kBiosDataSeg, uint16_t(kBdaCursorPos + page * 2 + 1));
}

void bios_set_cursor_type(int start_line, int end_line) {
  poke(kBiosDataSeg, kBdaCursorShape, uint8_t(end_line));
  poke(kBiosDataSeg, kBdaCursorShape + 1, uint8_t(start_line));
}

uint16_t bios_cursor_type() { return peekw(kBiosDataSeg, kBdaCursorShape); }

void bios_set_video_mode(int mode) {
  mode &= 0x7F;
  poke(kBiosDataSeg, kBdaVideoMode, uint8_t(mode));
  poke(kBiosDataSeg, kBdaActivePage, 0);
  pokew(kBiosDataSeg, kBdaPageStart, 0);
  for (int p = 0; p < 8; ++p) bios_set_cursor_pos(p, 0, 0);
  bios_set_cursor_type(kCursorNormal >> 8, kCursorNormal & 0xFF);
  // Setting a text mode clears the screen.
  uint8_t* cells = real_ptr(video_segment(), 0, 4000);
  for (int i = 0; i < 4000; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
}

int bios_video_mode() { return peek(kBiosDataSeg, kBdaVideoMode); }

int bios_active_page() { return peek(kBiosDataSeg, kBdaActivePage); }

void bios_set_active_page(int page) {
  page &= 7;
  poke(kBiosDataSeg, kBdaActivePage, uint8_t(page));
  // Pages lie 0x1000 bytes apart, so page 2 starts at 0x2000.
  pokew(kBiosDataSeg, kBdaPageStart, uint16_t(page * 0x1000));
}

void bios_write_string(int page, int row, int column, int attribute, const char* text, int length) {
  page &= 7;
  const uint16_t seg = video_segment();
  const size_t page_size = seg == kMonoVideoSeg ? kMonoVideoSize : 0x1000;
  if (seg == kMonoVideoSeg && page != 0) return;
  for (int i = 0; i < length; ++i) {
    if (row < 0 || row > 24) return;
    if (column < 0 || column > 79) return;
    const size_t off = size_t(page) * page_size + size_t(row * 80 + column) * 2;
    poke(seg, uint16_t(off), uint8_t(text[i]));
    poke(seg, uint16_t(off + 1), uint8_t(attribute));
    // Text runs on from column 79 to column 0 of the next row; whatever would pass row 24 is
    // dropped.
    if (++column > 79) {
      column = 0;
      ++row;
    }
  }
}

int bios_read_rtc(uint8_t* hours_bcd, uint8_t* minutes_bcd, uint8_t* seconds_bcd) {
  int h, m, s, hs;
  dos_get_time(&h, &m, &s, &hs);
  // One decimal digit per half byte: 37 becomes 0x37.
  auto bcd = [](int v) { return uint8_t(((v / 10) << 4) | (v % 10)); };
  *hours_bcd = bcd(h);
  *minutes_bcd = bcd(m);
  *seconds_bcd = bcd(s);
  return 0;
}
