// Frames, boxes, shadows and screen areas.
#include <cstring>

#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "toolkit/boxes_in_place.h"
#include "toolkit/screen_toolkit.h"

namespace {

constexpr int SCREEN_BYTES = pc::kTextScreenBytes;

// Work lines of the frame routines: longer than a screen row.
constexpr int FRAME_LINE_SIZE = 256;
// Work line of draw_separator: 79 characters and the zero byte.
constexpr int SEPARATOR_LINE_SIZE = 80;

struct frame_chars {
  uint8_t top_left, top_right, bottom_left, bottom_right, side, top_edge, bottom_edge;
};

const frame_chars frame_table[5] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4, 0xC4},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD, 0xCD},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xB3, 0xCD, 0xCD},
    {0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xC4, 0xC4},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDF, 0xDC},
};

// An unknown style draws blanks everywhere.
const frame_chars blank_frame = {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};

// n copies of ch, cut to what the line holds.
void build_line(char* line, int size, int n, int ch) {
  if (n < 0) n = 0;
  if (n > size - 1) n = size - 1;
  std::memset(line, ch & 0xFF, static_cast<size_t>(n));
  line[n] = 0;
}

// One character of a frame. Through the console the screen's last cell
// scrolls the screen after it; in_place writes that cell where it is.
void frame_char_at(int row, int column, int character, bool in_place) {
  if (!in_place || row != pc::kTextRows || column != pc::kTextColumns) {
    print_char_at(row, column, character);
    return;
  }
  set_cursor_shape(0);
  move_to(column, row);
  const uint8_t cell[2] = {static_cast<uint8_t>(character), static_cast<uint8_t>(current_text_attribute())};
  copy_to_screen(column, row, column, row, cell);
}

int frame_lines(int left, int top, int right, int bottom, int style, bool in_place) {
  const frame_chars& f = (style >= 1 && style <= 5) ? frame_table[style - 1] : blank_frame;
  char line[FRAME_LINE_SIZE];
  build_line(line, FRAME_LINE_SIZE, right - left, f.top_edge);
  if (style == 5) {
    char bottom_line[FRAME_LINE_SIZE];
    build_line(bottom_line, FRAME_LINE_SIZE, right - left, f.bottom_edge);
    print_at(bottom, left, bottom_line);
  }
  print_at(top, left, line);
  if (style != 5) print_at(bottom, left, line);
  frame_char_at(top, left, f.top_left, in_place);
  frame_char_at(top, right, f.top_right, in_place);
  frame_char_at(bottom, left, f.bottom_left, in_place);
  frame_char_at(bottom, right, f.bottom_right, in_place);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    frame_char_at(row, left, f.side, in_place);
    frame_char_at(row, right, f.side, in_place);
  }
  return 0;
}

int char_frame_lines(int left, int top, int right, int bottom, int frame_char, bool in_place) {
  char line[FRAME_LINE_SIZE];
  build_line(line, FRAME_LINE_SIZE, right - left, frame_char);
  print_at(top, left, line);
  print_at(bottom, left, line);
  frame_char_at(top, left, frame_char, in_place);
  frame_char_at(top, right, frame_char, in_place);
  frame_char_at(bottom, left, frame_char, in_place);
  frame_char_at(bottom, right, frame_char, in_place);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    frame_char_at(row, left, frame_char, in_place);
    frame_char_at(row, right, frame_char, in_place);
  }
  return 0;
}

int box_of(int left, int top, int right, int bottom, int fill, int frame_colour, int shadow, int style, bool in_place) {
  if (shadow != 0) paint_shadow(left, top, right, bottom, shadow);
  set_window(left, top, right, bottom);
  set_text_attribute(0);
  set_background(fill);
  clear_window();
  set_window(1, 1, pc::kTextColumns, pc::kTextRows);
  set_text_attribute(frame_colour);
  frame_lines(left, top, right, bottom, style, in_place);
  return 0;
}

int explode_stages(int left, int top, int right, int bottom, int steps, int kind, int delay, int colour_1,
                   int colour_2, int shadow, int style, int frame_char, bool in_place) {
  for (int i = 0; i <= steps; ++i) {
    const int d = steps - i;
    delay_ms(delay);
    const int l = left + 2 * d, t = top + d, r = right - 2 * d, b = bottom - d;
    switch (kind) {
      case 1:
        clear_region(l, t, r, b);
        char_frame_lines(l, t, r, b, frame_char, in_place);
        break;
      case 2:
        set_text_attribute(colour_1);
        clear_region(l, t, r, b);
        frame_lines(l, t, r, b, style, in_place);
        set_text_attribute(colour_2);
        break;
      case 3:
        box_of(l, t, r, b, colour_1, colour_2, shadow, style, in_place);
        break;
      default:
        break;
    }
  }
  save_screen(cell_buffer);
  restore_screen(cell_buffer);
  return 0;
}

}  // namespace

