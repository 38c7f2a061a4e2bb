/*
 * Gives the program a text console on video page 0, with a window, a colour and a cursor. move_to
 * and the cursor queries count from 1 inside the window, g_con keeps the window in screen
 * coordinates from 1, and the BIOS cursor counts from 0; small helpers convert between them.
 * Output passes through write_bytes, which fetches the BIOS cursor, lets put_byte draw and scroll,
 * and stores the cursor once at the end. The state sets itself up on first use in ensure_ready,
 * and console_reset makes that happen again.
 */
#include "platform/pc/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/pc/bios.h"
#include "platform/pc/machine.h"
#include "platform/pc/machine_state.h"
#include "platform/pc/text_screen.h"

using namespace pc;

namespace {

struct Console {
  bool ready = false;
  int left = 1, top = 1, right = kTextColumns, bottom = kTextRows;  // the window, screen coordinates
  int attribute = 0x07;
  int pending_scan = -1;  // read_char's second byte of an extended key
};

Console g_con;

uint8_t* cells() { return video_page0(); }

uint8_t* cell(int screen_row, int screen_col) {
  // A cell is a character byte and an attribute byte: row 2, column 1 starts at byte 160.
  return cells() + ((screen_row - 1) * kTextColumns + (screen_col - 1)) * 2;
}

void get_cursor(int* screen_row, int* screen_col) {
  int r, c;
  bios_get_cursor_pos(0, &r, &c);
  *screen_row = r + 1;
  *screen_col = c + 1;
}

void set_cursor(int screen_row, int screen_col) { bios_set_cursor_pos(0, screen_row - 1, screen_col - 1); }

void ensure_ready() {
  if (g_con.ready) return;
  g_con = Console{};
  g_con.ready = true;
  int r, c;
  get_cursor(&r, &c);
  // The stored cursor may lie off the screen; the top left cell then stands in, so the read below
  // stays within the page.
  if (r < 1 || r > kTextRows || c < 1 || c > kTextColumns) {
    r = 1;
    c = 1;
  }
  // Takes over the colour found under the cursor without its top bit: 0x9F gives 0x1F.
  g_con.attribute = cell(r, c)[1] & 0x7F;
}

// Cursor inside the window; a cursor that stands outside it (set by
// another program or the BIOS) is taken to the window's nearest cell.
void window_cursor(int* row, int* col) {
  get_cursor(row, col);
  if (*row < g_con.top) *row = g_con.top;
  if (*row > g_con.bottom) *row = g_con.bottom;
  if (*col < g_con.left) *col = g_con.left;
  if (*col > g_con.right) *col = g_con.right;
}

void blank_row(int screen_row, int left, int right) {
  for (int c = left; c <= right; ++c) {
    uint8_t* p = cell(screen_row, c);
    p[0] = ' ';
    p[1] = uint8_t(g_con.attribute);
  }
}

void scroll_up() {
  const int width = (g_con.right - g_con.left + 1) * 2;
  // Going from the top down, each row is copied before it is overwritten. In a window of one row
  // the loop does nothing and the row is just blanked.
  for (int r = g_con.top; r < g_con.bottom; ++r) std::memmove(cell(r, g_con.left), cell(r + 1, g_con.left), size_t(width));
  blank_row(g_con.bottom, g_con.left, g_con.right);
}

void put_byte(uint8_t ch, int* row, int* col) {
  switch (ch) {
    case 7:
      front_end().bell();
      return;
    case 8:
      // Backspace moves the cursor without erasing and stops at the window's left edge; read_line
      // rubs out with "\b \b".
      if (*col > g_con.left) --*col;
      return;
    case 10:
      // A line feed keeps the column; only 13 returns to the left edge.
      if (*row < g_con.bottom) {
        ++*row;
      } else {
        scroll_up();
      }
      return;
    case 13:
      *col = g_con.left;
      return;
    default:
      break;
  }
  uint8_t* p = cell(*row, *col);
  p[0] = ch;
  p[1] = uint8_t(g_con.attribute);
  // The wrap comes as soon as the last column is filled, so writing the window's bottom right cell
  // scrolls it.
  if (++*col > g_con.right) {
    *col = g_con.left;
    if (*row < g_con.bottom) {
      ++*row;
    } else {
      scroll_up();
    }
  }
}

void write_bytes(const uint8_t* bytes, size_t n) {
  ensure_ready();
  service_interrupts();
  int row, col;
  window_cursor(&row, &col);
  for (size_t i = 0; i < n; ++i) put_byte(bytes[i], &row, &col);
  set_cursor(row, col);
}

bool on_screen(int left, int top, int right, int bottom) {
  return left >= 1 && right <= kTextColumns && top >= 1 && bottom <= kTextRows && left <= right && top <= bottom;
}

}  // namespace

