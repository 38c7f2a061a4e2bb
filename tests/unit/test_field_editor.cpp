// The field editor and the fixed-length text routines.
#include <cstring>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "platform/pc/bios.h"
#include "platform/pc/machine.h"
#include "toolkit/screen_toolkit.h"

namespace {

constexpr int kRow = 5;
constexpr int kCol = 10;
constexpr const char* kPrompt = "Iznos:";
// The prompt "Iznos:" has six characters, so with kCol 10 the field starts in column 16. A prompt
// of another length needs another offset here.
constexpr int kFirst = kCol + 6;  // the field's first cell

// A key word holds the scan code in its high byte and the character in its low byte. The two
// Ctrl+arrow words have a zero low byte, which marks them as extended keys.
constexpr uint16_t kCtrlBackspace = 0x0E7F;
constexpr uint16_t kCtrlLeft = 0x7300;
constexpr uint16_t kCtrlRight = 0x7400;

// Writes the BIOS shift flags at once. To change them between two keys of a running edit, queue
// the change with flags() instead.
void set_flags(uint8_t flags) { pc::poke(pc::kBiosDataSeg, pc::kBdaKbdFlags0, flags); }

int tone_pairs() {
  int n = 0;
  // One end-of-field signal is 326 Hz followed by 260 Hz, so counting the 326 Hz events alone
  // gives the number of pairs.
  for (const pc::ToneEvent& t : pc::headless().tones()) n += t.hz == 326 ? 1 : 0;
  return n;
}

class FieldEditorTest : public HeadlessTest {
 protected:
  // A step that notes the cursor cell while the editor waits for a key.
  void note_cell() {
    machine->queue_step([this] {
      // A cursor on another row gives -100, which no expected cell equals, so a right column on
      // the wrong row still fails.
      cells.push_back(cursor_row() == kRow ? cursor_column() - kFirst : -100);
    });
  }
  // The change waits its turn among the queued keys, so it takes effect after the keys before it
  // and ahead of those after it.
  void flags(uint8_t value) {
    machine->queue_step([value] { set_flags(value); });
  }
  std::vector<int> cells;
};

// One edit: keys on a field of the given text (init 0), ended by Enter.
struct EditCase {
  const char* what;
  const char* text;
  // In the table 0 is the numeric mode, 1 takes text as typed and 2 turns letters to upper case.
  int mode;
  uint8_t flags;  // the BIOS shift flags while the keys come
  std::vector<uint16_t> keys;
  // The whole field with its trailing blanks, since both the text and the screen row are compared
  // over this full length.
  const char* result;
  int cell;   // cursor cell before the Enter
  int tones;  // pairs of end-of-field tones
};

std::vector<uint16_t> chars(const char* text) {
  std::vector<uint16_t> keys;
  // The cast to uint8_t keeps high codes positive: "\xC8" gives 200, where a signed char would
  // give -56.
  for (const char* p = text; *p; ++p) keys.push_back(pc::key_char(uint8_t(*p)));
  return keys;
}

// Takes the first list by value, so it can be extended and returned without touching the caller's.
// It lets a case join named keys and typed text, as in K{R, R} + chars("c").
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(FieldEditorTest, KeysActOnTheFieldAsTheModeSays) {
  using K = std::vector<uint16_t>;
  const uint16_t R = pc::kKeyRight, L = pc::kKeyLeft, BS = pc::kKeyBackspace, DEL = pc::kKeyDel;
  // Storing a character in the last cell sounds the tones and leaves the cursor there. With
  // "19961" in four cells, the 6 fills cell 3 and sounds; the second 1 goes in at cell 3, pushes
  // the 6 out and sounds again, giving "1991" and two pairs. End goes to the cell after the last
  // nonblank character, or to the last cell if the text fills the field. The literal "\x01" "ABC"
  // is split because A, B and C would otherwise be read as further hex digits.
  const EditCase cases[] = {
      {"four digits fill the field", "    ", 0, 0, chars("1996"), "1996", 3, 1},
      {"a fifth digit pushes the last out", "    ", 0, 0, chars("19961"), "1991", 3, 2},
      {"numeric ignores a letter", "    ", 0, 0, chars("a"), "    ", 0, 0},
      {"numeric takes - on cell 0", "    ", 0, 0, chars("-5"), "-5  ", 2, 0},
      {"numeric takes + on cell 0", "    ", 0, 0, chars("+"), "+   ", 1, 0},
      {"numeric ignores - on cell 2", "    ", 0, 0, chars("12-"), "12  ", 2, 0},
      {"numeric ignores + on cell 1", "    ", 0, 0, chars("1+"), "1   ", 1, 0},
      {"numeric ignores a blank and a high code", "    ", 0, 0, chars(" \xC8"), "    ", 0, 0},
      {"numeric backspace", "123 ", 0, 0, K{R, R} + K{BS}, "13  ", 1, 0},
      {"numeric takes . anywhere", "    ", 0, 0, chars("1.5"), "1.5 ", 3, 0},
      {"text mode stores a letter", "ABCD", 1, 0, chars("x"), "xABC", 1, 0},
      {"text mode stores - anywhere", "ABCD", 1, 0, K{R, R} + chars("-"), "AB-C", 3, 0},
      {"text mode stores a control code", "ABCD", 1, 0, K{0x1E01}, "\x01" "ABC", 1, 0},
      {"backspace on cell 0", "ABCD", 1, 0, K{BS}, "ABCD", 0, 0},
      {"backspace on cell 2", "ABCD", 1, 0, K{R, R, BS}, "ACD ", 1, 0},
      {"del on cell 0", "ABCD", 1, 0, K{DEL}, "BCD ", 0, 0},
      {"del on the last cell", "ABCD", 1, 0, K{kCtrlRight, DEL}, "ABC ", 3, 0},
      {"ctrl+backspace, numeric", "1234", 0, 0, K{R, kCtrlBackspace}, "    ", 0, 0},
      {"ctrl+backspace, text", "ABCD", 1, 0, K{R, R, kCtrlBackspace}, "    ", 0, 0},
      {"ctrl+backspace, upper", "abcd", 2, 0, K{kCtrlRight, kCtrlBackspace}, "    ", 0, 0},
      {"right stops silently on the last cell", "ABCD", 1, 0, K{R, R, R, R, R}, "ABCD", 3, 0},
      {"ctrl+right is silent", "ABCD", 1, 0, K{kCtrlRight}, "ABCD", 3, 0},
      {"left stops on cell 0", "ABCD", 1, 0, K{R, L, L}, "ABCD", 0, 0},
      {"home", "ABCD", 1, 0, K{R, R, pc::kKeyHome}, "ABCD", 0, 0},
      {"ctrl+left", "ABCD", 1, 0, K{kCtrlRight, kCtrlLeft}, "ABCD", 0, 0},
      {"end after the last character", "ABCDE   ", 1, 0, K{pc::kKeyEnd}, "ABCDE   ", 5, 0},
      {"end onto the last cell sounds", "ABCD", 1, 0, K{pc::kKeyEnd}, "ABCD", 3, 1},
      {"end onto the last cell after it is silent", "ABC ", 1, 0, K{pc::kKeyEnd}, "ABC ", 3, 0},
      {"end on blanks stays", "    ", 1, 0, K{R, R, pc::kKeyEnd}, "    ", 2, 0},
      {"end finds a character in cell 0", "A   ", 1, 0, K{R, R, pc::kKeyEnd}, "A   ", 1, 0},
      {"unknown extended key", "ABCD", 1, 0, K{R, pc::kKeyF1, pc::kKeyUp}, "ABCD", 1, 0},
      {"upper case: the whole field", "ab  ", 2, 0, K{R, R} + chars("c"), "ABC ", 3, 0},
      {"upper case keeps YUSCII small letters", "~a{ ", 2, 0, chars("b"), "B~A{", 1, 0},
      {"upper case changes nothing before a store", "ab  ", 2, 0, K{R, BS}, "b   ", 0, 0},
      {"insert on writes over", "ABCD", 1, 0x80, chars("xy"), "xyCD", 2, 0},
      {"insert on with other toggles", "ABCD", 1, 0xF0, chars("x"), "xBCD", 1, 0},
      {"insert on, shift held: inserted", "ABCD", 1, 0x82, chars("x"), "xABC", 1, 0},
      {"insert on, alt held: inserted", "ABCD", 1, 0x88, chars("x"), "xABC", 1, 0},
      {"writing over the last cell sounds", "ABCD", 1, 0x80, K{kCtrlRight} + chars("x"), "ABCx", 3, 1},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts on a fresh machine, so tones and screen contents of the previous case don't
    // count in this one. The pointer must be set again because note_cell() queues its step through
    // it.
    machine = &pc::boot_headless();
    cells.clear();
    set_flags(c.flags);
    for (uint16_t k : c.keys) key(k);
    // Queued after the case's keys and before Enter, so it sees where the last key left the
    // cursor.
    note_cell();
    key(pc::kKeyEnter);
    // The editor changes the text in place, so it gets a writable copy. The longest text here has
    // eight characters and fits with its zero.
    char text[16];
    std::strcpy(text, c.text);
    // With init 0 the length of the text sets the number of cells, and the width argument of 0 has
    // no effect.
    EXPECT_EQ(edit_field(kRow, kCol, 0, kPrompt, text, 1, c.mode, 0), 1);
    EXPECT_EQ(std::string(text), c.result);
    // Stops the test here if the step did not run exactly once, because cells[0] below would
    // otherwise read an empty vector.
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0], c.cell);
    EXPECT_EQ(tone_pairs(), c.tones);
    EXPECT_EQ(pc::row_text(kRow, kFirst, int(std::strlen(c.result))), c.result);
  }
}

