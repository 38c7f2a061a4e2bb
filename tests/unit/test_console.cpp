// The console text layer on the headless machine.
#include <cstring>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "platform/pc/bios.h"
#include "platform/pc/boot.h"
#include "platform/pc/console.h"
#include "platform/pc/machine.h"

namespace {

class ConsoleTest : public HeadlessTest {};

TEST_F(ConsoleTest, StartsWithTheAttributeUnderTheCursorWithoutBlink) {
  // The cell under the cursor decides the starting attribute, not cell 1, 1.
  pc::poke(pc::kColourVideoSeg, 1, 0x4C);
  pc::poke(pc::kColourVideoSeg, ((6 * 80) + 11) * 2 + 1, 0x9E);
  bios_set_cursor_pos(0, 6, 11);
  console_reset();
  EXPECT_EQ(current_text_attribute(), 0x1E);
  int l, t, r, b;
  current_window(&l, &t, &r, &b);
  EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{1, 1, 80, 25}));
  put_text("s");
  EXPECT_EQ(pc::cell_char(7, 12), 's');
  EXPECT_EQ(pc::cell_attr(7, 12), 0x1E);
}

TEST_F(ConsoleTest, PutTextWritesInTheAttributeAndWrapsAtTheRightEdge) {
  set_text_attribute(0x1F);
  move_to(79, 3);
  put_text("abc");
  EXPECT_EQ(pc::row_text(3, 79, 2), "ab");
  EXPECT_EQ(pc::cell_char(4, 1), 'c');
  EXPECT_EQ(pc::cell_attr(4, 1), 0x1F);
  EXPECT_EQ(cursor_row(), 4);
  EXPECT_EQ(cursor_column(), 2);
}

TEST_F(ConsoleTest, ControlCodesMoveTheCursor) {
  struct Case {
    const char* text;
    int row, col;            // where the cursor ends
    const char* row5;        // what row 5 shows from column 1
  } cases[] = {
      {"ab\bX", 5, 3, "aX"},          // 8 moves left, erases nothing
      {"\b\bab", 5, 3, "ab"},         // not past the left edge
      {"ab\ncd", 6, 5, "ab"},         // 10 goes down in the same column
      {"abc\rX", 5, 2, "Xbc"},        // 13 goes to the left column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    pc::reset_state();
    console_reset();
    move_to(1, 5);
    put_text(c.text);
    EXPECT_EQ(cursor_row(), c.row);
    EXPECT_EQ(cursor_column(), c.col);
    EXPECT_EQ(pc::row_text(5, 1, int(std::strlen(c.row5))), c.row5);
  }
}

TEST_F(ConsoleTest, ControlCodesAndWrapKeepToTheWindow) {
  struct Case {
    const char* text;
    int row, col;       // cursor afterwards, in the window
    const char* row1;   // screen row 4 from column 9 (the window is 10..14)
    const char* row2;   // screen row 5 from column 9
  } cases[] = {
      {"abcdefg", 2, 3, ".abcde.", ".fg...."},  // wraps to the window's left column
      {"\b\bab", 1, 3, ".ab....", "......."},     // 8 stops at the window's left edge
      {"abc\rX", 1, 2, ".Xbc...", "......."},      // 13 goes to the window's left column
      {"ab\ncd", 2, 5, ".ab....", "...cd.."},      // 10 keeps the column
      {"abcde", 2, 1, ".abcde.", "......."},        // the last column wraps the cursor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    pc::reset_state();
    console_reset();
    for (int r = 3; r <= 7; ++r) {
      move_to(9, r);
      put_text(".......");
    }
    set_window(10, 4, 14, 6);
    put_text(c.text);
    EXPECT_EQ(cursor_row(), c.row);
    EXPECT_EQ(cursor_column(), c.col);
    EXPECT_EQ(pc::row_text(4, 9, 7), c.row1);
    EXPECT_EQ(pc::row_text(5, 9, 7), c.row2);
    EXPECT_EQ(pc::row_text(3, 9, 7), ".......");
  }
}

TEST_F(ConsoleTest, CharacterInTheWindowsLastCellScrollsOnlyTheWindow) {
  move_to(1, 2);
  put_text("above");
  set_window(5, 3, 7, 4);
  set_text_attribute(0x1E);
  put_text("abcdef");  // f lands in the bottom-right cell of the window
  EXPECT_EQ(pc::row_text(3, 5, 3), "def");
  EXPECT_EQ(pc::row_text(4, 5, 3), "   ");
  EXPECT_EQ(pc::cell_attr(4, 7), 0x1E);  // the new row in the attribute
  EXPECT_EQ(pc::row_text(2, 1, 5), "above");
  EXPECT_EQ(cursor_row(), 2);
  EXPECT_EQ(cursor_column(), 1);
}

