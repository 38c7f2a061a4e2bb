// System routines for procedures: time, screen attributes, keyboard,
// drives, directories, print screen, BIOS date and restart.
#include "extension/system_routines.h"

#include <cstring>

#include "platform/pc/bios.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "platform/pc/text_screen.h"
#include "platform/xbase/xbase.h"

namespace {

constexpr uint16_t kWarmRestartMark = 0x1234;

int16_t number_param(int k) {
  if (k > param_count()) return 0;
  if (!(param_type(k) & pc::kXNumber)) return 0;
  return param_number(k);
}

// The text parameter k and its length, or nullptr.
char* text_param(int k, int* length) {
  *length = 0;
  if (k > param_count()) return nullptr;
  if (!(param_type(k) & pc::kXText)) return nullptr;
  char* text = param_text(k);
  if (text) *length = param_text_length(k);
  return text;
}

}  // namespace

void SETTIME() {
  const int hour = number_param(1) & 0xFF;
  const int minute = number_param(2) & 0xFF;
  const int second = number_param(3) & 0xFF;
  dos_set_time(hour, minute, second, 0);
}

void SETATTR() {
  int top = number_param(1);
  int left = number_param(2);
  int bottom = number_param(3);
  int right = number_param(4);
  const uint8_t attribute = uint8_t(number_param(5));
  const uint16_t seg = pc::video_segment();
  // Cells off the 80x25 screen are not written.
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom > pc::kTextRows - 1) bottom = pc::kTextRows - 1;
  if (right > pc::kTextColumns) right = pc::kTextColumns;
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col < right; ++col) pc::poke(seg, uint16_t((row * pc::kTextColumns + col) * 2 + 1), attribute);
}

void SETDRIVE() { dos_set_drive(number_param(1) & 0xFF); }

void ISDRIVE() { return_logical(dos_drive_map(number_param(1) & 0xFF) == 0); }

void CURDRIVE() { return_number(int16_t(dos_get_drive())); }

void ALT_KEY() {
  const uint8_t flags = bios_shift_flags();
  int held = 0;
  if (flags & pc::kFlagCtrl) {
    held = 1;
  } else if (flags & pc::kFlagAlt) {
    held = 2;
  } else if (flags & pc::kFlagLeftShift) {
    held = 3;
  } else if (flags & pc::kFlagRightShift) {
    held = 4;
  }
  return_number(int16_t(held));
}

void KEYREADY() { return_logical(bios_key_ready(nullptr)); }

// Without a path there is nothing to hand DOS.
void MAKEDIR() {
  int length = 0;
  if (const char* path = text_param(1, &length)) dos_mkdir(path);
}

void REMOVEDIR() {
  int length = 0;
  if (const char* path = text_param(1, &length)) dos_rmdir(path);
}

void CHANGEDIR() {
  int length = 0;
  if (const char* path = text_param(1, &length)) dos_chdir(path);
}

void PRTSCR() { bios_print_screen(); }

// DOS writes at most 64 bytes. They go into the buffer as far as it is
// long; without a buffer the directory is only returned.
void GETDIR() {
  int length = 0;
  char* buffer = text_param(1, &length);
  if (buffer) buffer[0] = 0;
  char path[64];
  path[0] = 0;
  if (dos_getcwd(0, path) != 0) path[0] = 0;
  if (!buffer) {
    return_text(path);
    return;
  }
  size_t count = std::strlen(path) + 1;
  if (count > size_t(length)) count = size_t(length);
  std::memcpy(buffer, path, count);
  return_text(buffer);
}

// The date goes over as many of the buffer's first 8 characters as it
// has; without a buffer the date alone is returned.
void BIOSDATE() {
  int length = 0;
  char* buffer = text_param(1, &length);
  char date[9];
  for (int i = 0; i < 8; ++i) date[i] = char(pc::peek(pc::kRomSeg, uint16_t(pc::kRomDateOff + i)));
  date[8] = 0;
  if (!buffer) {
    return_text(date);
    return;
  }
  std::memcpy(buffer, date, size_t(length < 8 ? length : 8));
  return_text(buffer);
}

void REBOOT() {
  if (number_param(1) != 0) pc::pokew(pc::kBiosDataSeg, pc::kBdaWarmFlag, kWarmRestartMark);
  bios_restart();
}