TEST_F(FieldEditorTest, TheFourthDigitSoundsTheTwoTonesAfterThreeSilentOnes) {
  char text[] = "    ";
  std::vector<int> tones_seen;
  // The steps hold references to the local vector and run inside edit_field(), while this
  // function's variables still exist.
  auto note = [&] {
    machine->queue_step([&] {
      cells.push_back(cursor_column() - kFirst);
      tones_seen.push_back(int(machine->tones().size()));
    });
  };
  type("199");
  note();
  type("6");
  note();
  key(pc::kKeyEnter);
  EXPECT_EQ(edit_field(kRow, kCol, 0, kPrompt, text, 1, 0, 0), 1);
  // The cursor reaches cell 3 after "199" and stays there after the 6, so the position alone
  // cannot show that the field is full.
  EXPECT_EQ(cells, (std::vector<int>{3, 3}));
  EXPECT_EQ(tones_seen, (std::vector<int>{0, 4}));
  const std::vector<pc::ToneEvent>& t = machine->tones();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].hz, 326);
  EXPECT_EQ(t[1].hz, 0);
  EXPECT_EQ(t[2].hz, 260);
  EXPECT_EQ(t[3].hz, 0);
  // A frequency of 0 ends a tone. Each tone lasts 75 ms and the second starts at the moment the
  // first ends, so the pair takes 150 ms.
  EXPECT_EQ(t[1].at_us - t[0].at_us, 75000);
  EXPECT_EQ(t[2].at_us, t[1].at_us);
  EXPECT_EQ(t[3].at_us - t[2].at_us, 75000);
  EXPECT_STREQ(text, "1996");
}