// ------------------------------------------------------------ screen areas

int save_screen(void* buffer) {
  copy_from_screen(1, 1, pc::kTextColumns, pc::kTextRows, buffer);
  return 0;
}

int restore_screen(const void* buffer) {
  copy_to_screen(1, 1, pc::kTextColumns, pc::kTextRows, buffer);
  return 0;
}

int save_region(int left, int top, int right, int bottom, void* buffer) {
  copy_from_screen(left, top, right, bottom, buffer);
  return 0;
}

int restore_region(int left, int top, int right, int bottom, const void* buffer) {
  copy_to_screen(left, top, right, bottom, buffer);
  return 0;
}

// ------------------------------------------------------------------ frames

int draw_frame(int left, int top, int right, int bottom, int style) {
  return frame_lines(left, top, right, bottom, style, false);
}

int draw_char_frame(int left, int top, int right, int bottom, int frame_char) {
  return char_frame_lines(left, top, right, bottom, frame_char, false);
}

int draw_separator(int left, int right, int row, int left_char, int middle_char, int right_char) {
  // right - left + 1 characters; a wider line is cut at 79 and loses its
  // right end.
  const int wanted = right - left + 1;
  int n = wanted;
  if (n < 0) n = 0;
  if (n > SEPARATOR_LINE_SIZE - 1) n = SEPARATOR_LINE_SIZE - 1;
  char line[SEPARATOR_LINE_SIZE];
  if (n > 0) {
    line[0] = static_cast<char>(left_char);
    std::memset(line + 1, middle_char & 0xFF, static_cast<size_t>(n - 1));
    if (n == wanted) line[n - 1] = static_cast<char>(right_char);
  }
  line[n] = 0;
  print_at(row, left, line);
  return 0;
}

// ------------------------------------------------------------------ boxes

int paint_shadow(int left, int top, int right, int bottom, int shadow) {
  const uint16_t segment = pc::video_segment();
  // Only cells that lie on the 80x25 screen are painted.
  for (int r = top + 1; r <= bottom + 1; ++r) {
    if (r < 1 || r > pc::kTextRows) continue;
    for (int c = left + 2; c <= right + 2; ++c) {
      if (c < 1 || c > pc::kTextColumns) continue;
      const auto offset = static_cast<uint16_t>(((r - 1) * pc::kTextColumns + (c - 1)) * 2 + 1);
      pc::poke(segment, offset, static_cast<uint8_t>(shadow));
    }
  }
  return 0;
}

int draw_box(int left, int top, int right, int bottom, int fill, int frame, int shadow, int style) {
  return box_of(left, top, right, bottom, fill, frame, shadow, style, false);
}

int show_message_box(int row, int col, int fill, int frame, int shadow, int style, const char* text) {
  const int n = static_cast<int>(std::strlen(text));
  draw_box(col - 1, row - 1, col + n, row + 1, fill, frame, shadow, style);
  set_text_attribute(fill);
  print_at(row, col, text);
  return 0;
}

int explode_box(int left, int top, int right, int bottom, int steps, int kind, int delay, int colour_1,
                int colour_2, int shadow, int style, int frame_char) {
  return explode_stages(left, top, right, bottom, steps, kind, delay, colour_1, colour_2, shadow, style, frame_char,
                        false);
}

int explode_box_in_place(int left, int top, int right, int bottom, int steps, int kind, int delay, int colour_1,
                         int colour_2, int shadow, int style, int frame_char) {
  return explode_stages(left, top, right, bottom, steps, kind, delay, colour_1, colour_2, shadow, style, frame_char,
                        true);
}

// ------------------------------------------------------------ screen files

int dump_screen_to_file(const char* file_name) {
  save_screen(cell_buffer);
  const int handle = dos_create(file_name);
  if (handle < 0) return 0;
  dos_write(handle, cell_buffer, SCREEN_BYTES);
  dos_close(handle);
  return 0;
}

int load_screen_from_file(const char* file_name) {
  const int handle = dos_open(file_name, kOpenRead);
  if (handle < 0) return 0;
  uint8_t area[SCREEN_SAVE_SIZE];
  int got = 0;
  while (got < SCREEN_BYTES) {
    const int n = dos_read(handle, area + got, SCREEN_BYTES - got);
    if (n <= 0) break;
    got += n;
  }
  // A file shorter than one screen leaves the screen as it is.
  if (got == SCREEN_BYTES) restore_screen(area);
  dos_close(handle);
  return 0;
}
