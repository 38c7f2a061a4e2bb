// Launcher start-up: keyboard toggles, PARAM.MEM, colour scheme, title screen.
#include <cstring>

#include "launcher/launcher.h"
#include "platform/pc/dos.h"
#include "toolkit/screen_toolkit.h"

uint16_t title_colour;
uint16_t dialog_colour;
uint16_t menu_colour;
uint16_t menu_bar_colour;
uint16_t hot_letter_colour;
uint16_t notice_colour;
// Stays blank where PARAM.MEM is missing or too short to supply the text.
char status_text[31] = "                              ";

namespace {

struct scheme {
  uint8_t background;  // attribute of rows 1 to 24
  uint8_t title, dialog, menu, menu_bar, hot_letter, notice;
};

const scheme schemes[5] = {
    {0x0F, 0x70, 0x0F, 0x07, 0x70, 0x0F, 0xF0},
    {0x10, 0x70, 0x0F, 0x30, 0x6F, 0x3F, 0xF0},
    {0x10, 0x57, 0x0F, 0x30, 0x6F, 0x3F, 0xD7},
    {0x70, 0x17, 0x0F, 0x30, 0x6F, 0x3F, 0x97},
    {0xB0, 0x70, 0x0F, 0x17, 0x0F, 0x1F, 0xF0},
};

const char title_text[] = "\xC4 KALVIR v 5.00";
// Row 2, from column 2; it ends before column 80.
const char information_line[] = "Poslovni sustav za trgovinu: veleprodaja, maloprodaja, osnovna sredstva, GK";

}  // namespace

// Gives 1 for a missing file, 0 when the byte at offset 32 cannot be read, and otherwise that
// byte, with the digits '1' to '5' turned into numbers: '3' (33h) gives 3. Other bytes come back
// raw, so the caller checks the range.
int read_parameters(const char* name) {
  if (!file_exists(name)) return 1;
  int value = 0;
  const int handle = dos_open(name, kOpenRead);
  if (handle >= 0) {
    uint8_t byte;
    if (dos_seek(handle, 32, 0) == 32 && dos_read(handle, &byte, 1) == 1) value = byte;
    if (dos_seek(handle, 99, 0) == 99) {
      char bytes[30];
      const int n = dos_read(handle, bytes, 30);
      // A short read replaces only the first n characters. The limit of 30 leaves the zero byte at
      // status_text[30] alone.
      if (n > 0) std::memcpy(status_text, bytes, size_t(n));
    }
    dos_close(handle);
  }
  if (value >= '1' && value <= '5') return value - '0';
  return value;
}

void launcher_start_up() {
  clear_window();
  set_keyboard_toggles(0x0060);
  int colour_scheme = read_parameters("PARAM.MEM");
  // A scheme other than 1 to 5 would draw every screen black on black.
  if (colour_scheme < 1 || colour_scheme > 5) colour_scheme = 1;
  const scheme& s = schemes[colour_scheme - 1];
  set_text_attribute(s.background);
  if (colour_scheme == 1) {
    // The region calls take column before row, while print_at takes row before column.
    fill_region(1, 1, pc::kTextColumns, 24, 0xB0);
  } else {
    clear_region(1, 1, pc::kTextColumns, 24);
  }
  title_colour = s.title;
  dialog_colour = s.dialog;
  menu_colour = s.menu;
  menu_bar_colour = s.menu_bar;
  hot_letter_colour = s.hot_letter;
  notice_colour = s.notice;

  set_text_attribute(title_colour);
  fill_region(1, 1, pc::kTextColumns, 1, 0xC4);
  fill_region(1, 2, pc::kTextColumns, 2, ' ');
  print_at(1, 2, title_text);
  print_at(2, 2, information_line);
  show_weekday_date(1, 45);
  char blanks[pc::kTextColumns + 1];
  std::memset(blanks, ' ', pc::kTextColumns);
  blanks[pc::kTextColumns] = 0;
  // Blanks the whole row first, since the status text covers only columns 19 to 48.
  print_at(24, 1, blanks);
  print_at(24, 19, status_text);
}

void launcher_main() {
  // Must come first: the main loop draws with the colour roles set here, which are 0 until then.
  launcher_start_up();
  launcher_main_loop();
}