TEST_F(FieldEditorTest, TheInsertToggleCountsWhenEachCharacterIsHandled) {
  char text[] = "ABCD";
  set_flags(0x00);
  type("x");
  flags(0x80);
  type("y");
  flags(0x00);
  type("z");
  key(pc::kKeyEnter);
  EXPECT_EQ(edit_field(kRow, kCol, 0, kPrompt, text, 1, 1, 0), 1);
  // The x is inserted and gives "xABC", the y is written over the A and gives "xyBC", and the z is
  // inserted and pushes the C out. An editor that read the toggle once at the start would end with
  // "xyzA".
  EXPECT_STREQ(text, "xyzB");
}

TEST_F(FieldEditorTest, EscKeepsTheTypedTextAndReturnsZero) {
  char text[] = "    ";
  type("42");
  key(pc::kKeyEsc);
  // Init 2 keeps the text it is given, here blanks. Esc differs from Enter in the return value;
  // the typed digits are not rolled back.
  EXPECT_EQ(edit_field(kRow, kCol, 4, kPrompt, text, 1, 0, 2), 0);
  EXPECT_STREQ(text, "42  ");
  EXPECT_EQ(pc::row_text(kRow, kFirst, 4), "42  ");
  EXPECT_EQ(current_text_attribute(), 0x55);
  EXPECT_EQ(bios_cursor_type(), pc::kCursorNormal);
  EXPECT_EQ(cursor_column(), kFirst + 2);
}

