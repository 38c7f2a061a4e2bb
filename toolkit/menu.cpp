// The bar menu: entries with hot letters, a highlight bar and a
// description line.
#include <cstdint>
#include <cstring>

#include "toolkit/screen_toolkit.h"

namespace {

constexpr int MENU_RECORDS = 10;
constexpr int MENU_WORK_SIZE = 4096;

int text_length(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

void print_text(int row, int col, const char* text) {
  if (text) print_at(row, col, text);
}

bool is_hot_key(const menu_entry& entry, int key) { return key == entry.hot_key_1 || key == entry.hot_key_2; }

}  // namespace

int run_menu(int save_left, int save_top, int save_right, int save_bottom, int count, int desc_row,
             int colour_normal, int colour_highlight, int colour_desc, int colour_hot, int allow_return_keys,
             const menu_entry entries[10]) {
  // A count outside 1 to 10 is taken as the nearest of the two.
  if (count < 1) count = 1;
  if (count > MENU_RECORDS) count = MENU_RECORDS;
  // Row 0 means a menu without a description line.
  const bool with_description = desc_row != 0;

  int desc_col[MENU_RECORDS];
  for (int k = 0; k < MENU_RECORDS; ++k) desc_col[k] = 40 - text_length(entries[k].description) / 2;
  const bool horizontal = entries[0].row == entries[1].row;
  int current = 1;

  set_text_attribute(colour_normal);
  for (int k = 0; k < count; ++k) print_text(entries[k].row, entries[k].col, entries[k].text);
  set_text_attribute(colour_hot);
  for (int k = 0; k < count; ++k)
    print_text(entries[k].row, entries[k].col + entries[k].hot_offset, entries[k].hot_text);
  set_text_attribute(colour_desc);
  if (with_description) {
    char blanks[pc::kTextColumns + 1];
    std::memset(blanks, ' ', pc::kTextColumns);
    blanks[pc::kTextColumns] = 0;
    print_at(desc_row, 1, blanks);
    print_text(desc_row, desc_col[0], entries[0].description);
  }

  // A rectangle off the screen is not saved, and then not restored.
  uint8_t work[MENU_WORK_SIZE];
  save_region(save_left, save_top, save_right, save_bottom, work);

  set_text_attribute(colour_highlight);
  print_text(entries[0].row, entries[0].col, entries[0].text);

  for (;;) {
    const int key = next_key();

    if (horizontal) {
      switch (key) {
        case KEY_DOWN:
          return current;
        case KEY_PGDN:
        case KEY_RIGHT:
          ++current;
          break;
        case KEY_PGUP:
        case KEY_LEFT:
          --current;
          break;
        case KEY_F1:
          return KEY_F1;
        default:
          break;
      }
    } else {
      switch (key) {
        case KEY_DOWN:
        case KEY_PGDN:
          ++current;
          break;
        case KEY_UP:
        case KEY_PGUP:
          --current;
          break;
        case KEY_RIGHT:
        case KEY_LEFT:
        case KEY_F1:
          if (allow_return_keys == 1) return key;
          break;
        default:
          break;
      }
    }

    switch (key) {
      case KEY_HOME:
      case KEY_CTRL_PGUP:
        current = 1;
        break;
      case KEY_END:
      case KEY_CTRL_PGDN:
        current = count;
        break;
      case KEY_ENTER:
        return current;
      case KEY_ESC:
        return 0;
      default:
        break;
    }

    for (int k = 0; k < MENU_RECORDS; ++k)
      if (is_hot_key(entries[k], key)) current = k + 1;

    if (current < 1) current = count;
    if (current > count) current = 1;

    const menu_entry& entry = entries[current - 1];
    restore_region(save_left, save_top, save_right, save_bottom, work);
    set_text_attribute(colour_highlight);
    print_text(entry.row, entry.col, entry.text);
    set_text_attribute(colour_desc);
    if (with_description) print_text(desc_row, desc_col[current - 1], entry.description);
    set_text_attribute(colour_highlight);

    if (is_hot_key(entry, key)) {
      delay_ms(2);
      return current;
    }
  }
}
