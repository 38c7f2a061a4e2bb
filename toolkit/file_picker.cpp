// The file picker.
#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "toolkit/screen_toolkit.h"

namespace {

constexpr int NAME_SIZE = 13;
constexpr int NAME_TABLE_SIZE = 150;

struct name_entry {
  char text[NAME_SIZE];
};

// At most 12 characters of the find block's name field and the zero byte.
void copy_name(name_entry* to, const char* from) {
  int n = 0;
  while (n < NAME_SIZE - 1 && from[n] != 0) {
    to->text[n] = from[n];
    ++n;
  }
  to->text[n] = 0;
}

// Byte by byte as unsigned values; a name that begins another comes first.
bool name_before(const name_entry& a, const name_entry& b) {
  for (int i = 0; i < NAME_SIZE; ++i) {
    const auto x = static_cast<unsigned char>(a.text[i]);
    const auto y = static_cast<unsigned char>(b.text[i]);
    if (x != y) return x < y;
    if (x == 0) return false;
  }
  return false;
}

struct picker {
  const name_entry* names;
  int count;
  int top, left, rows, width;
  int colour_normal, colour_highlight;
};

// One column wider than the list lines, so that a full line never wraps.
void print_window(const picker& p) { set_window(p.left + 1, p.top + 1, p.left + p.width + 1, p.top + p.rows); }

// Exactly the list lines: clearing and scrolling stay off the next column.
void scroll_window(const picker& p) { set_window(p.left + 1, p.top + 1, p.left + p.width, p.top + p.rows); }

void write_line(const picker& p, int index, int row, bool highlighted) {
  set_text_attribute(highlighted ? p.colour_highlight : p.colour_normal);
  print_padded(row, 1, p.width, "  %-22s", p.names[index].text);
}

void show_page(const picker& p, int first) {
  set_text_attribute(p.colour_normal);
  scroll_window(p);
  clear_window();
  print_window(p);
  for (int row = 1, i = first; i < p.count && row <= p.rows; ++row, ++i) write_line(p, i, row, false);
}

int leave(int result) {
  set_window(1, 1, 80, 25);
  set_text_attribute(2);
  return result;
}

}  // namespace

int pick_file(char* dest, const char* pattern, int top, int left, int rows, int width, int colour_normal,
              int colour_highlight) {
  // A list takes at least one row.
  if (rows < 1) rows = 1;

  name_entry names[NAME_TABLE_SIZE];
  const picker probe{names, 0, top, left, rows, width, colour_normal, colour_highlight};
  print_window(probe);

  dos_find_block block;
  if (dos_find_first(pattern, pc::kAttrDirectory, &block) != 0) {
    move_to(1, 1);
    put_text("Ne postoje datoteke !");
    delay_ms(600);
    set_window(1, 1, 80, 25);
    return 0;
  }
  // The table holds 150 names; the search stops when it is full.
  int count = 0;
  copy_name(&names[count++], block.name);
  while (count < NAME_TABLE_SIZE && dos_find_next(&block) == 0) copy_name(&names[count++], block.name);
  if (count > 1) std::sort(names, names + count, name_before);

  const picker p{names, count, top, left, rows, width, colour_normal, colour_highlight};
  for (int i = 0; i < count && i < rows; ++i) write_line(p, i, i + 1, false);
  write_line(p, 0, 1, true);
  int current = 0, cursor_row = 1;

  for (;;) {
    switch (get_key()) {
      case KEY_HOME:
      case KEY_CTRL_PGUP:
        current = 0;
        cursor_row = 1;
        show_page(p, 0);
        write_line(p, 0, 1, true);
        break;
      case KEY_UP:
        if (current > 0) {
          write_line(p, current, cursor_row, false);
          --current;
          if (cursor_row > 1) {
            --cursor_row;
            write_line(p, current, cursor_row, true);
          } else {
            scroll_window(p);
            insert_line();
            print_window(p);
            write_line(p, current, 1, true);
          }
        }
        break;
      case KEY_PGUP:
        if (current >= rows) {
          current -= rows;
          cursor_row = 1;
          show_page(p, current);
          write_line(p, current, 1, true);
        }
        break;
      case KEY_DOWN:
        if (current < count - 1) {
          write_line(p, current, cursor_row, false);
          if (cursor_row < rows) {
            ++cursor_row;
          } else {
            scroll_window(p);
            move_to(1, rows);
            put_char(10);
            print_window(p);
          }
          ++current;
          write_line(p, current, cursor_row, true);
        }
        break;
      case KEY_PGDN:
        if (current + rows <= count - 1) {
          current += rows;
          cursor_row = 1;
          show_page(p, current);
          write_line(p, current, 1, true);
        }
        break;
      case KEY_END:
      case KEY_CTRL_PGDN: {
        const int before = current;
        current = count - 1;
        if (count > rows) {
          show_page(p, count - rows);
          write_line(p, count - 1, rows, true);
          cursor_row = rows;
        } else {
          write_line(p, before, cursor_row, false);
          write_line(p, count - 1, count, true);
          cursor_row = count;
        }
        break;
      }
      case KEY_ENTER:
        std::memcpy(dest, names[current].text, std::strlen(names[current].text) + 1);
        return leave(1);
      case KEY_ESC:
        std::memcpy(dest, "             ", NAME_SIZE + 1);
        return leave(0);
      default:
        break;
    }
  }
}