// The redraw writes a stored control code as the console makes it act: a
// bell rings instead of showing, a line feed goes on one row down.
TEST_F(FieldEditorTest, StoredControlCodesActWhenTheFieldIsRedrawn) {
  {
    char text[] = "ABCD";
    key(0x2207);  // Ctrl+G
    key(pc::kKeyEnter);
    EXPECT_EQ(edit_field(kRow, kCol, 0, kPrompt, text, 1, 1, 0), 1);
    EXPECT_STREQ(text, "\aABC");
    EXPECT_EQ(machine->bells(), 2);  // after the key and after Enter
    // The bell takes up no cell, so A, B and C are drawn in cells 0 to 2 and the old D stays in
    // cell 3. The row therefore reads "ABCD" although the text is "\aABC".
    EXPECT_EQ(pc::row_text(kRow, kFirst, 4), "ABCD");
  }
  machine = &pc::boot_headless();
  {
    char text[] = "ABCD";
    key(pc::kKeyRight);
    key(0x240A);  // Ctrl+J
    key(pc::kKeyEnter);
    EXPECT_EQ(edit_field(kRow, kCol, 0, kPrompt, text, 1, 1, 0), 1);
    EXPECT_STREQ(text, "A\nBC");
    EXPECT_EQ(pc::row_text(kRow, kFirst, 4), "ABCD");
    // The line feed keeps the column: after the A in cell 0, the B and C land in cells 1 and 2 one
    // row down. The field's own row keeps its old B, C and D.
    EXPECT_EQ(pc::row_text(kRow + 1, kFirst, 4), " BC ");
    EXPECT_EQ(machine->bells(), 0);
  }
}

TEST_F(FieldEditorTest, PromptFieldColoursCursorAndWhatIsLeft) {
  // Colour 1 selects attribute 0x78, while the other values are used as the attribute itself,
  // including 0.
  const struct {
    int colour;
    int field_attr;
  } cases[] = {{1, 0x78}, {0, 0x00}, {0x1E, 0x1E}, {0x70, 0x70}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    machine = &pc::boot_headless();
    set_text_attribute(0x17);
    char text[] = "AB  ";
    // Queued ahead of the keys, so it sees the screen as first drawn: the prompt in the attribute
    // that was current before the call, and the field in its own.
    machine->queue_step([&] {
      EXPECT_EQ(pc::row_text(kRow, kCol, 10), "Iznos:AB  ");
      EXPECT_EQ(pc::cell_attr(kRow, kCol), 0x17);
      EXPECT_EQ(pc::cell_attr(kRow, kFirst - 1), 0x17);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(pc::cell_attr(kRow, kFirst + i), c.field_attr);
      EXPECT_EQ(bios_cursor_type(), pc::kCursorNormal);
      EXPECT_EQ(cursor_row(), kRow);
      EXPECT_EQ(cursor_column(), kFirst);
    });
    type("x");
    key(pc::kKeyRight);
    key(pc::kKeyEnter);
    EXPECT_EQ(edit_field(kRow, kCol, 4, kPrompt, text, c.colour, 1, 2), 1);
    EXPECT_EQ(current_text_attribute(), 0x55);
    EXPECT_EQ(bios_cursor_type(), pc::kCursorNormal);
    EXPECT_EQ(cursor_row(), kRow);
    // The x moves the cursor to cell 1 and Right to cell 2, and the end of the edit leaves it
    // there.
    EXPECT_EQ(cursor_column(), kFirst + 2);
    EXPECT_EQ(pc::cell_attr(kRow, kFirst + 3), c.field_attr);
  }
}

TEST_F(FieldEditorTest, InitOneBlanksTheField) {
  char text[] = "WXYZ";
  key(pc::kKeyEnter);
  EXPECT_EQ(edit_field(kRow, kCol, 4, kPrompt, text, 1, 1, 1), 1);
  EXPECT_STREQ(text, "    ");
  EXPECT_EQ(pc::row_text(kRow, kFirst, 4), "    ");
}

TEST_F(FieldEditorTest, AShortTextIsMadeUpToTheWidthInsteadOfBeingReadPastItsEnd) {
  const struct {
    int init;
    const char* result;
  } cases[] = {{1, "     "}, {2, "AB   "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.init);
    machine = &pc::boot_headless();
    // Five cells need six bytes with the zero, so bytes 0 to 5 may change and the '#' in byte 6
    // must survive.
    char text[8] = {'A', 'B', 0, '#', '#', '#', '#', '#'};
    key(pc::kKeyEnter);
    EXPECT_EQ(edit_field(kRow, kCol, 5, kPrompt, text, 1, 1, c.init), 1);
    EXPECT_STREQ(text, c.result);
    EXPECT_EQ(text[6], '#');
    EXPECT_EQ(pc::row_text(kRow, kFirst, 5), c.result);
  }
}

