/*
 * Provides the BIOS services on emulated memory: keyboard flags, cursor, mode and page state sit
 * in the BIOS data area, and text goes straight into video memory. Key reads try the keyboard
 * buffer before they wait or poll the front end. One event wait at a time is held in g_event:
 * bios_event_wait sets it, bios_wait_event_or_key watches it and marks the caller's flag, and
 * bios_event_wait_cancel drops it. Print screen reads the active page back and appends it to a DOS
 * file.
 */
#include "platform/pc/bios.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/pc/code_page.h"
#include "platform/pc/dos.h"
#include "platform/pc/handover.h"
#include "platform/pc/machine.h"
#include "platform/pc/restart.h"
#include "platform/pc/text_screen.h"

using namespace pc;

uint16_t bios_read_key() {
  service_interrupts();
  uint16_t word = 0;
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
    // The poll may have put a key in the buffer, so the peek is repeated before answering no.
    if (!kbd_peek(key_word)) return 0;
  }
  return 1;
}

uint8_t bios_shift_flags() {
  service_interrupts();
  // Has to come before the peek, which returns whatever the flags byte holds at that moment.
  front_end().refresh_shift_state();
  return peek(kBiosDataSeg, kBdaKbdFlags0);
}

int bios_store_key(uint16_t key_word) { return kbd_push(key_word) ? 0 : 1; }

void bios_set_cursor_pos(int page, int row, int column) {
  page &= 7;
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
  // The start line takes the high byte, so bios_cursor_type reads back start << 8 | end, the same
  // layout as kCursorNormal.
  poke(kBiosDataSeg, kBdaCursorShape + 1, uint8_t(start_line));
}

uint16_t bios_cursor_type() { return peekw(kBiosDataSeg, kBdaCursorShape); }

