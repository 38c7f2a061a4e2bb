// Keys, text output and console basics of the toolkit.
#include <cstring>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "temp_dir_fixture.h"
#include "platform/pc/bios.h"
#include "platform/pc/dos.h"
#include "toolkit/screen_toolkit.h"

namespace {

// The fixture adds nothing of its own; it groups the tests, which feed input through key() and
// type() and then check the cells and cursor of the machine.
class KeysOutputTest : public HeadlessTest {};

// Bit 13 of the cursor type is bit 5 of its start-line byte, the BIOS way to turn the cursor off.
// Testing that bit alone accepts a hidden cursor of any shape.
bool cursor_hidden() { return (bios_cursor_type() & 0x2000) != 0; }

TEST_F(KeysOutputTest, GetKeyGivesCharacterOrExtendedCodes) {
  const struct {
    // A BIOS key word has the scan code in its high byte and the character in its low byte. With a
    // zero character the code is 256 plus the scan code: 2D00h gives 256 + 45 = 301. A nonzero
    // character wins, so 3920h gives 32 and 00C8h gives 200.
    uint16_t word;
    int code;
  } cases[] = {
      {pc::kKeyEnter, 13}, {pc::kKeyEsc, 27},   {pc::kKeyF1, 315},   {0x2D00, 301},  // Alt+X
      {0x00C8, 200},                                                                   // Alt + keypad 200
      {pc::kKeyCtrlPgUp, 388}, {pc::kKeyCtrlPgDn, 374}, {0x3920, 32},
  };
  // Queue every word before the first read, so that the second loop also checks that each call
  // takes exactly one key, in order.
  for (auto& c : cases) key(c.word);
  for (auto& c : cases) EXPECT_EQ(get_key(), c.code) << std::hex << c.word;
}

TEST_F(KeysOutputTest, NextKeyGivesGetKeysCode) {
  key(pc::kKeyDown);
  key(pc::key_char('h'));
  // The whole of Down must be taken by this call; a leftover scan code would come back from the
  // next one instead of 'h'.
  EXPECT_EQ(next_key(), KEY_DOWN);
  EXPECT_EQ(next_key(), 'h');
}

TEST_F(KeysOutputTest, DrainKeysReturnsTheLastWaitingKey) {
  key(pc::kKeyDown);
  type("ab");
  // Down and 'a' are read and dropped on the way to the last key.
  EXPECT_EQ(drain_keys(), 'b');
  EXPECT_EQ(key_waiting(), 0);
  type("c");
  key(pc::kKeyF1);
  // An extended key comes back with its full code, so it can't be mistaken for the 0 that means
  // nothing was waiting.
  EXPECT_EQ(drain_keys(), KEY_F1);
  EXPECT_EQ(key_waiting(), 0);
  EXPECT_EQ(drain_keys(), 0);  // nothing waiting: no wait, 0
}

TEST_F(KeysOutputTest, WaitForCharReadsAtLeastOneCharacter) {
  type("xyz");
  key(pc::kKeyEnter);
  // x and y are read and lost on the way to z, and the match itself returns 0.
  EXPECT_EQ(wait_for_char('z'), 0);
  // The Enter after z is still there.
  EXPECT_EQ(get_key(), KEY_ENTER);
}

TEST_F(KeysOutputTest, WaitForCharDoesNotCountACharacterReadBefore) {
  type("z");
  // This read empties the queue. A later read that has to wait then ends in pc::NoMoreInput
  // instead of hanging, which is how the test sees that the routine wants a new character.
  EXPECT_EQ(get_key(), 'z');
  // The z is gone: the routine waits for one more.
  EXPECT_THROW(wait_for_char('z'), pc::NoMoreInput);
}

TEST_F(KeysOutputTest, WaitForCharReadsExtendedKeysAsTwoCharacters) {
  // F1 reads as 0, then its scan code 3Bh, which is the code of ';'.
  key(pc::kKeyDown);
  // Down is read past first: its two characters are 0 and 50h, and neither is ';'.
  key(pc::kKeyF1);
  type("a");
  EXPECT_EQ(wait_for_char(';'), 0);
  EXPECT_EQ(get_key(), 'a');
  key(pc::kKeyDown);
  type("b");
  EXPECT_EQ(wait_for_char(0), 0);  // the first byte of Down
  // The match on 0 stopped halfway through Down, so its scan code 50h is still the next character,
  // ahead of the 'b'.
  EXPECT_EQ(read_char(), 0x50);
  EXPECT_EQ(get_key(), 'b');
}

TEST_F(KeysOutputTest, WaitForCharComparesHighCodesAsSignedBytes) {
  // As a signed byte C8h is 200 - 256 = -56, which is never equal to 200. Both keys are read past
  // and the input runs out.
  key(0x00C8);
  key(0x00C8);
  // 200 itself never matches: the routine keeps reading.
  EXPECT_THROW(wait_for_char(200), pc::NoMoreInput);
  // Boot again for the matching half and point machine at the new machine, so that the fixture
  // keeps naming the one in use.
  machine = &pc::boot_headless();
  key(0x00C8);
  EXPECT_EQ(wait_for_char(200 - 256), 0);
}

TEST_F(KeysOutputTest, PresetsGiveTheirAttributeWhateverCameBefore) {
  const struct {
    int (*preset)();
    // Bit 7 of an attribute is blink, bits 4 to 6 the background and bits 0 to 3 the foreground.
    // For example 92h is 80h blink, 10h blue background and 2 for green text.
    int attribute;
  } cases[] = {
      {edit_field_colours, 0x78},          {blink_black_on_grey_colours, 0xF0},
      {blue_on_black_colours, 0x01},       {blink_green_on_blue_colours, 0x92},
      {blink_blue_on_black_colours, 0x81}, {white_on_grey_colours, 0x7F},
      {blink_magenta_on_red_colours, 0xCD}, {light_blue_on_black_colours, 0x09},
      {blink_light_blue_on_black_colours, 0x89}, {edit_done_colours, 0x55},
  };
  // Start from all bits clear, all bits set and a mixture. A preset that changed only some of the
  // bits would give a wrong result for at least one of them.
  for (int before : {0x00, 0xFF, 0x5A}) {
    for (auto& c : cases) {
      set_text_attribute(before);
      c.preset();
      EXPECT_EQ(current_text_attribute(), c.attribute);
    }
  }
}

TEST_F(KeysOutputTest, PrintAtWritesPercentSignsUnchangedAndHidesTheCursor) {
  set_text_attribute(0x1E);
  // Show the cursor first, so that the hidden cursor found below must be the work of print_at.
  cursor_on();
  print_at(3, 10, "50% %d %s");
  EXPECT_EQ(pc::row_text(3, 10, 9), "50% %d %s");
  // Nine characters from column 10 end in column 18, the last cell to take the current attribute.
  EXPECT_EQ(pc::cell_attr(3, 18), 0x1E);
  EXPECT_TRUE(cursor_hidden());
  EXPECT_EQ(cursor_column(), 19);  // after the last character
}

TEST_F(KeysOutputTest, PrintAtCursorShowsTheNormalCursor) {
  cursor_off();
  print_at_cursor(5, 5, "ab");
  EXPECT_EQ(bios_cursor_type(), pc::kCursorNormal);
  EXPECT_EQ(pc::row_text(5, 5, 2), "ab");
}

TEST_F(KeysOutputTest, PrintCharAtWritesOneCharacter) {
  // 1B3h is cut to B3h. Row 2 is not the bottom row, so a write to its last column scrolls nothing
  // and the character can be read back where it was put.
  print_char_at(2, 80, 0x1B3);  // only the low byte
  EXPECT_EQ(pc::cell_char(2, 80), 0xB3);
  EXPECT_TRUE(cursor_hidden());
}

TEST_F(KeysOutputTest, PrintAtColourByCursorMode) {
  set_text_attribute(0x33);
  print_at_colour(4, 4, 0x4F, 0, "m0");
  EXPECT_EQ(pc::cell_attr(4, 4), 0x4F);
  // The colour passed in is not kept, nor is the earlier 33h restored: modes 0 and 1 both leave
  // attribute 2 behind.
  EXPECT_EQ(current_text_attribute(), 2);
  EXPECT_TRUE(cursor_hidden());

  print_at_colour(4, 8, 0x4F, 1, "m1");
  EXPECT_EQ(bios_cursor_type(), pc::kCursorNormal);
  EXPECT_EQ(current_text_attribute(), 2);

  set_text_attribute(0x33);
  // Modes other than 0 and 1 do nothing at all: no text, no change of attribute or cursor shape.
  // The cursor stays at column 8 + 2 = 10, where "m1" left it.
  for (int mode : {2, -1, 3}) {
    print_at_colour(4, 12, 0x4F, mode, "m2");
    EXPECT_EQ(pc::row_text(4, 12, 2), "  ");
    EXPECT_EQ(current_text_attribute(), 0x33);
    EXPECT_EQ(bios_cursor_type(), pc::kCursorNormal);
    EXPECT_EQ(cursor_column(), 10);  // not moved either
    EXPECT_EQ(cursor_row(), 4);
  }
}

TEST_F(KeysOutputTest, PrintAtColourWritesPercentSignsAndControlCodesAsPutText) {
  print_at_colour(6, 1, 0x1F, 0, "%d%%\nx");
  EXPECT_EQ(pc::row_text(6, 1, 4), "%d%%");
  // The four characters fill columns 1 to 4, and the line feed goes down one row without returning
  // to column 1. So x lands in row 7, column 5.
  EXPECT_EQ(pc::cell_char(7, 5), 'x');
  EXPECT_EQ(pc::cell_attr(7, 5), 0x1F);
}

TEST_F(KeysOutputTest, PrintNumberAtLeavesTheCursorShape) {
  set_text_attribute(0x3B);
  cursor_on();
  print_number_at(7, 30, -123);
  // The value wraps to 16 bits before it is printed: 40000 - 65536 = -25536.
  print_number_at(8, 30, 40000);  // a 16-bit int
  print_number_at(9, 30, 0);
  EXPECT_EQ(pc::row_text(7, 29, 6), " -123 ");
  EXPECT_EQ(pc::row_text(8, 30, 6), "-25536");
  EXPECT_EQ(pc::row_text(9, 30, 2), "0 ");
  EXPECT_EQ(pc::cell_attr(7, 33), 0x3B);
  EXPECT_EQ(bios_cursor_type(), pc::kCursorNormal);
  // Repeat with a hidden cursor: the shape is left alone both ways, while the position moves on
  // past the digit.
  cursor_off();
  print_number_at(10, 30, 5);
  EXPECT_TRUE(cursor_hidden());
  EXPECT_EQ(cursor_column(), 31);
}

TEST_F(KeysOutputTest, PrintPaddedCutsOrPadsToTheWidth) {
  const struct {
    int width;
    const char* value;
    const char* shown;  // what columns 1..8 of the row show afterwards
  } cases[] = {
      {5, "abc", "abc  ...."},
      {5, "abcdefg", "abcde...."},
      {0, "abc", "........."},
      {9, "", "         "},
  };
  int row = 1;
  for (auto& c : cases) {
    // The dots show how far the field reaches. Width 5 with "abcdefg" writes "abcde" and must
    // leave the last four dots standing.
    print_at(row, 1, ".........");
    cursor_on();
    print_padded(row, 1, c.width, "%s", c.value);
    EXPECT_EQ(pc::row_text(row, 1, 9), c.shown) << c.width << " " << c.value;
    EXPECT_TRUE(cursor_hidden());
    EXPECT_EQ(cursor_row(), row);
    // The cursor ends just behind the field. With width 0 that is column 1, so the position is set
    // even though no character is written.
    EXPECT_EQ(cursor_column(), 1 + c.width);
    ++row;
  }
}

TEST_F(KeysOutputTest, PrintPaddedFormatsItsValues) {
  set_text_attribute(0x4E);
  // The formatted text is 10 characters, so two blanks fill the 12 columns 20 to 31. The percent
  // sign inside "50%" comes out as it is: the result is not formatted a second time.
  print_padded(12, 20, 12, "%d|%s|%3d", -7, "50%", 42);
  EXPECT_EQ(pc::row_text(12, 19, 14), " -7|50%| 42   ");
  EXPECT_EQ(pc::cell_attr(12, 31), 0x4E);  // the blanks too
  EXPECT_EQ(pc::cell_attr(12, 32), 0x07);
  // A zero byte from the format ends the text; the blanks still fill the width.
  print_at(13, 1, "......");
  // The %c puts a zero byte after the 'a', so the 'b' is never shown. Three blanks complete the
  // width of 4, and the dots in columns 5 and 6 stay.
  print_padded(13, 1, 4, "a%cb", 0);
  EXPECT_EQ(pc::row_text(13, 1, 6), "a   ..");
}

TEST_F(KeysOutputTest, PrintPaddedKeepsWithinItsWorkBuffer) {
  const std::string long_text(300, 'x');
  // Both the width and the text are longer than the limit. 80 + 80 + 21 = 181, so the last x
  // stands in row 3, column 21.
  print_padded(1, 1, 500, "%s", long_text.c_str());
  // 181 characters at most: two full rows and 21 cells of the third.
  EXPECT_EQ(pc::cell_char(3, 21), 'x');
  EXPECT_EQ(pc::cell_char(3, 22), ' ');
}

TEST_F(KeysOutputTest, InputLinePaintsTheFieldAndCopiesTheLine) {
  set_text_attribute(0x1F);
  type("hi%");
  key(pc::kKeyEnter);
  char destination[16] = "untouched";
  input_line(10, 5, 6, "Ime: ", destination);
  EXPECT_STREQ(destination, "hi%");
  EXPECT_EQ(pc::row_text(10, 5, 5), "Ime: ");
  EXPECT_EQ(pc::cell_attr(10, 5), 0x1F);
  EXPECT_EQ(pc::row_text(10, 10, 5), "hi%  ");
  // The prompt takes columns 5 to 9 in the current attribute. Size 6 counts the ending zero byte,
  // so the field has five cells, columns 10 to 14.
  for (int c = 10; c < 15; ++c) EXPECT_EQ(pc::cell_attr(10, c), 0x78) << c;
  EXPECT_EQ(pc::cell_attr(10, 15), 0x07);  // size - 1 cells only
  EXPECT_EQ(current_text_attribute(), 0x55);
  EXPECT_TRUE(cursor_hidden());
}

TEST_F(KeysOutputTest, InputLineEditsTheLineAndTakesEscAsACharacter) {
  type("abc");
  key(pc::kKeyBackspace);
  // Left deletes like Backspace: "abc" becomes "ab" and then "a". Home changes nothing, and Esc is
  // stored as the character 1Bh, which gives the three characters expected below.
  key(pc::kKeyLeft);
  key(pc::kKeyF1);  // other extended keys are ignored
  key(pc::kKeyHome);
  key(pc::kKeyEsc);
  type("z");
  key(pc::kKeyEnter);
  char destination[8];
  // Fill the buffer with a nonzero byte, so that the string can end in the right place only if
  // input_line writes the zero byte itself.
  std::memset(destination, '#', sizeof destination);
  input_line(3, 1, 8, "> ", destination);
  EXPECT_STREQ(destination, "a\x1bz");
  EXPECT_EQ(pc::row_text(3, 3, 7), "a\x1bz    ");
  for (int c = 3; c < 10; ++c) EXPECT_EQ(pc::cell_attr(3, c), 0x78) << c;
  EXPECT_EQ(pc::cell_attr(3, 10), 0x07);
  EXPECT_EQ(cursor_column(), 6);
  EXPECT_TRUE(cursor_hidden());
}

TEST_F(KeysOutputTest, InputLineKeepsAtMostSizeMinusOneCharacters) {
  type("abcdef");
  key(pc::kKeyEnter);
  char destination[4];
  // Three characters and the zero byte fill the four bytes; d, e and f are refused, and Enter
  // still ends the line.
  input_line(2, 10, 4, "", destination);
  EXPECT_STREQ(destination, "abc");
  EXPECT_EQ(pc::row_text(2, 10, 4), "abc ");
  EXPECT_EQ(pc::cell_attr(2, 13), 0x07);
}

TEST_F(KeysOutputTest, InputLineOfSizeOnePaintsNothingAndLeavesTheCursorShape) {
  set_text_attribute(0x1F);
  cursor_on();
  type("ab");
  key(pc::kKeyEnter);
  char destination[2] = {'#', '#'};
  // Size 1 has room only for the zero byte. There is no field to paint and the cursor is not
  // hidden, yet the attribute still ends as 55h.
  input_line(4, 4, 1, "?", destination);
  EXPECT_EQ(destination[0], 0);
  EXPECT_EQ(pc::row_text(4, 4, 3), "?  ");
  EXPECT_EQ(pc::cell_attr(4, 5), 0x07);
  EXPECT_EQ(bios_cursor_type(), pc::kCursorNormal);
  EXPECT_EQ(current_text_attribute(), 0x55);
}

TEST_F(KeysOutputTest, InputLineSizeAboveEightyIsCutToEighty) {
  for (int i = 0; i < 100; ++i) type("q");
  key(pc::kKeyEnter);
  char destination[128];
  // The size is cut to 80, which leaves 79 characters and the zero byte, well within the 128
  // bytes.
  input_line(1, 1, 200, "", destination);
  EXPECT_EQ(std::string(destination), std::string(79, 'q'));
}

TEST_F(KeysOutputTest, ClearRegionBlanksTheRectangleAndLeavesTheWholeScreen) {
  fill_region(1, 1, 80, 25, '#');
  set_text_attribute(0x20);
  clear_region(3, 2, 5, 4);
  // The arguments are left, top, right, bottom. Columns 3 to 5 are blank, and the # on either side
  // shows that the edges are exact.
  EXPECT_EQ(pc::row_text(2, 2, 5), "#   #");
  EXPECT_EQ(pc::cell_attr(4, 5), 0x20);
  EXPECT_EQ(pc::row_text(5, 3, 3), "###");
  EXPECT_EQ(pc::row_text(1, 2, 5), "#####");
  int l, t, r, b;
  current_window(&l, &t, &r, &b);
  EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{1, 1, 80, 25}));
  EXPECT_EQ(cursor_row(), 1);
  EXPECT_EQ(cursor_column(), 1);
}