TEST_F(ConsoleTest, PutCharWritesOneByteAsPutTextDoes) {
  move_to(3, 2);
  put_char(0x141);  // the low byte only
  put_char(0);      // a character like any other
  put_char(10);     // a control code acts
  put_char('%');
  EXPECT_EQ(pc::cell_char(2, 3), 0x41);
  EXPECT_EQ(pc::cell_char(2, 4), 0);
  EXPECT_EQ(pc::cell_char(3, 5), '%');
  EXPECT_EQ(cursor_row(), 3);
  EXPECT_EQ(cursor_column(), 6);
}

TEST_F(ConsoleTest, BellRingsWithoutWriting) {
  move_to(1, 1);
  put_text("\a");
  EXPECT_EQ(machine->bells(), 1);
  EXPECT_EQ(pc::cell_char(1, 1), ' ');
  EXPECT_EQ(cursor_column(), 1);
}

TEST_F(ConsoleTest, CharacterInTheBottomRightCellScrollsTheWindow) {
  move_to(1, 1);
  put_text("top");
  move_to(80, 25);
  put_text("Z");
  EXPECT_EQ(pc::row_text(1, 1, 3), "   ");  // row 1 scrolled away
  EXPECT_EQ(pc::cell_char(24, 80), 'Z');
  EXPECT_EQ(pc::cell_char(25, 80), ' ');
  EXPECT_EQ(cursor_row(), 25);
  EXPECT_EQ(cursor_column(), 1);
}

