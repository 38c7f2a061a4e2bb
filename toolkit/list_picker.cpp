// The list picker and the two-choice dialog.
#include <cstring>

#include "toolkit/screen_toolkit.h"

namespace {

// At most 39 characters of a record and the zero byte; nothing behind the
// record is read.
void copy_item(list_item* to, const char* from) {
  int n = 0;
  while (n < LIST_ITEM_SIZE - 1 && from[n] != 0) {
    to->text[n] = from[n];
    ++n;
  }
  to->text[n] = 0;
}

struct picker {
  const list_item* items;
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
  print_padded(row, 1, p.width, "  %s", p.items[index].text);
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

int pick_from_list(const list_item* items, int top, int left, int count, int rows, int width, int colour_normal,
                   int colour_highlight) {
  // An empty list has nothing to choose: it counts as Esc at once.
  if (count < 1) return leave(0);
  // The item array holds 100 records; further items are dropped.
  if (count > LIST_MAX_ITEMS) count = LIST_MAX_ITEMS;
  // A list takes at least one row.
  if (rows < 1) rows = 1;

  list_item array[LIST_MAX_ITEMS];
  const picker p{array, count, top, left, rows, width, colour_normal, colour_highlight};

  print_window(p);
  for (int i = 0; i < count; ++i) copy_item(&array[i], items[i].text);
  for (int i = 0; i < count && i < rows; ++i) write_line(p, i, i + 1, false);
  write_line(p, 0, 1, true);
  int current = 0, result = 1, cursor_row = 1;

  for (;;) {
    switch (get_key()) {
      case KEY_HOME:
      case KEY_CTRL_PGUP:
        current = 0;
        result = 1;
        cursor_row = 1;
        show_page(p, 0);
        write_line(p, 0, 1, true);
        break;
      case KEY_UP:
        if (current > 0) {
          --result;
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
          result -= rows;
          cursor_row = 1;
          show_page(p, current);
          write_line(p, current, 1, true);
        }
        break;
      case KEY_DOWN:
        if (current < count - 1) {
          ++result;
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
          result += rows;
          cursor_row = 1;
          show_page(p, current);
          write_line(p, current, 1, true);
        }
        break;
      case KEY_END:
      case KEY_CTRL_PGDN: {
        const int before = current;
        current = count - 1;
        result = count;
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
        return leave(result);
      case KEY_ESC:
        return leave(0);
      default:
        break;
    }
  }
}

int ask_yes_no(int row, int col, int fill, int frame, int shadow, int style, const char* question,
               const char* yes_text, const char* no_text) {
  list_item choices[2];
  copy_item(&choices[0], yes_text);
  copy_item(&choices[1], no_text);
  const int w = static_cast<int>(std::strlen(question)) + 1;
  draw_box(col, row, col + w, row + 5, fill, frame, shadow, style);
  print_at(row + 1, col + 1, question);
  draw_separator(col, col + w, row + 2, 0xC3, 0xC4, 0xB4);
  const int chosen = pick_from_list(choices, row + 2, col, 2, 2, w - 1, frame, fill);
  return chosen == 1 || chosen == 2 ? chosen : 0;
}