TEST_F(KeysOutputTest, ClearRegionOffTheScreenBlanksTheWholeWindow) {
  const struct {
    int l, t, r, b;
  } cases[] = {{70, 20, 90, 30}, {10, 10, 5, 12}, {0, 0, 10, 10}};
  // Each rectangle is no valid window: past the right and bottom edges, right edge before the left
  // one, or starting at 0. It is not clipped; the window in force is cleared instead, here the
  // whole screen.
  for (auto& c : cases) {
    fill_region(1, 1, 80, 25, '#');
    clear_region(c.l, c.t, c.r, c.b);
    EXPECT_EQ(pc::cell_char(1, 1), ' ');
    EXPECT_EQ(pc::cell_char(25, 80), ' ');
    EXPECT_EQ(pc::cell_char(13, 40), ' ');
  }
}

TEST_F(KeysOutputTest, ClearRegionOffTheScreenBlanksOnlyTheCurrentWindow) {
  fill_region(1, 1, 80, 25, '#');
  set_window(10, 5, 20, 8);
  clear_region(70, 20, 90, 30);
  // The window has 11 columns, 10 to 20, and the # in columns 9 and 21 must survive. Afterwards
  // the window is the whole screen again, not the one set here.
  EXPECT_EQ(pc::row_text(5, 9, 13), "#           #");
  EXPECT_EQ(pc::row_text(8, 9, 13), "#           #");
  EXPECT_EQ(pc::row_text(4, 10, 11), std::string(11, '#'));
  EXPECT_EQ(pc::row_text(9, 10, 11), std::string(11, '#'));
  int l, t, r, b;
  current_window(&l, &t, &r, &b);
  EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{1, 1, 80, 25}));
}

