// The text-file pager.
#include <cstdint>

#include "platform/pc/dos.h"
#include "toolkit/screen_toolkit.h"

namespace {

constexpr int TEXT_SIZE = 20000;
constexpr int TABLE_SIZE = 2500;
constexpr uint8_t LINE_END = 0x0A;
constexpr int SCREEN_COLUMNS = pc::kTextColumns;

// The attribute a mark-up character sets, or -1 for any other byte.
int markup_attribute(uint8_t byte) {
  switch (byte) {
    case '!':
    case ')':
    case '?':
      return 0x07;
    case '#':
    case '$':
    case '(':
      return 0x0F;
    case '&':
    case '%':
      return 0x70;
    default:
      return -1;
  }
}

// Reads up to want bytes as a text stream does: carriage returns are
// dropped and Ctrl+Z ends the text. The number of bytes kept.
int read_text(int handle, uint8_t* text, int want) {
  uint8_t chunk[512];
  int kept = 0;
  while (kept < want) {
    const int got = dos_read(handle, chunk, static_cast<int>(sizeof chunk));
    if (got <= 0) break;
    for (int i = 0; i < got && kept < want; ++i) {
      if (chunk[i] == 0x1A) return kept;
      if (chunk[i] == 0x0D) continue;
      text[kept++] = chunk[i];
    }
  }
  return kept;
}

struct pager {
  uint8_t text[TEXT_SIZE];
  int length;                     // bytes of text
  uint16_t line_end[TABLE_SIZE];  // entry k: offset of the k-th line end
  uint16_t page[TABLE_SIZE];      // entry p: line end that closes page p
  int line_count, page_count;
  int column, row, lines_per_page, effect;
  int attribute;
};

// Offset of the line end that opens page p; the end of the text for a page
// that the text does not reach.
int page_start(const pager& pg, int p) {
  if (p < 1 || p - 1 > pg.page_count || p - 1 >= TABLE_SIZE) return pg.length;
  return pg.page[p - 1];
}

void pause_for_byte(int effect) {
  if (effect == 1) {
    delay_ms(10);
  } else if (effect == 2) {
    delay_ms(0);
    tone_off();
    tone_on(200);
    delay_ms(1);
    tone_off();
    delay_ms(15);
  }
}

// Types page p from its opening line end until lines_per_page more line
// ends are typed, or the text ends.
void type_page(pager& pg, int p, int column_offset) {
  int lines_typed = -1;
  int row_offset = 0;
  for (int i = page_start(pg, p); i < pg.length; ++i, ++column_offset) {
    const int column = pg.column + column_offset;
    move_to(column, pg.row + row_offset);
    const uint8_t byte = pg.text[i];
    uint8_t shown = byte;
    const int markup = markup_attribute(byte);
    if (markup >= 0) {
      shown = ' ';
      pg.attribute = markup;
    }
    pause_for_byte(pg.effect);
    if (byte == LINE_END) {
      ++lines_typed;
      ++row_offset;
      column_offset = -2;
    }
    set_text_attribute(pg.attribute);
    // After a line that fills its row to the right edge the cursor has
    // wrapped to the next row already: a line feed there would go one row
    // further and, below a last line on row 24, scroll the screen.
    if (byte != LINE_END || column <= SCREEN_COLUMNS) put_formatted("%c", shown);
    if (lines_typed >= pg.lines_per_page) return;
  }
}

}  // namespace

int ceil_div(int dividend, int divisor) {
  const int16_t a = static_cast<int16_t>(dividend);
  const int16_t b = static_cast<int16_t>(divisor);
  if (b == 0) return 0;  // no quotient: 0 rather than a fault
  int16_t quotient = static_cast<int16_t>(a / b);
  if (a % b != 0) ++quotient;
  return quotient;
}

int page_text_file(const char* name, int column, int row, int right, int bottom, int lines_per_page, int first_page,
                   int last_page, int effect) {
  // The arguments are 16-bit ints.
  column = static_cast<int16_t>(column);
  row = static_cast<int16_t>(row);
  right = static_cast<int16_t>(right);
  bottom = static_cast<int16_t>(bottom);
  lines_per_page = static_cast<int16_t>(lines_per_page);
  first_page = static_cast<int16_t>(first_page);
  last_page = static_cast<int16_t>(last_page);
  effect = static_cast<int16_t>(effect);
  if (!file_exists(name)) return 0;
  // Without a line on a page there is no page to show.
  if (lines_per_page < 1) return 0;
  const int handle = dos_open(name, kOpenRead);
  if (handle < 0) return 0;

  pager pg{};
  pg.column = column;
  pg.row = row;
  pg.lines_per_page = lines_per_page;
  pg.effect = effect;
  pg.attribute = current_text_attribute();

  long length = dos_seek(handle, 0, 2);
  dos_seek(handle, 0, 0);
  if (length < 0) length = 0;
  // Up to length + 1 bytes, cut at the buffer's end.
  const int want = length + 1 < TEXT_SIZE ? static_cast<int>(length + 1) : TEXT_SIZE;
  pg.length = read_text(handle, pg.text, want);

  // The table keeps 2,499 line ends; the text ends after the last of them.
  for (int i = 0; i < pg.length; ++i) {
    if (pg.text[i] != LINE_END) continue;
    pg.line_end[++pg.line_count] = static_cast<uint16_t>(i);
    if (pg.line_count == TABLE_SIZE - 1) {
      pg.length = i + 1;
      break;
    }
  }
  pg.page_count = ceil_div(pg.line_count, lines_per_page);
  pg.page[0] = 0;
  for (int p = 1; p <= pg.page_count && p < TABLE_SIZE; ++p) {
    const int k = p * lines_per_page;
    pg.page[p] = k <= pg.line_count ? pg.line_end[k] : static_cast<uint16_t>(pg.length);
  }

  int current = first_page;
  const int opening = page_start(pg, current);
  if (opening < pg.length) pg.text[opening] = LINE_END;
  set_cursor_shape(0);
  type_page(pg, current, 0);

  for (;;) {
    int target = current;
    switch (get_key()) {
      case KEY_ESC:
        dos_close(handle);
        return 0;
      case KEY_SPACE:
      case KEY_DOWN:
      case KEY_PGDN:
        if (current < last_page) target = current + 1;
        break;
      case KEY_UP:
      case KEY_PGUP:
        if (current > first_page) target = current - 1;
        break;
      case KEY_HOME:
      case KEY_CTRL_PGUP:
        target = first_page;
        break;
      case KEY_END:
      case KEY_CTRL_PGDN:
        target = last_page;
        break;
      default:
        break;
    }
    if (target == current) continue;
    clear_region(column - 1, row, right, bottom);
    current = target;
    // The typing of a later page starts one column further right; its
    // opening line end shows nothing either way.
    type_page(pg, current, 1);
  }
}
