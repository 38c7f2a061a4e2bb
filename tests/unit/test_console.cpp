// The console text layer on the headless machine.
#include <cstring>
#include <string>

#include "headless_fixture.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace {

class ConsoleTest : public HeadlessTest {};

TEST_F(ConsoleTest, StartsWithTheAttributeUnderTheCursorWithoutBlink) {
  // The cell under the cursor decides the starting attribute.
  pc::poke(pc::kColourVideoSeg, 1, 0x9E);
  console_reset();
  EXPECT_EQ(current_text_attribute(), 0x1E);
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
  set_window(0, 1, 80, 25);
  set_window(5, 1, 4, 25);
  set_window(1, 1, 81, 25);
  set_window(1, 3, 80, 2);
  current_window(&l, &t, &r, &b);
  EXPECT_EQ(l, 10);
  EXPECT_EQ(t, 5);
  EXPECT_EQ(r, 20);
  EXPECT_EQ(b, 8);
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
  set_window(1, 1, 10, 4);
  put_text("r1\r\nr2\r\nr3\r\nr4");
  move_to(5, 2);
  insert_line();
  EXPECT_EQ(pc::row_text(1, 1, 2), "r1");
  EXPECT_EQ(pc::row_text(2, 1, 2), "  ");
  EXPECT_EQ(pc::row_text(3, 1, 2), "r2");
  EXPECT_EQ(pc::row_text(4, 1, 2), "r3");
  EXPECT_EQ(pc::row_text(5, 1, 2), "  ");  // r4 is lost, not pushed out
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

TEST_F(ConsoleTest, TonesAreRecordedAndLowFrequenciesIgnored) {
  tone_on(18);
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