TEST_F(KeysOutputTest, FillRegionFillsEveryCell) {
  set_text_attribute(0x0F);
  fill_region(1, 3, 80, 23, 0xB0);
  for (int r = 1; r <= 25; ++r) {
    const bool inside = r >= 3 && r <= 23;
    EXPECT_EQ(pc::cell_char(r, 1), inside ? 0xB0 : ' ') << r;
    EXPECT_EQ(pc::cell_char(r, 80), inside ? 0xB0 : ' ') << r;
    EXPECT_EQ(pc::cell_attr(r, 40), inside ? 0x0F : 0x07) << r;
  }
  fill_region(10, 2, 12, 2, 'o');  // one row
  EXPECT_EQ(pc::row_text(2, 9, 5), " ooo ");
  EXPECT_TRUE(cursor_hidden());
}

TEST_F(KeysOutputTest, FillRegionTouchesOnlyItsRectangle) {
  print_at(5, 1, "%%%%%%%%%%%%%%%%%%%%");
  set_text_attribute(0x5E);
  fill_region(10, 5, 13, 7, '%');
  for (int r = 4; r <= 8; ++r) {
    for (int c = 9; c <= 14; ++c) {
      const bool inside = r >= 5 && r <= 7 && c >= 10 && c <= 13;
      // Row 5 already holds percent signs in columns 1 to 20, so there the character is the same
      // inside and outside the rectangle and only the attribute tells them apart.
      const uint8_t was = (r == 5 && c <= 20) ? '%' : ' ';
      EXPECT_EQ(pc::cell_char(r, c), inside ? '%' : was) << r << "," << c;
      EXPECT_EQ(pc::cell_attr(r, c), inside ? 0x5E : 0x07) << r << "," << c;
    }
  }
  EXPECT_EQ(cursor_row(), 5);  // after the first row that it printed
  EXPECT_EQ(cursor_column(), 14);
}