void set_window(int left, int top, int right, int bottom) {
  ensure_ready();
  // Bounds off the screen or crossed leave the old window and cursor in place.
  if (!on_screen(left, top, right, bottom)) return;
  g_con.left = left;
  g_con.top = top;
  g_con.right = right;
  g_con.bottom = bottom;
  set_cursor(top, left);
}

void move_to(int column, int row) {
  ensure_ready();
  const int r = g_con.top + row - 1;
  const int c = g_con.left + column - 1;
  // A target outside the window is ignored, not clamped. With the window's top at 5, row 1 is
  // screen row 5.
  if (row < 1 || column < 1 || r > g_con.bottom || c > g_con.right) return;
  set_cursor(r, c);
}

void set_text_attribute(int attribute) {
  ensure_ready();
  g_con.attribute = attribute & 0xFF;
}

void set_foreground(int colour) {
  ensure_ready();
  // Replaces the low four bits and bit 7, keeping the background: 0x1F with colour 4 becomes 0x14.
  g_con.attribute = (g_con.attribute & 0x70) | (colour & 0x8F);
}

void set_background(int colour) {
  ensure_ready();
  // Keeps the foreground and bit 7: 0x14 with colour 2 becomes 0x24.
  g_con.attribute = (g_con.attribute & 0x8F) | ((colour & 0x07) << 4);
}

void put_text(const char* text) { write_bytes(reinterpret_cast<const uint8_t*>(text), std::strlen(text)); }

