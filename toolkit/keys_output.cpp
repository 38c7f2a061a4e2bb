// Keys, text output and console basics.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "toolkit/screen_toolkit.h"

uint8_t cell_buffer[CELL_BUFFER_SIZE];

namespace {

const char* const weekday_names[7] = {"Nedelja,", "Ponedeljak,", "Utorak,", "Srijeda,",
                                      "^etvrtak,", "Petak,", "Subota,"};

int preset(int foreground, int background) {
  set_foreground(foreground);
  set_background(background);
  return 0;
}

void write_at(int shape, int row, int column, const char* text) {
  set_cursor_shape(shape);
  move_to(column, row);
  put_text(text);
}

}  // namespace

// ------------------------------------------------------------------- keys

int get_key() {
  const int word = read_key();
  const int ch = word & 0xFF;
  if (ch != 0) return ch;
  return 256 + ((word >> 8) & 0xFF);
}

int next_key() { return get_key(); }

int drain_keys() {
  int last = 0;
  while (key_waiting()) last = get_key();
  return last;
}

int wait_for_char(int character) {
  for (;;) {
    const int ch = static_cast<signed char>(read_char());
    if (ch == character) return 0;
  }
}

// ---------------------------------------------------------------- presets

int edit_field_colours() { return preset(8, 7); }
int blink_black_on_grey_colours() { return preset(0x80, 0x7F); }
int blue_on_black_colours() { return preset(1, 0); }
int blink_green_on_blue_colours() { return preset(0x82, 0x81); }
int blink_blue_on_black_colours() { return preset(0x81, 0x80); }
int white_on_grey_colours() { return preset(15, 15); }
int blink_magenta_on_red_colours() { return preset(0x8D, 0x8C); }
int light_blue_on_black_colours() { return preset(9, 8); }
int blink_light_blue_on_black_colours() { return preset(0x89, 0x88); }
int edit_done_colours() { return preset(5, 5); }

// --------------------------------------------------------------- printing

int print_at(int row, int column, const char* text) {
  write_at(0, row, column, text);
  return 0;
}

int print_at_cursor(int row, int column, const char* text) {
  write_at(2, row, column, text);
  return 0;
}

int print_char_at(int row, int column, int character) {
  set_cursor_shape(0);
  move_to(column, row);
  put_char(character & 0xFF);
  return 0;
}

int print_at_colour(int row, int column, int attribute, int cursor_mode, const char* text) {
  if (cursor_mode != 0 && cursor_mode != 1) return 0;
  set_cursor_shape(cursor_mode == 0 ? 0 : 2);
  move_to(column, row);
  set_text_attribute(attribute);
  put_text(text);
  set_text_attribute(2);
  return 0;
}

int print_number_at(int row, int column, int number) {
  move_to(column, row);
  put_formatted("%d", static_cast<int16_t>(number));
  return 0;
}

int print_padded(int row, int column, int width, const char* format, ...) {
  // The text is formatted into 182 bytes: 181 characters at the most.
  char work[182];
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(work, sizeof work, format, args) < 0) work[0] = 0;
  va_end(args);
  // Padding starts at the end of the text, so a zero byte that the format
  // wrote still gives exactly width characters.
  const int n = static_cast<int>(std::strlen(work));
  if (width < 0) width = 0;
  if (width > 181) width = 181;
  for (int i = n; i < width; ++i) work[i] = ' ';
  work[width] = 0;
  set_cursor_shape(0);
  move_to(column, row);
  put_text(work);
  return 0;
}

int input_line(int row, int column, int size, const char* prompt, char* destination) {
  // Sizes above 80 would overrun the 82-byte work buffer: they count as 80.
  if (size > pc::kTextColumns) size = pc::kTextColumns;
  if (size < 1) size = 1;
  move_to(column, row);
  put_text(prompt);
  const int field_column = column + static_cast<int>(std::strlen(prompt));
  edit_done_colours();
  for (int i = 0; i < size - 1; ++i) {
    edit_field_colours();
    print_at(row, field_column + i, " ");
  }
  move_to(field_column, row);
  char work[pc::kTextColumns + 2];
  work[0] = static_cast<char>(size);
  const char* text = read_line(work);
  std::memcpy(destination, text, static_cast<uint8_t>(work[1]) + 1u);
  edit_done_colours();
  return 0;
}

int clear_region(int left, int top, int right, int bottom) {
  set_window(left, top, right, bottom);
  clear_window();
  set_window(1, 1, pc::kTextColumns, pc::kTextRows);
  return 0;
}

int fill_region(int left, int top, int right, int bottom, int character) {
  // The work line holds 81 characters; wider rectangles are cut to 80.
  int width = right - left + 1;
  if (width > pc::kTextColumns) width = pc::kTextColumns;
  if (width < 0) width = 0;
  char line[pc::kTextColumns + 2];
  std::memset(line, character & 0xFF, static_cast<size_t>(width));
  line[width] = 0;
  print_at(top, left, line);
  const int copy_right = left + width - 1;
  if (!copy_from_screen(left, top, copy_right, top, cell_buffer)) return 0;
  for (int r = top + 1; r <= bottom; ++r) copy_to_screen(left, r, copy_right, r, cell_buffer);
  return 0;
}

int cursor_on() {
  set_cursor_shape(2);
  return 0;
}

int cursor_off() {
  set_cursor_shape(0);
  return 0;
}

// ---------------------------------------------------------- files, dates

int file_exists(const char* name) {
  dos_find_block block;
  return dos_find_first(name, 0, &block) == 0 ? 1 : 0;
}

int show_weekday_date(int row, int column) {
  int year, month, day, weekday;
  dos_get_date(&year, &month, &day, &weekday);
  print_at(row, column, weekday_names[weekday % 7]);
  dos_get_date(&year, &month, &day, &weekday);
  put_formatted("%d.%d.%d", day, month, year);
  return std::snprintf(nullptr, 0, "%d.%d.%d", day, month, year);
}

int weekday_today() {
  int year, month, day, weekday;
  dos_get_date(&year, &month, &day, &weekday);
  return weekday;
}

int try_set_date(int day, int month, int year) { return dos_set_date(year, month, day) == 0 ? 1 : 0; }

int set_keyboard_toggles(int flag_word) {
  pc::pokew(pc::kBiosDataSeg, pc::kBdaKbdFlags0, static_cast<uint16_t>(flag_word));
  return 0;
}