TEST_F(KeysOutputTest, FillRegionWiderThanTheScreenStaysInItsBuffer) {
  fill_region(1, 1, 200, 2, 'w');
  EXPECT_EQ(pc::row_text(1, 1, 80), std::string(80, 'w'));
  EXPECT_EQ(pc::row_text(2, 1, 80), std::string(80, 'w'));
}

TEST_F(KeysOutputTest, PrintAtInTheLastCellScrollsTheWholeScreen) {
  print_at(1, 1, "first");
  print_at(2, 1, "second");
  // The text ends in the last cell of the screen, which scrolls everything up one row: "first" is
  // lost, "second" moves to row 1 and "end" to row 24.
  print_at(25, 78, "end");
  EXPECT_EQ(pc::row_text(1, 1, 6), "second");
  EXPECT_EQ(pc::row_text(24, 78, 3), "end");
  EXPECT_EQ(pc::row_text(25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(cursor_row(), 25);
  EXPECT_EQ(cursor_column(), 1);
}

TEST_F(KeysOutputTest, PositionOutsideTheWindowWritesWhereTheCursorWas) {
  print_at(3, 5, "ab");
  // A position outside the window is ignored and the text follows the last one written, so the
  // four single characters continue "ab" from column 7.
  print_at(26, 1, "c");
  print_at(1, 81, "d");
  print_at(0, 0, "e");
  print_char_at(30, 30, 'f');
  EXPECT_EQ(pc::row_text(3, 5, 6), "abcdef");
  set_window(10, 10, 20, 12);
  print_at(2, 12, "g");  // column 12 of an 11-wide window
  EXPECT_EQ(pc::cell_char(10, 10), 'g');
  // Positions count from the window's corner: row 10 + 2 - 1 = 11, column 10 + 11 - 1 = 20.
  print_at(2, 11, "h");  // in the window: screen row 11, column 20
  EXPECT_EQ(pc::cell_char(11, 20), 'h');
  set_window(1, 1, 80, 25);
}

TEST_F(KeysOutputTest, CursorOnAndOff) {
  cursor_off();
  EXPECT_EQ(bios_cursor_type(), pc::kCursorHidden);
  cursor_on();
  EXPECT_EQ(bios_cursor_type(), pc::kCursorNormal);
}

TEST_F(KeysOutputTest, KeyboardTogglesGoToTheBiosDataArea) {
  set_keyboard_toggles(0x0060);
  EXPECT_EQ(pc::peek(pc::kBiosDataSeg, 0x17), 0x60);
  EXPECT_EQ(pc::peek(pc::kBiosDataSeg, 0x18), 0x00);
  // The word is stored low byte first: 34h at offset 17h and 12h at 18h.
  set_keyboard_toggles(0x1234);
  EXPECT_EQ(pc::peek(pc::kBiosDataSeg, 0x17), 0x34);
  EXPECT_EQ(pc::peek(pc::kBiosDataSeg, 0x18), 0x12);
}

// ------------------------------------------------------------ dates

int64_t local_us(int year, int month, int day, int hour) {
  // Days from 1970-01-01 by the civil calendar.
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400;
  const int yoe = y - era * 400;
  // Years are counted from March, so the leap day falls at the end and the formula needs no table
  // of months. December is month 9: (153 * 9 + 2) / 5 = 275 days after 1 March.
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days, and 719468 is the day number of 1970-01-01 in this count.
  // 20.12.1995 gives 4 * 146097 + 144564 - 719468 = 9484.
  const int64_t days = int64_t(era) * 146097 + doe - 719468;
  return (days * 86400 + hour * 3600) * 1000000;
}

TEST(WeekdayDate, ShowsTheWeekdayAndTheDateWithoutLeadingZeros) {
  const struct {
    int year, month, day;
    const char* line;
  } cases[] = {
      {1995, 12, 20, "Srijeda,20.12.1995"},
      {1996, 3, 5, "Utorak,5.3.1996"},
      {1996, 3, 7, "^etvrtak,7.3.1996"},
      {2000, 1, 2, "Nedelja,2.1.2000"},
  };
  for (auto& c : cases) {
    pc::HeadlessOptions options;
    // The clock is given at boot, so each date needs a machine of its own, which the loop also
    // shuts down itself.
    options.host_wall_us = local_us(c.year, c.month, c.day, 12);
    pc::boot_headless(options);
    set_text_attribute(0x70);
    set_cursor_shape(2);
    const int n = show_weekday_date(1, 45);
    EXPECT_TRUE(cursor_hidden());
    const std::string line = c.line;
    EXPECT_EQ(pc::row_text(1, 45, int(line.size()) + 1), line + " ");
    // The result is the length of the date alone: "Srijeda,20.12.1995" has 18 characters with the
    // comma at index 7, so 18 - 7 - 1 = 10.
    EXPECT_EQ(n, int(line.size() - line.find(',') - 1));
    EXPECT_EQ(pc::cell_attr(1, 45 + int(line.size()) - 1), 0x70);
    // Day 0 was a Thursday, number 4 with Sunday as 0. For day 9484 this gives (9484 + 4) % 7 = 3,
    // a Wednesday.
    EXPECT_EQ(weekday_today(), int((local_us(c.year, c.month, c.day, 0) / 86400000000LL + 4) % 7));
    pc::shutdown_machine();
  }
}

TEST_F(KeysOutputTest, TrySetDateRefusesDaysThatDoNotExist) {
  EXPECT_EQ(try_set_date(31, 2, 1996), 0);
  int y, m, d, w;
  dos_get_date(&y, &m, &d, &w);
  // The refused date left the clock at 20.12.1995, which packs to 200000 + 1200 + 95.
  EXPECT_EQ(d * 10000 + m * 100 + (y % 100), 201295);
  EXPECT_EQ(try_set_date(29, 2, 1996), 1);
  dos_get_date(&y, &m, &d, &w);
  EXPECT_EQ(y, 1996);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(d, 29);
  EXPECT_EQ(weekday_today(), 4);  // a Thursday
}

// ------------------------------------------------------------ files

class FileExistsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The name on disk is in mixed case, while the test asks for it in upper case, in lower case
    // and by pattern.
    write_file("Glok.exe", "x");
    write_file(".hidden", "x");
    mkdir(path("SUBDIR").c_str(), 0755);
  }
};

TEST_F(FileExistsTest, FindsPlainFilesOnly) {
  const struct {
    const char* name;
    int found;
  } cases[] = {
      {"GLOK.EXE", 1}, {"glok.exe", 1}, {"G*.EXE", 1}, {"SUBDIR", 0},
      {"NOSUCH.EXE", 0}, {".hidden", 0}, {"*.*", 1},
  };
  for (auto& c : cases) EXPECT_EQ(file_exists(c.name), c.found) << c.name;
}

}  // namespace
