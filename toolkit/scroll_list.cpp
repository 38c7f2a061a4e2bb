#include "toolkit/scroll_list.h"

#include "toolkit/screen_toolkit.h"

namespace {

const char* text_of(const scroll_list& p, int index) { return p.texts + index * p.stride; }

// Exactly the list lines: clearing and scrolling stay off the next column.
void scroll_window(const scroll_list& p) {
  set_window(p.left + 1, p.top + 1, p.left + p.width, p.top + p.rows);
}

void write_line(const scroll_list& p, int index, int row, bool highlighted) {
  set_text_attribute(highlighted ? p.colour_highlight : p.colour_normal);
  print_padded(row, 1, p.width, p.format, text_of(p, index));
}

void show_page(const scroll_list& p, int first) {
  set_text_attribute(p.colour_normal);
  scroll_window(p);
  clear_window();
  scroll_list_window(p);
  for (int row = 1, i = first; i < p.count && row <= p.rows; ++row, ++i) write_line(p, i, row, false);
}

}  // namespace

// One column wider than the list lines, so that a full line never wraps.
void scroll_list_window(const scroll_list& p) {
  set_window(p.left + 1, p.top + 1, p.left + p.width + 1, p.top + p.rows);
}

int run_scroll_list(const scroll_list& p) {
  const int count = p.count, rows = p.rows;
  scroll_list_window(p);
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
            scroll_list_window(p);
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
            scroll_list_window(p);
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
        return current;
      case KEY_ESC:
        return -1;
      default:
        break;
    }
  }
}
