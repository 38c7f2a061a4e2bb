// BIOS routines and the on-screen clock.
#include "toolkit/bios_routines.h"

#include "platform/pc/bios.h"
#include "platform/pc/machine.h"
#include "platform/pc/restart.h"
#include "platform/pc/text_screen.h"

namespace {

// Turns each request into a BIOS or platform call, with most arguments cut to their low 8 bits.
// The clock is the part with shared state: start_clock stores place and attribute, clock_tick
// reads them at every tick and writes the time there, and stop_clock only puts the vector back.
// The tick text is kept between ticks, and its two colons are never rewritten.
constexpr int kScanAltA = 0x1E;

// Clock state, read by clock_tick at interrupt time.
uint8_t tick_row = 0;
uint8_t tick_column = 0;
uint8_t tick_attribute = 0;
char tick_text[8] = {'0', '0', ':', '0', '0', ':', '0', '0'};

// Each half of the byte is one decimal digit: 59h gives '5' and '9'.
void put_bcd(char* at, uint8_t value) {
  at[0] = char((value >> 4) + 0x30);
  at[1] = char((value & 0x0F) + 0x30);
}

}  // namespace

int stuff_key(int character) {
  bios_store_key(uint16_t((kScanAltA << 8) | (character & 0xFF)));
  return character;
}

int park_cursor() {
  bios_set_cursor_pos(0, pc::kTextRows, pc::kTextColumns);
  return 0;
}

int cursor_line_zero() {
  bios_set_cursor_type(0, 0);
  return 0;
}

int bios_goto(int row, int column) {
  bios_set_cursor_pos(0, row & 0xFF, column & 0xFF);
  return 0;
}

void terminate_now() { pc::end_program_now(0); }

int is_colour_display() { return bios_video_mode() == 7 ? 0 : 1; }

int wait_tenths_or_key(int tenths) {
  volatile uint8_t wait_flag = 0;
  uint16_t word = 0;
  // Reads only when a key is ready, so this step cannot block.
  if (bios_key_ready(&word)) bios_read_key();
  bios_event_wait(uint32_t(tenths & 0xFF) * 100000u, &wait_flag);
  // The platform blocks until the interval runs out or a key comes.
  while (!(wait_flag & 0x80) && !bios_key_ready(&word)) bios_wait_event_or_key();
  bios_event_wait_cancel();
  wait_flag = 0;
  return 0;
}

int start_clock(int row, int column, int attribute) {
  tick_row = uint8_t(row);
  tick_column = uint8_t(column);
  tick_attribute = uint8_t(attribute);
  // Hooked last, because a tick may come at once and clock_tick needs the three values above.
  pc::set_vector(pc::kTimerTickVector, pc::handler_address(clock_tick));
  return 0;
}

void clock_tick() {
  uint8_t hours = 0, minutes = 0, seconds = 0;
  bios_read_rtc(&hours, &minutes, &seconds);
  put_bcd(tick_text, hours);
  put_bcd(tick_text + 3, minutes);
  put_bcd(tick_text + 6, seconds);
  bios_write_string(0, tick_row, tick_column, tick_attribute, tick_text, 8);
}

int stop_clock() {
  pc::set_vector(pc::kTimerTickVector, pc::kBiosTickEntry);
  return 0;
}