TEST_F(FieldEditorTest, AFieldOfNoCellsReturnsOneWithoutReadingAKey) {
  char empty[] = "";
  // No keys are queued in this test. The width of 7 doesn't help here, because init 0 goes by the
  // length of the text, which is zero.
  EXPECT_EQ(edit_field(kRow, kCol, 7, kPrompt, empty, 1, 1, 0), 1);
  char text[] = "ABC";
  // With init 1 or 2 the width argument counts, so 0 and -3 both give no cells. The prompt is
  // still drawn and the text stays as it was, even with init 1.
  EXPECT_EQ(edit_field(kRow, kCol, 0, kPrompt, text, 1, 1, 2), 1);
  EXPECT_EQ(edit_field(kRow, kCol, -3, kPrompt, text, 0x1E, 1, 1), 1);
  EXPECT_STREQ(text, "ABC");
  EXPECT_EQ(pc::row_text(kRow, kCol, 7), "Iznos: ");
  // Returned before the edit ends: the field's colour stays current.
  EXPECT_EQ(current_text_attribute(), 0x1E);
  EXPECT_TRUE(machine->tones().empty());
}

TEST_F(FieldEditorTest, InsertStateIsOnOnlyWithTheToggleAndNoShiftKeyHeld) {
  for (int flags = 0; flags < 256; ++flags) {
    set_flags(uint8_t(flags));
    // Bit 0x80 is the Insert toggle and the low four bits are the Shift, Ctrl and Alt keys held
    // down. The lock bits between them don't matter: 0xF0 is on, 0x82 is off.
    const bool on = (flags & 0x80) && (flags & 0x0F) == 0;
    EXPECT_EQ(insert_state_on(), on ? 1 : 0) << std::hex << flags;
  }
}

// ------------------------------------------------------------------ texts

TEST(TextRoutines, SetCharAt) {
  // The character is cut to its low byte, so 0x178 stores 0x78, an 'x'. A zero inside the text
  // shortens it, while an index on the terminating zero or below 0 changes nothing.
  const struct {
    const char* text;
    int ch, index;
    const char* result;
  } cases[] = {
      {"ABC", 'x', 1, "AxC"}, {"ABC", 0, 1, "A"},     {"ABC", 0x178, 0, "xBC"},
      {"ABC", 'x', 3, "ABC"},  // the terminating zero stays
      {"ABC", 0, 3, "ABC"},   {"ABC", 'x', -1, "ABC"},
  };
  for (const auto& c : cases) {
    char buffer[8] = {};
    std::strcpy(buffer, c.text);
    EXPECT_EQ(set_char_at(buffer, c.ch, c.index), 0);
    EXPECT_STREQ(buffer, c.result) << c.text << " " << c.ch << " " << c.index;
  }
}

TEST(TextRoutines, InsertCharAtKeepsTheLength) {
  // The last character falls out to make room: 'x' at 1 turns "ABCDE" into "AxBCD". A zero
  // character, an empty text and an index at or past the end leave the text alone.
  const struct {
    const char* text;
    int ch, index;
    const char* result;
  } cases[] = {
      {"ABCDE", 'x', 1, "AxBCD"}, {"ABCDE", 'x', 0, "xABCD"}, {"ABCDE", 'x', 4, "ABCDx"},
      {"ABCDE", 'x', 5, "ABCDE"}, {"ABCDE", 0, 2, "ABCDE"},   {"", 'x', 0, ""},
      {"ABCDE", 'x', 9, "ABCDE"},
  };
  for (const auto& c : cases) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, c.text);
    EXPECT_EQ(insert_char_at(buffer, c.ch, c.index), 0);
    EXPECT_STREQ(buffer, c.result) << c.text << " " << c.index;
    EXPECT_EQ(buffer[7], '#');
  }
}

TEST(TextRoutines, DeleteCharBeforeLetsABlankInWithoutWritingPastTheText) {
  const struct {
    int index;
    const char* result;
  } cases[] = {{0, "ABCD"}, {1, "BCD "}, {2, "ACD "}, {4, "ABC "}, {5, "ABCD"}};
  // The index is one past the character that goes: 2 removes the B in cell 1 and gives "ACD ".
  // Index 0 has nothing before it and 5 lies beyond the end, so both change nothing.
  for (const auto& c : cases) {
    // The '#' directly after the terminating zero shows a write one byte too far.
    char buffer[6] = {'A', 'B', 'C', 'D', 0, '#'};
    EXPECT_EQ(delete_char_before(buffer, c.index), 0);
    EXPECT_STREQ(buffer, c.result) << c.index;
    EXPECT_EQ(buffer[5], '#') << c.index;
  }
}

