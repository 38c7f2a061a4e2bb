// The file picker.
#include <algorithm>
#include <cstring>

#include "platform/pc/dos.h"
#include "toolkit/screen_toolkit.h"
#include "toolkit/scroll_list.h"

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

int leave(int result) {
  set_window(1, 1, pc::kTextColumns, pc::kTextRows);
  set_text_attribute(2);
  return result;
}

}  // namespace

int pick_file(char* dest, const char* pattern, int top, int left, int rows, int width, int colour_normal,
              int colour_highlight) {
  // A list takes at least one row.
  if (rows < 1) rows = 1;

  name_entry names[NAME_TABLE_SIZE];
  scroll_list list{reinterpret_cast<const char*>(names), NAME_SIZE, 0, "  %-22s", top, left, rows, width,
                   colour_normal, colour_highlight};
  scroll_list_window(list);

  dos_find_block block;
  if (dos_find_first(pattern, pc::kAttrDirectory, &block) != 0) {
    move_to(1, 1);
    put_text("Ne postoje datoteke !");
    delay_ms(600);
    set_window(1, 1, pc::kTextColumns, pc::kTextRows);
    return 0;
  }
  // The table holds 150 names; the search stops when it is full.
  int count = 0;
  copy_name(&names[count++], block.name);
  while (count < NAME_TABLE_SIZE && dos_find_next(&block) == 0) copy_name(&names[count++], block.name);
  if (count > 1) std::sort(names, names + count, name_before);

  list.count = count;
  const int chosen = run_scroll_list(list);
  if (chosen < 0) {
    std::memcpy(dest, "             ", NAME_SIZE + 1);
    return leave(0);
  }
  std::memcpy(dest, names[chosen].text, std::strlen(names[chosen].text) + 1);
  return leave(1);
}