void put_formatted(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a copy is kept for a second pass.
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // n leaves out the terminating zero: 255 characters still fit, 256 need the vector.
  if (size_t(n) < sizeof small) {
    va_end(again);
    write_bytes(reinterpret_cast<const uint8_t*>(small), size_t(n));
    return;
  }
  std::vector<char> big(size_t(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, again);
  va_end(again);
  write_bytes(reinterpret_cast<const uint8_t*>(big.data()), size_t(n));
}

void put_char(int character) {
  const uint8_t b = uint8_t(character);
  write_bytes(&b, 1);
}

void clear_window() {
  ensure_ready();
  for (int r = g_con.top; r <= g_con.bottom; ++r) blank_row(r, g_con.left, g_con.right);
  set_cursor(g_con.top, g_con.left);
}

void insert_line() {
  ensure_ready();
  int row, col;
  window_cursor(&row, &col);
  const int width = (g_con.right - g_con.left + 1) * 2;
  // Works from the bottom up so that no row is overwritten before it is copied; the window's last
  // row is lost. The cursor stays where it is.
  for (int r = g_con.bottom; r > row; --r) std::memmove(cell(r, g_con.left), cell(r - 1, g_con.left), size_t(width));
  blank_row(row, g_con.left, g_con.right);
}

int copy_from_screen(int left, int top, int right, int bottom, void* buffer) {
  ensure_ready();
  if (!on_screen(left, top, right, bottom)) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  const size_t width = size_t(right - left + 1) * 2;
  // Rows are packed without gaps, the layout copy_to_screen expects. The buffer must hold two
  // bytes per cell: 10 columns by 3 rows take 60.
  for (int r = top; r <= bottom; ++r, out += width) std::memcpy(out, cell(r, left), width);
  return 1;
}

int copy_to_screen(int left, int top, int right, int bottom, const void* buffer) {
  ensure_ready();
  if (!on_screen(left, top, right, bottom)) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  const size_t width = size_t(right - left + 1) * 2;
  for (int r = top; r <= bottom; ++r, in += width) std::memcpy(cell(r, left), in, width);
  return 1;
}

void set_cursor_shape(int shape) {
  ensure_ready();
  switch (shape) {
    case 0:
      bios_set_cursor_type(kCursorHidden >> 8, kCursorHidden & 0xFF);
      break;
    case 1:
      bios_set_cursor_type(kCursorBlock >> 8, kCursorBlock & 0xFF);
      break;
    case 2:
      bios_set_cursor_type(kCursorNormal >> 8, kCursorNormal & 0xFF);
      break;
    default:
      break;
  }
}

int read_key() {
  ensure_ready();
  return bios_read_key();
}

int read_char() {
  ensure_ready();
  if (g_con.pending_scan >= 0) {
    int scan = g_con.pending_scan;
    g_con.pending_scan = -1;
    return scan;
  }
  uint16_t word = bios_read_key();
  uint8_t ch = uint8_t(word);
  // An extended key takes two calls: Up, 0x4800, gives 0 and then 0x48. Low byte 0xE0 is handled
  // the same way unless the scan code is 0, when it is the character itself.
  if (ch == 0 || ch == 0xE0) {
    if (ch == 0xE0 && (word >> 8) == 0) return 0xE0;
    g_con.pending_scan = word >> 8;
    return 0;
  }
  return ch;
}

int key_waiting() {
  ensure_ready();
  // The second half of an extended key counts as a waiting key.
  if (g_con.pending_scan >= 0) return 1;
  return bios_key_ready(nullptr);
}

// On entry buffer[0] holds the limit, terminating zero included; on return buffer[1] holds the
// count and the text starts at buffer[2]. A limit of 10 keeps 9 characters, so the buffer needs 12
// bytes. With limit 0 the zero still goes to buffer[2].
char* read_line(char* buffer) {
  ensure_ready();
  const int n = static_cast<uint8_t>(buffer[0]);
  const int keep = n > 0 ? n - 1 : 0;
  int count = 0;
  for (;;) {
    int ch = read_char();
    if (ch == 0) {
      // The scan byte must be taken here, or the next round would read it as a typed character.
      // Left arrow rubs out like Backspace; other extended keys do nothing.
      int scan = read_char();
      if (scan == 0x4B && count > 0) {
        --count;
        put_text("\b \b");
      }
      continue;
    }
    if (ch == 13) break;
    if (ch == 8) {
      if (count > 0) {
        --count;
        put_text("\b \b");
      }
      continue;
    }
    // Once full, further characters are neither stored nor echoed, and reading goes on until
    // Enter.
    if (count < keep) {
      buffer[2 + count++] = char(ch);
      put_char(ch);
    }
  }
  buffer[1] = char(count);
  buffer[2 + count] = 0;
  return buffer + 2;
}

void tone_on(int hz) {
  ensure_ready();
  // Such low rates are ignored, and a tone already sounding continues.
  if (hz <= 18) return;
  set_speaker_hz(hz);
  front_end().tone(hz);
}

void tone_off() {
  ensure_ready();
  set_speaker_hz(0);
  front_end().tone(0);
}

void delay_ms(int ms) {
  ensure_ready();
  // The wait is classed by whether the speaker is sounding, so tone_on has to come before the
  // delay that times it.
  wait_ms(ms, speaker_hz() ? WaitKind::Tone : WaitKind::Delay);
}

int cursor_column() {
  ensure_ready();
  int r, c;
  get_cursor(&r, &c);
  // Not clamped: a cursor left of the window gives a value below 1.
  return c - g_con.left + 1;
}

int cursor_row() {
  ensure_ready();
  int r, c;
  get_cursor(&r, &c);
  return r - g_con.top + 1;
}

int current_text_attribute() {
  ensure_ready();
  return g_con.attribute;
}

void current_window(int* left, int* top, int* right, int* bottom) {
  ensure_ready();
  *left = g_con.left;
  *top = g_con.top;
  *right = g_con.right;
  *bottom = g_con.bottom;
}

// The next call's ensure_ready then starts with the full screen as window and takes its colour
// from the screen.
void console_reset() { g_con = Console{}; }