void bios_set_video_mode(int mode) {
  mode &= 0x7F;
  poke(kBiosDataSeg, kBdaVideoMode, uint8_t(mode));
  // The equipment word's initial video mode follows: 40x25 colour, 80x25
  // colour or 80x25 monochrome.
  const uint8_t display = mode == 7 ? 0x30 : mode <= 1 ? 0x10 : 0x20;
  // Only bits 4 and 5 change: 0x6D becomes 0x7D for mode 7.
  poke(kBiosDataSeg, kBdaEquipment, uint8_t((peek(kBiosDataSeg, kBdaEquipment) & ~0x30) | display));
  poke(kBiosDataSeg, kBdaActivePage, 0);
  pokew(kBiosDataSeg, kBdaPageStart, 0);
  for (int p = 0; p < 8; ++p) bios_set_cursor_pos(p, 0, 0);
  bios_set_cursor_type(kCursorNormal >> 8, kCursorNormal & 0xFF);
  // Setting a text mode clears the screen.
  uint8_t* cells = real_ptr(video_segment(), 0, kTextScreenBytes);
  for (int i = 0; i < kTextScreenBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
}

int bios_video_mode() { return peek(kBiosDataSeg, kBdaVideoMode); }

int bios_active_page() { return peek(kBiosDataSeg, kBdaActivePage); }

void bios_set_active_page(int page) {
  page &= 7;
  poke(kBiosDataSeg, kBdaActivePage, uint8_t(page));
  pokew(kBiosDataSeg, kBdaPageStart, uint16_t(page * 0x1000));
}

void bios_write_string(int page, int row, int column, int attribute, const char* text, int length) {
  page &= 7;
  const uint16_t seg = video_segment();
  const size_t page_size = seg == kMonoVideoSeg ? kMonoVideoSize : 0x1000;
  if (seg == kMonoVideoSeg && page != 0) return;
  for (int i = 0; i < length; ++i) {
    if (row < 0 || row >= kTextRows) return;
    if (column < 0 || column >= kTextColumns) return;
    // Page 2, row 1, column 0 of a colour screen is at 0x2000 + 160 = 0x20A0.
    const size_t off = size_t(page) * page_size + size_t(row * kTextColumns + column) * 2;
    poke(seg, uint16_t(off), uint8_t(text[i]));
    poke(seg, uint16_t(off + 1), uint8_t(attribute));
    if (++column >= kTextColumns) {
      column = 0;
      ++row;
    }
  }
}

int bios_read_rtc(uint8_t* hours_bcd, uint8_t* minutes_bcd, uint8_t* seconds_bcd) {
  int h, m, s, hs;
  dos_get_time(&h, &m, &s, &hs);
  auto bcd = [](int v) { return uint8_t(((v / 10) << 4) | (v % 10)); };
  *hours_bcd = bcd(h);
  *minutes_bcd = bcd(m);
  *seconds_bcd = bcd(s);
  return 0;
}

// ------------------------------------------------------------ event wait

namespace {

// The flag belongs to the caller and must stay valid until the wait is marked or cancelled.
struct EventWait {
  bool pending = false;
  int64_t deadline_us = 0;
  volatile uint8_t* flag = nullptr;
};
EventWait g_event;

// Marks the flag of a wait that has run out; true when it did so now.
bool event_due(int64_t now_us) {
  if (!g_event.pending || now_us < g_event.deadline_us) return false;
  *g_event.flag = uint8_t(*g_event.flag | 0x80);
  // Cleared at once, so the flag is marked a single time and a new wait can be set up.
  g_event = {};
  return true;
}

// While a handler of the program hooks the timer tick, a wait wakes often
// enough to deliver its ticks on time.
constexpr int64_t kTickSliceUs = kTickMicros / 4;

}  // namespace

int bios_event_wait(uint32_t microseconds, volatile uint8_t* flag) {
  // A refused request leaves the pending wait as it was; a null flag gets the same answer.
  if (g_event.pending || !flag) return 1;
  g_event.pending = true;
  g_event.deadline_us = time_base().mono_us() + int64_t(microseconds);
  g_event.flag = flag;
  return 0;
}

void bios_event_wait_cancel() { g_event = {}; }

void bios_wait_event_or_key() {
  try {
    for (;;) {
      service_interrupts();
      front_end().poll_input();
      // Keys are checked before the deadline: if both are ready, the key ends the call and the
      // event wait stays pending with its flag unmarked.
      if (kbd_count() > 0) return;
      const int64_t now = time_base().mono_us();
      if (event_due(now)) return;
      // -1 stands for no time limit.
      int64_t deadline = g_event.pending ? g_event.deadline_us : -1;
      // A changed vector means the program handles the tick itself, so the loop must come round to
      // service_interrupts regularly. An event deadline sooner than the slice still wins.
      if (get_vector(kTimerTickVector) != kBiosTickEntry) {
        const int64_t slice = now + kTickSliceUs;
        deadline = deadline < 0 ? slice : std::min(deadline, slice);
      }
      // Shown before blocking, so the program's latest output is visible during the wait.
      front_end().present();
      front_end().wait_input(deadline, WaitKind::Key);
    }
  } catch (...) {
    // The waiting routine's flag goes with its frame.
    bios_event_wait_cancel();
    // Passed on because a front end may leave the program by exception, as the headless one does
    // with NoMoreInput and ProgramExit.
    throw;
  }
}

// ----------------------------------------------------------- print screen

void bios_print_screen() {
  const uint16_t seg = video_segment();
  const int page = seg == kMonoVideoSeg ? 0 : bios_active_page();
  std::string out;
  for (int row = 0; row < kTextRows; ++row) {
    std::string line;
    size_t kept = 0;
    for (int col = 0; col < kTextColumns; ++col) {
      const uint8_t ch = peek(seg, uint16_t(page * 0x1000 + (row * kTextColumns + col) * 2));
      line += pc_glyph(ch);
      // A length in bytes, not columns, since a glyph may take up to three bytes of UTF-8. Blanks
      // and zero cells do not move it, so the resize below cuts them off the row's end.
      if (ch != ' ' && ch != 0) kept = line.size();
    }
    line.resize(kept);
    out += line;
    out += '\n';
  }
  const char* env = std::getenv(kPrinterEnv);
  const char* name = env && *env ? env : kPrinterDefault;
  int handle = dos_open(name, kOpenWrite);
  // Creating is only the fallback, because DOS create empties a file that exists.
  if (handle < 0) handle = dos_create(name);
  if (handle < 0) return;
  // Origin 2 is the end of the file, so earlier prints are kept. If the seek fails nothing is
  // written, but the handle is still closed.
  if (dos_seek(handle, 0, 2) >= 0) dos_write(handle, out.data(), int(out.size()));
  dos_close(handle);
}

// ---------------------------------------------------------------- restart

void bios_restart() {
  // The mark has to be set first, as the next call does not return.
  mark_restart();
  end_program_now(kRestartExitCode);
}
