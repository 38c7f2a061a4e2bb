// SHOWCLOCK and its timer-tick handler CLOCKTICK.
#include "extension/system_routines.h"
#include "platform/pc/bios.h"
#include "platform/pc/machine.h"
#include "platform/xbase/xbase.h"

uint32_t clock_saved_vector = 0;
char clock_text[8] = {'0', '0', ':', '0', '0', ':', '0', '0'};
uint16_t clock_row = 0;
uint16_t clock_column = 0;
uint16_t clock_attribute = 0;

namespace {

int16_t number_param(int k) {
  if (k > param_count()) return 0;
  if (!(param_type(k) & pc::kXNumber)) return 0;
  return param_number(k);
}

void put_bcd(char* at, uint8_t value) {
  at[0] = char((value >> 4) + 0x30);
  at[1] = char((value & 0x0F) + 0x30);
}

// The clock is on while INT 1Ch points at CLOCKTICK.
bool clock_on() { return pc::get_vector(pc::kTimerTickVector) == pc::handler_address(CLOCKTICK); }

}  // namespace

void SHOWCLOCK() {
  const int16_t row = number_param(1);
  const int16_t column = number_param(2);
  const int16_t attribute = number_param(3);
  const int16_t mode = number_param(4);
  if (mode == 1) {
    // Off while off: no vector was saved, nothing to give back.
    if (clock_on()) pc::set_vector(pc::kTimerTickVector, clock_saved_vector);
    return;
  }
  clock_row = uint16_t(row);
  clock_column = uint16_t(column);
  clock_attribute = uint16_t(attribute);
  // On while on: the clock moves, and the vector saved first stays.
  if (!clock_on()) {
    clock_saved_vector = pc::get_vector(pc::kTimerTickVector);
    pc::set_vector(pc::kTimerTickVector, pc::handler_address(CLOCKTICK));
  }
}

void CLOCKTICK() {
  uint8_t hours = 0, minutes = 0, seconds = 0;
  bios_read_rtc(&hours, &minutes, &seconds);
  put_bcd(clock_text, hours);
  clock_text[2] = ':';
  put_bcd(clock_text + 3, minutes);
  clock_text[5] = ':';
  put_bcd(clock_text + 6, seconds);
  bios_write_string(clock_attribute >> 8, clock_row & 0xFF, clock_column & 0xFF, clock_attribute & 0xFF,
                    clock_text, 8);
}