TEST_F(ConsoleTest, LineFeedOnTheBottomRowScrollsOnlyTheWindow) {
  move_to(1, 1);
  put_text("outside");
  set_window(10, 5, 20, 7);
  set_text_attribute(0x30);
  put_text("one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(pc::row_text(5, 10, 3), "two");
  EXPECT_EQ(pc::row_text(6, 10, 5), "three");
  EXPECT_EQ(pc::row_text(7, 10, 11), std::string(11, ' '));
  EXPECT_EQ(pc::cell_attr(7, 20), 0x30);
  EXPECT_EQ(pc::row_text(1, 1, 7), "outside");
  EXPECT_EQ(pc::cell_char(5, 21), ' ');  // nothing beyond the window
}

TEST_F(ConsoleTest, WindowAndPositionsOutsideItAreIgnored) {
  set_window(10, 5, 20, 8);
  EXPECT_EQ(cursor_row(), 1);
  EXPECT_EQ(cursor_column(), 1);
  move_to(3, 2);
  move_to(12, 1);  // past the right edge: ignored
  move_to(1, 5);   // below the bottom: ignored
  move_to(0, 1);
  put_text("x");
  EXPECT_EQ(pc::cell_char(6, 12), 'x');

  int l, t, r, b;
  move_to(4, 3);
  set_window(0, 1, 80, 25);
  set_window(5, 1, 4, 25);
  set_window(1, 1, 81, 25);
  set_window(1, 3, 80, 2);
  current_window(&l, &t, &r, &b);
  EXPECT_EQ(l, 10);
  EXPECT_EQ(t, 5);
  EXPECT_EQ(r, 20);
  EXPECT_EQ(b, 8);
  EXPECT_EQ(cursor_column(), 4);  // an ignored window does not move the cursor
  EXPECT_EQ(cursor_row(), 3);
}

TEST_F(ConsoleTest, ClearWindowBlanksInTheAttributeAndHomesTheCursor) {
  move_to(1, 1);
  put_text("keep");
  set_window(2, 2, 4, 3);
  set_text_attribute(0x4E);
  put_text("abcdef");
  clear_window();
  for (int r = 2; r <= 3; ++r)
    for (int c = 2; c <= 4; ++c) {
      EXPECT_EQ(pc::cell_char(r, c), ' ');
      EXPECT_EQ(pc::cell_attr(r, c), 0x4E);
    }
  EXPECT_EQ(pc::row_text(1, 1, 4), "keep");
  EXPECT_EQ(cursor_row(), 1);
  EXPECT_EQ(cursor_column(), 1);
}

TEST_F(ConsoleTest, InsertLineMovesRowsDownWithinTheWindow) {
  move_to(11, 2);
  put_text("out2");
  move_to(1, 5);
  put_text("row5");
  set_window(1, 1, 10, 4);
  put_text("r1\r\nr2\r\nr3\r\nr4");
  set_text_attribute(0x2A);
  move_to(5, 2);
  insert_line();
  EXPECT_EQ(pc::row_text(1, 1, 2), "r1");
  EXPECT_EQ(pc::row_text(2, 1, 10), std::string(10, ' '));
  EXPECT_EQ(pc::cell_attr(2, 10), 0x2A);
  EXPECT_EQ(pc::row_text(3, 1, 2), "r2");
  EXPECT_EQ(pc::row_text(4, 1, 2), "r3");
  EXPECT_EQ(pc::row_text(5, 1, 4), "row5");  // r4 is lost, not pushed out
  EXPECT_EQ(pc::row_text(2, 11, 4), "out2");  // columns beside the window stay
  EXPECT_EQ(pc::row_text(3, 11, 4), "    ");
  EXPECT_EQ(cursor_row(), 2);
  EXPECT_EQ(cursor_column(), 5);

  move_to(3, 4);  // on the bottom row only that row is blanked
  insert_line();
  EXPECT_EQ(pc::row_text(3, 1, 2), "r2");
  EXPECT_EQ(pc::row_text(4, 1, 2), "  ");
}

TEST_F(ConsoleTest, ScreenCopiesReadVideoMemoryItself) {
  // An attribute stored straight into video memory is copied like any other.
  pc::poke(pc::kColourVideoSeg, ((2 * 80) + 4) * 2 + 1, 0x5A);
  uint8_t area[2 * 3 * 2];
  ASSERT_EQ(copy_from_screen(4, 2, 6, 3, area), 1);
  EXPECT_EQ(area[9], 0x5A);  // second row, second cell
  uint8_t probe[2];
  copy_from_screen(5, 3, 5, 3, probe);
  EXPECT_EQ(probe[1], 0x5A);

  area[0] = 'Q';
  area[1] = 0x21;
  ASSERT_EQ(copy_to_screen(70, 20, 72, 21, area), 1);
  EXPECT_EQ(pc::cell_char(20, 70), 'Q');
  EXPECT_EQ(pc::cell_attr(20, 70), 0x21);
  EXPECT_EQ(pc::cell_attr(21, 71), 0x5A);

  struct {
    int l, t, r, b;
  } off_screen[] = {{0, 1, 5, 5}, {1, 0, 5, 5}, {1, 1, 81, 5}, {1, 1, 5, 26}, {6, 1, 5, 5}, {1, 6, 5, 5}};
  for (auto& o : off_screen) {
    EXPECT_EQ(copy_from_screen(o.l, o.t, o.r, o.b, area), 0);
    EXPECT_EQ(copy_to_screen(o.l, o.t, o.r, o.b, area), 0);
  }
  EXPECT_EQ(area[0], 'Q');  // the buffer was not read into
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(pc::row_text(r, 1, 6), "      ") << r;  // nor written out
}

TEST_F(ConsoleTest, CursorShapesAreKeptInTheBiosDataArea) {
  const struct {
    int shape;
    uint16_t bios;
  } cases[] = {{0, pc::kCursorHidden}, {1, pc::kCursorBlock}, {2, pc::kCursorNormal}};
  for (auto& c : cases) {
    set_cursor_shape(c.shape);
    EXPECT_EQ(bios_cursor_type(), c.bios);
  }
  set_cursor_shape(7);  // unknown: kept
  EXPECT_EQ(bios_cursor_type(), pc::kCursorNormal);
}

TEST_F(ConsoleTest, ReadCharGivesZeroThenTheScanCodeOfAnExtendedKey) {
  key(pc::kKeyF1);
  key(pc::key_char('a'));
  EXPECT_EQ(read_char(), 0);
  EXPECT_NE(key_waiting(), 0);  // the scan code is still to come
  EXPECT_EQ(read_char(), 0x3B);
  EXPECT_EQ(read_char(), 'a');
  EXPECT_THROW(read_char(), pc::NoMoreInput);
}

TEST_F(ConsoleTest, KeyWaitingLeavesTheKeyInTheBuffer) {
  EXPECT_EQ(key_waiting(), 0);
  key(pc::key_char('q'));
  EXPECT_NE(key_waiting(), 0);
  EXPECT_NE(key_waiting(), 0);
  EXPECT_EQ(read_char(), 'q');
  EXPECT_EQ(key_waiting(), 0);
}

TEST_F(ConsoleTest, ReadKeyGivesTheWholeKeyWord) {
  key(pc::kKeyDown);
  key(pc::kKeyEnter);
  EXPECT_EQ(read_key(), 0x5000);
  EXPECT_EQ(read_key(), 0x1C0D);
}

TEST_F(ConsoleTest, ReadLineKeepsAtMostNMinusOneCharactersAndEditsBack) {
  move_to(1, 10);
  type("abcdef");
  key(pc::kKeyBackspace);
  key(pc::kKeyLeft);
  key(pc::kKeyF1);  // ignored
  type("xy");
  key(pc::kKeyEsc);  // taken as a character
  key(pc::kKeyEnter);
  char buffer[8] = {6};
  char* text = read_line(buffer);
  // "abcde" kept (n - 1 = 5), two dropped, then x, y and Esc: only 5 fit.
  EXPECT_STREQ(text, "abcxy");
  EXPECT_EQ(buffer[1], 5);
  EXPECT_EQ(text, buffer + 2);
  EXPECT_EQ(pc::row_text(10, 1, 6), "abcxy ");
}

TEST_F(ConsoleTest, ReadLineTakesEscAndStopsAtEnter) {
  set_text_attribute(0x4E);
  move_to(3, 7);
  key(pc::kKeyLeft);  // nothing to drop yet
  key(pc::kKeyBackspace);
  type("a");
  key(pc::kKeyEsc);
  type("b");
  key(pc::kKeyEnter);
  type("z");  // after Enter: stays in the buffer
  char buffer[8] = {8};
  EXPECT_STREQ(read_line(buffer), "a\x1b" "b");
  EXPECT_EQ(buffer[1], 3);
  EXPECT_EQ(pc::row_text(7, 3, 4), "a\x1b" "b ");
  EXPECT_EQ(pc::cell_attr(7, 5), 0x4E);  // echo in the attribute
  EXPECT_EQ(pc::cell_char(7, 2), ' ');   // nothing erased before the line
  EXPECT_EQ(read_char(), 'z');
}

TEST_F(ConsoleTest, ReadLineErasesWhatItDrops) {
  move_to(1, 1);
  type("abc");
  key(pc::kKeyBackspace);
  key(pc::kKeyLeft);
  key(pc::kKeyEnter);
  char buffer[8] = {8};
  EXPECT_STREQ(read_line(buffer), "a");
  EXPECT_EQ(pc::row_text(1, 1, 3), "a  ");
  EXPECT_EQ(cursor_column(), 2);
}

TEST_F(ConsoleTest, ReadLineOfSizeOneOrZeroKeepsNothing) {
  for (char n : {char(1), char(0)}) {
    SCOPED_TRACE(int(n));
    type("xy");
    key(pc::kKeyEnter);
    char buffer[4] = {n, 9, 9, 9};
    EXPECT_STREQ(read_line(buffer), "");
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(pc::row_text(1, 1, 2), "  ");  // no echo
  }
}

TEST_F(ConsoleTest, TonesAreRecordedAndLowFrequenciesIgnored) {
  tone_on(18);
  tone_on(0);
  tone_on(-5);
  EXPECT_EQ(pc::speaker_hz(), 0);
  EXPECT_TRUE(machine->tones().empty());
  tone_on(19);
  EXPECT_EQ(pc::speaker_hz(), 19);
  tone_on(18);  // does nothing: the speaker keeps its tone
  EXPECT_EQ(pc::speaker_hz(), 19);
  tone_off();
  ASSERT_EQ(machine->tones().size(), 2u);
  EXPECT_EQ(machine->tones()[0].hz, 19);
  EXPECT_EQ(machine->tones()[1].hz, 0);
}

TEST_F(ConsoleTest, ToneLastsTheDelay) {
  tone_on(326);
  delay_ms(75);
  tone_off();
  ASSERT_EQ(machine->tones().size(), 2u);
  EXPECT_EQ(machine->tones()[0].hz, 326);
  EXPECT_EQ(machine->tones()[1].hz, 0);
  EXPECT_EQ(machine->tones()[1].at_us - machine->tones()[0].at_us, 75000);
  EXPECT_EQ(machine->waited_us(pc::WaitKind::Tone), 75000);
}

TEST_F(ConsoleTest, DelayRunsOnVirtualTime) {
  const int64_t before = machine->now_us();
  delay_ms(600);
  EXPECT_EQ(machine->now_us() - before, 600000);
  EXPECT_EQ(machine->waited_us(pc::WaitKind::Delay), 600000);
}

TEST_F(ConsoleTest, AttributeSettersTouchTheirBits) {
  set_text_attribute(0xFF);
  set_foreground(0x02);
  EXPECT_EQ(current_text_attribute(), 0x72);
  set_foreground(0x8C);
  EXPECT_EQ(current_text_attribute(), 0xFC);
  set_background(0x09);
  EXPECT_EQ(current_text_attribute(), 0x9C);
}

TEST_F(ConsoleTest, PutFormattedWritesLongOutputWhole) {
  const std::string long_text(300, 'w');
  move_to(1, 1);
  put_formatted("%s%d", long_text.c_str(), 7);
  EXPECT_EQ(pc::cell_char(4, 60), 'w');
  EXPECT_EQ(pc::cell_char(4, 61), '7');
}

}  // namespace