TEST(TextRoutines, ContainsChar) {
  // The terminating zero counts as part of the text, so character 0 is found even in "". A code
  // above 127 must match as an unsigned byte, and case matters.
  const struct {
    const char* text;
    int ch;
    int result;
  } cases[] = {
      {"abc", 'b', 1}, {"abc", 'x', 0}, {"abc", 0, 1}, {"", 'a', 0}, {"", 0, 1}, {"a\xC4", 0xC4, 1}, {"abc", 'B', 0},
  };
  for (const auto& c : cases) EXPECT_EQ(contains_char(c.text, c.ch), c.result) << c.text << " " << c.ch;
}

TEST(TextRoutines, TrimRight) {
  // A text of blanks alone stays as it is instead of becoming empty. Leading and inner blanks are
  // kept.
  const struct {
    const char* text;
    const char* result;
  } cases[] = {{"ab  ", "ab"}, {"   ", "   "}, {"", ""}, {" a ", " a"}, {"ab", "ab"}, {"a b ", "a b"}};
  for (const auto& c : cases) {
    char buffer[8] = {};
    std::strcpy(buffer, c.text);
    EXPECT_EQ(trim_right(buffer), 0);
    EXPECT_STREQ(buffer, c.result) << '"' << c.text << '"';
  }
}

TEST(TextRoutines, InsertTextAtGrowsAndInsertTextKeepsTheLength) {
  // Inserting "xy" at 1 in "ABCDE" grows to "AxyBCDE" in one routine and is cut back to "AxyBC" in
  // the other. At index 5, the end, the first appends and the second has no room. An index past
  // the end changes neither.
  const struct {
    const char* text;
    const char* insert;
    int index;
    const char* growing;
    const char* keeping;
  } cases[] = {
      {"ABCDE", "xy", 1, "AxyBCDE", "AxyBC"}, {"ABCDE", "xy", 5, "ABCDExy", "ABCDE"},
      {"ABCDE", "xy", 0, "xyABCDE", "xyABC"}, {"", "xy", 0, "xy", ""},
      {"ABC", "xyz", 1, "AxyzBC", "Axy"},     {"ABC", "", 1, "ABC", "ABC"},
      {"ABC", "xy", 7, "ABC", "ABC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.insert + " " + std::to_string(c.index));
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, c.text);
    EXPECT_EQ(insert_text_at(buffer, c.insert, c.index), 0);
    EXPECT_STREQ(buffer, c.growing);
    // The growing call has written over bytes past the old end, so the buffer is filled again
    // before the guard byte is checked.
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, c.text);
    EXPECT_EQ(insert_text(buffer, c.insert, c.index), 0);
    EXPECT_STREQ(buffer, c.keeping);
    // This is the first byte after the terminating zero, so it shows that the length-keeping
    // routine stays within the original text.
    EXPECT_EQ(buffer[std::strlen(c.text) + 1], '#');
  }
}

TEST(TextRoutines, CutAt) {
  const struct {
    const char* text;
    int index;
    const char* result;
  } cases[] = {{"ABC", 1, "A"}, {"ABC", 0, ""}, {"ABC", 3, "ABC"}, {"ABC", 5, "ABC"}};
  for (const auto& c : cases) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, c.text);
    EXPECT_EQ(cut_at(buffer, c.index), 0);
    EXPECT_STREQ(buffer, c.result) << c.index;
    // For index 5 on "ABC" a zero stored without looking at the length would land exactly on this
    // byte.
    EXPECT_EQ(buffer[5], '#');
  }
}

TEST(TextRoutines, CompareTextGivesTheFirstDifferenceOfUnsignedBytes) {
  // The result is the difference itself, not just its sign. The terminating zero takes part: "AB"
  // against "ABC" gives 0 - 67. The bytes are unsigned, so 0xC8 against 'A' gives 200 - 65 = 135,
  // where signed ones would give -121.
  const struct {
    const char* first;
    const char* second;
    int result;
  } cases[] = {
      {"AB", "ABC", -67}, {"a", "A", 32}, {"ABC", "ABC", 0}, {"", "", 0},
      {"ABC", "AB", 67},  {"\xC8", "A", 0xC8 - 0x41},       {"A^", "A[", '^' - '['},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_text(c.first, c.second), c.result) << c.first << " " << c.second;
}

}  // namespace
