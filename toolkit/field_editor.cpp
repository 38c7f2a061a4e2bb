// The one-line field editor and the routines on zero-ended texts.
#include <cstring>

#include "platform/pc/bios.h"
#include "toolkit/screen_toolkit.h"

namespace {

// Edits one field on the screen and offers the text routines that go with it. edit_field prepares
// the cells, then loops: it reads a key, changes the text or the cursor cell through the helpers
// here, and redraws the whole field, until Enter or Esc. The caller's text is changed in place, so
// Esc does not bring the old one back. Most of the text routines below leave the text alone when
// an index is out of range.
int text_length(const char* text) { return static_cast<int>(std::strlen(text)); }

// The field's cells are text[0] to text[width - 1]; nothing outside them
// is read or written while the field is edited.

void field_insert(char* text, int width, int c, char ch) {
  // Moves the cells from c on one to the right, and the last one drops out. In the last cell
  // nothing is moved and the character is just replaced.
  std::memmove(text + c + 1, text + c, static_cast<size_t>(width - c - 1));
  text[c] = ch;
}

// Takes out the character at index - 1; a blank enters the last cell.
void field_delete_before(char* text, int width, int index) {
  if (index < 1 || index > width) return;
  std::memmove(text + index - 1, text + index, static_cast<size_t>(width - index));
  text[width - 1] = ' ';
}

void field_upper(char* text, int width) {
  for (int i = 0; i < width; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

void end_of_field_tones() {
  tone_on(326);
  delay_ms(75);
  tone_off();
  tone_on(260);
  delay_ms(75);
  tone_off();
}

struct field {
  int row;
  int first;  // column of cell 0
  int width;
  char* text;
};

void redraw(const field& f) {
  print_at_cursor(f.row, f.first, "");
  for (int i = 0; i < f.width; ++i) put_char(static_cast<uint8_t>(f.text[i]));
}

void place_cursor(const field& f, int c) { move_to(f.first + c, f.row); }

// A sign is taken only in cell 0: '-' is accepted at the start, but refused after a digit.
bool numeric_accepts(int ch, int c) {
  if ((ch >= '0' && ch <= '9') || ch == '.') return true;
  return (ch == '+' || ch == '-') && c == 0;
}

// Stores a typed character at cell c; returns the new cursor cell.
int store_char(const field& f, int c, int ch, int mode) {
  if (insert_state_on())
    f.text[c] = static_cast<char>(ch);
  else
    field_insert(f.text, f.width, c, static_cast<char>(ch));
  if (mode == 2) field_upper(f.text, f.width);
  // In the last cell the cursor stays where it is and the tones sound, so the next character lands
  // there again.
  if (c < f.width - 1) return c + 1;
  end_of_field_tones();
  return c;
}

// The cell after the last character that is not a blank, or -1.
int end_cell(const field& f) {
  // Zeros count as blanks. A filled last cell gives the width itself, one past the field, which
  // the End key has to handle.
  for (int i = f.width - 1; i >= 0; --i)
    if (f.text[i] != ' ' && f.text[i] != 0) return i + 1;
  return -1;
}

int extended_key(const field& f, int c, int scan) {
  switch (scan) {
    case 0x47:  // Home
    case 0x73:  // Ctrl+Left
      return 0;
    case 0x4B:  // Left
      return c > 0 ? c - 1 : c;
    case 0x4D:  // Right
      return c < f.width - 1 ? c + 1 : c;
    case 0x74:  // Ctrl+Right
      return f.width - 1;
    case 0x4F: {  // End
      const int e = end_cell(f);
      if (e < 0) return c;
      if (e >= f.width) {
        end_of_field_tones();
        return f.width - 1;
      }
      return e;
    }
    case 0x53:  // Del
      // Passing c + 1 takes out the character under the cursor, where Backspace passes c and takes
      // the one before it.
      field_delete_before(f.text, f.width, c + 1);
      return c;
    default:
      return c;
  }
}

}  // namespace

int edit_field(int row, int col, int width, const char* prompt, char* text, int colour, int mode, int init) {
  print_at_cursor(row, col, prompt);
  if (init == 0) {
    width = text_length(text);
  } else if (width > 0) {
    // A text shorter than the field is made up to its width with blanks,
    // so that no cell lies past the text's end.
    const int length = static_cast<int>(strnlen(text, static_cast<size_t>(width)));
    const int from = init == 1 ? 0 : length;
    for (int i = from; i < width; ++i) text[i] = ' ';
    // Only a text that was shorter needs a new end after the blanks, so its buffer must hold width
    // + 1 bytes. A longer text keeps what follows the field.
    if (length < width) text[width] = 0;
  }
  if (colour == 1)
    edit_field_colours();
  else
    set_text_attribute(colour);

  const field f{row, col + text_length(prompt), width, text};
  redraw(f);
  int c = 0;
  if (width <= 0) return 1;

  for (;;) {
    place_cursor(f, c);
    const int ch = read_char();
    int result = -1;
    if (ch == 0) {
      redraw(f);
      place_cursor(f, c);
      // An extended key arrives as a zero and then its scan code, so this second read belongs to
      // the same key.
      c = extended_key(f, c, read_char());
    } else if (ch == 13) {
      result = 1;
    } else if (ch == 27) {
      result = 0;
    } else if (ch == 8) {
      if (c > 0) {
        field_delete_before(text, width, c);
        --c;
      }
    } else if (ch == 127) {
      std::memset(text, ' ', static_cast<size_t>(width));
      c = 0;
    } else if (mode != 0 || numeric_accepts(ch, c)) {
      c = store_char(f, c, ch, mode);
    }
    redraw(f);
    place_cursor(f, c);
    // Checked after the redraw, so the field shows its final text before the colours change.
    if (result >= 0) {
      edit_done_colours();
      return result;
    }
  }
}

// The Insert bit must be set and the four low bits, for the Shift, Ctrl and Alt keys, clear: 80h
// gives 1, but 82h with a Shift key held gives 0.
int insert_state_on() { return (bios_shift_flags() & 0x8F) == 0x80 ? 1 : 0; }

// ------------------------------------------------------------------ texts

int set_char_at(char* text, int ch, int index) {
  // A character stored on the terminating zero would leave the text
  // without an end: only a zero may go there.
  const int length = text_length(text);
  const char c = static_cast<char>(ch & 0xFF);
  if (index < 0 || index > length || (index == length && c != 0)) return 0;
  text[index] = c;
  return 0;
}

int insert_char_at(char* text, int ch, int index) {
  const int length = text_length(text);
  const char c = static_cast<char>(ch & 0xFF);
  if (index < 0 || index >= length || c == 0) return 0;
  // The length stays the same and the last character is lost: X at index 1 turns "abcd" into
  // "aXbc".
  std::memmove(text + index + 1, text + index, static_cast<size_t>(length - index - 1));
  text[index] = c;
  return 0;
}

int delete_char_before(char* text, int index) {
  const int length = text_length(text);
  if (index < 1 || index > length) return 0;
  // Removes the character at index - 1 and fills up with a blank: index 2 turns "abcd" into "acd
  // ".
  std::memmove(text + index - 1, text + index, static_cast<size_t>(length - index));
  text[length - 1] = ' ';
  return 0;
}

int contains_char(const char* text, int ch) {
  // strchr also finds the ending zero, so a character whose low byte is 0 gives 1.
  return std::strchr(text, static_cast<char>(ch & 0xFF)) != nullptr ? 1 : 0;
}

int trim_right(char* text) {
  for (int i = text_length(text) - 1; i >= 0; --i) {
    if (text[i] != ' ') {
      text[i + 1] = 0;
      break;
    }
  }
  return 0;
}

int insert_text_at(char* text, const char* insert, int index) {
  const int length = text_length(text);
  const int n = text_length(insert);
  if (index < 0 || index > length || n == 0) return 0;
  // The + 1 takes the ending zero along. The text grows by n, so the caller's buffer must have
  // that room.
  std::memmove(text + index + n, text + index, static_cast<size_t>(length - index + 1));
  std::memmove(text + index, insert, static_cast<size_t>(n));
  return 0;
}

int insert_text(char* text, const char* insert, int index) {
  const int length = text_length(text);
  if (index < 0 || index >= length) return 0;
  int n = text_length(insert);
  // Cuts the insert to the cells that are left, so the text never grows: "XYZ" at index 4 of
  // "abcdef" gives "abcdXY".
  if (n > length - index) n = length - index;
  std::memmove(text + index + n, text + index, static_cast<size_t>(length - index - n));
  std::memmove(text + index, insert, static_cast<size_t>(n));
  return 0;
}

int cut_at(char* text, int index) {
  if (index >= 0 && index <= text_length(text)) text[index] = 0;
  return 0;
}

int compare_text(const char* first, const char* second) {
  // Compared as unsigned, so that characters from 80h up sort after the ASCII ones.
  const auto* a = reinterpret_cast<const unsigned char*>(first);
  const auto* b = reinterpret_cast<const unsigned char*>(second);
  // Testing only the first text for its end is enough: if the second ends earlier, the characters
  // differ and the loop stops.
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return int(*a) - int(*b);
}
