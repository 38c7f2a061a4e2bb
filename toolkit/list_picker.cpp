// The list picker and the two-choice dialog.
#include <cstring>

#include "toolkit/screen_toolkit.h"
#include "toolkit/scroll_list.h"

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

int leave(int result) {
  set_window(1, 1, pc::kTextColumns, pc::kTextRows);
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
  const scroll_list list{reinterpret_cast<const char*>(array), LIST_ITEM_SIZE, count, "  %s", top, left, rows,
                         width, colour_normal, colour_highlight};
  scroll_list_window(list);
  for (int i = 0; i < count; ++i) copy_item(&array[i], items[i].text);
  return leave(run_scroll_list(list) + 1);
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
