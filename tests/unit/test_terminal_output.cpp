// The PC font's characters as UTF-8, and the painter's escape output.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/terminal/terminal.h"

namespace {

// Checks the tables between PC character codes and Unicode in both directions, then compares the
// painter's output byte for byte. A test fills a buffer of character and attribute pairs, passes
// it to a painter with a cursor, and looks at the string that comes back. The painter remembers
// the last frame, so tests of small changes paint once, clear the string, change something and
// paint again with the same painter. Forgetting that memory brings back a full repaint.
TEST(TerminalCharset, YusciiCodePage437AndBlank) {
  const struct {
    uint8_t code;
    const char* glyph;
  } cases[] = {
      {0x40, "Ž"}, {0x5B, "Š"}, {0x5C, "Đ"}, {0x5D, "Ć"}, {0x5E, "Č"}, {0x60, "ž"}, {0x7B, "š"},
      {0x7C, "đ"}, {0x7D, "ć"}, {0x7E, "č"}, {0x41, "A"}, {0x24, "$"}, {0x5F, "_"}, {0x7A, "z"},
      {0x00, " "}, {0x01, "☺"}, {0x03, "♥"}, {0x0F, "☼"}, {0x10, "►"}, {0x1F, "▼"}, {0x7F, "⌂"},
      {0x80, "Ç"}, {0x9E, "₧"}, {0xB0, "░"}, {0xB3, "│"}, {0xBA, "║"}, {0xC4, "─"}, {0xC9, "╔"},
      {0xCD, "═"}, {0xDA, "┌"}, {0xDB, "█"}, {0xDF, "▀"}, {0xE1, "ß"}, {0xEA, "Ω"}, {0xF8, "°"},
      {0xFB, "√"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (auto& c : cases) EXPECT_EQ(pc::pc_glyph(c.code), c.glyph) << std::hex << int(c.code);
}

TEST(TerminalCharset, EverySymbolTypesBackToItsCode) {
  for (int i = 1; i < 256; ++i) {
    // The round trip covers 0x01 to 0x1F and 0x7F to 0xFF, so the zero scan code is required of
    // those alone.
    if (i >= 0x20 && i < 0x7F) continue;
    // Neither start value can pass by itself: i is never 0 and the scan code must become 0, so
    // both have to be written by the call.
    uint8_t code = 0, scan = 0xFF;
    ASSERT_TRUE(pc::unicode_to_pc(pc::pc_unicode(uint8_t(i)), &code, &scan)) << i;
    EXPECT_EQ(code, i);
    EXPECT_EQ(scan, 0);
  }
  uint8_t code, scan;
  EXPECT_FALSE(pc::unicode_to_pc(U'€', &code, &scan));
  EXPECT_TRUE(pc::unicode_to_pc(U'Ć', &code, &scan));
  EXPECT_EQ(code, 0x5D);
}

// 80x25 cells of one character and attribute.
struct Cells {
  uint8_t b[pc::kScreenBytes];
  explicit Cells(uint8_t attr = 0x07, uint8_t ch = ' ') {
    for (size_t i = 0; i < pc::kScreenBytes; i += 2) {
      b[i] = ch;
      b[i + 1] = attr;
    }
  }
  void set(int row, int col, uint8_t ch, uint8_t attr) {
    // Rows and columns count from 0 and are not checked: row 10, column 20 is byte 1640 with its
    // attribute at 1641, while column 80 would land on the next row.
    b[(row * 80 + col) * 2] = ch;
    b[(row * 80 + col) * 2 + 1] = attr;
  }
};

// The bytes that follow a full first frame when one cell changes.
std::string one_change(pc::ColourMode mode, bool mono, uint8_t ch, uint8_t attr, uint8_t base = 0x07) {
  pc::ScreenPainter p(mode);
  // The first frame leaves the terminal in the colours of base, so the second one has to send only
  // what differs from them.
  Cells cells(base);
  pc::CursorView cursor;
  std::string out;
  p.frame(cells.b, mono, cursor, out);
  cells.set(10, 20, ch, attr);
  out.clear();
  p.frame(cells.b, mono, cursor, out);
  return out;
}

TEST(TerminalOutput, OneChangedCellCostsAMoveAndTheCharacter) {
  pc::ScreenPainter p;
  Cells cells;
  pc::CursorView cursor;
  cursor.row = 24;
  cursor.col = 79;
  std::string out;
  p.frame(cells.b, false, cursor, out);
  // Each of the 2000 cells takes at least one byte, and the control sequences come on top.
  EXPECT_GT(out.size(), 2000u);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);

  out.clear();
  p.frame(cells.b, false, cursor, out);
  EXPECT_EQ(out, "");  // nothing changed

  cells.set(10, 20, 0x5E, 0x07);  // Č
  out.clear();
  p.frame(cells.b, false, cursor, out);
  // Escape positions count from 1, so row 10, column 20 becomes 11;21. No colour is sent because
  // 0x07 is still in force, and the last move puts the cursor back at row 24, column 79.
  EXPECT_EQ(out, "\x1b[11;21HČ\x1b[25;80H");
  EXPECT_LT(out.size(), 40u);
}

TEST(TerminalOutput, TypingAtTheCursorNeedsNoCursorMove) {
  pc::ScreenPainter p;
  Cells cells;
  pc::CursorView cursor;
  cursor.row = 3;
  cursor.col = 10;
  std::string out;
  p.frame(cells.b, false, cursor, out);
  cells.set(3, 10, 'x', 0x07);
  cursor.col = 11;
  out.clear();
  p.frame(cells.b, false, cursor, out);
  // Printing at column 10 moves the terminal's own cursor to 11, just where the program wants it.
  EXPECT_EQ(out, "x");
  // Two changes close together on one row: the cell between is rewritten
  // rather than jumped over.
  cells.set(3, 11, 'a', 0x07);
  cells.set(3, 13, 'b', 0x07);
  cursor.col = 14;
  out.clear();
  p.frame(cells.b, false, cursor, out);
  // Rewriting the blank at column 12 costs one byte, where an absolute move to column 13 would
  // take seven.
  EXPECT_EQ(out, "a b");
}

TEST(TerminalOutput, ColoursByTerminalKind) {
  const struct {
    pc::ColourMode mode;
    const char* sgr;  // yellow on blue after light grey on black
  } cases[] = {
      {pc::ColourMode::TrueColour, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
      {pc::ColourMode::Palette256, "\x1b[38;5;227;48;5;19m"},
      {pc::ColourMode::Ansi16, "\x1b[93;44m"},
      {pc::ColourMode::Ansi8, "\x1b[1;33;44m"},
  };
  // In 0x1E the low four bits are the foreground, 14, and the next three the background, 1. The
  // closing move home is for the default cursor.
  for (auto& c : cases) EXPECT_EQ(one_change(c.mode, false, 'A', 0x1E), "\x1b[11;21H" + std::string(c.sgr) + "A\x1b[H");
  // DOS red (4) is ANSI red (1), DOS brown (6) is ANSI yellow (3).
  EXPECT_EQ(one_change(pc::ColourMode::Ansi16, false, 'A', 0x64), "\x1b[11;21H\x1b[31;43mA\x1b[H");
  // 0x0C keeps the black background, so the foreground is sent alone.
  EXPECT_EQ(one_change(pc::ColourMode::Ansi16, false, 'A', 0x0C), "\x1b[11;21H\x1b[91mA\x1b[H");
}

TEST(TerminalOutput, Nearest256Colours) {
  // Black is expected from the colour cube, which starts at 16; terminals often let users redefine
  // entries 0 to 15.
  EXPECT_EQ(pc::nearest_256(0x000000), 16);
  EXPECT_EQ(pc::nearest_256(0xFFFFFF), 231);
  // Grey 170 lies nearer to 168 on the grey ramp (entry 248) than to the cube's 175.
  EXPECT_EQ(pc::nearest_256(0xAAAAAA), 248);
  EXPECT_EQ(pc::nearest_256(0x555555), 240);
  EXPECT_EQ(pc::nearest_256(0xAA5500), 130);
}

TEST(TerminalOutput, BlinkBit) {
  // Bit 7 means blinking, not a bright background: 0x87 differs from 0x07 by SGR 5 alone, and the
  // way back is SGR 25 without a full reset.
  EXPECT_EQ(one_change(pc::ColourMode::Ansi16, false, 'B', 0x87), "\x1b[11;21H\x1b[5mB\x1b[H");
  EXPECT_EQ(one_change(pc::ColourMode::Ansi16, false, 'B', 0x07, 0x87), "\x1b[11;21H\x1b[25mB\x1b[H");
}

TEST(TerminalOutput, MonochromeInGrey) {
  const struct {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x70, "\x1b[38;2;0;0;0;48;2;170;170;170m"},  // reverse
      {0x0F, "\x1b[38;2;255;255;255m"},             // bright
      {0x01, "\x1b[4m"},                            // underline
      {0x1E, "\x1b[38;2;255;255;255m"},             // colours: no blue, no yellow
      {0x00, "\x1b[38;2;0;0;0m"},                   // not shown
  };
  // The base is grey on black, so 0x01 adds just the underline, and 0x1E keeps only its
  // brightness.
  for (auto& c : cases)
    EXPECT_EQ(one_change(pc::ColourMode::TrueColour, true, 'M', c.attr), "\x1b[11;21H" + std::string(c.sgr) + "M\x1b[H")
        << std::hex << int(c.attr);
  // Mode 7's grey in a full frame: light grey on black.
  pc::ScreenPainter p;
  Cells cells;
  std::string out;
  p.frame(cells.b, true, pc::CursorView{}, out);
  EXPECT_NE(out.find("38;2;170;170;170;48;2;0;0;0m"), std::string::npos);
}

TEST(TerminalOutput, CursorShapeAndVisibility) {
  const struct {
    uint16_t shape;
    int row, col;
    const char* expect;  // after the frame's cells
    bool shown;
  } cases[] = {
      {pc::kCursorNormal, 2, 5, "\x1b[3 q\x1b[3;6H\x1b[?25h", true},
      {pc::kCursorBlock, 2, 5, "\x1b[1 q\x1b[3;6H\x1b[?25h", true},
      {pc::kCursorHidden, 2, 5, "", false},
      {0x2607, 2, 5, "", false},            // start line bit 5
      {pc::kCursorNormal, 25, 0, "", false},  // off the screen
  };
  for (auto& c : cases) {
    pc::ScreenPainter p;
    Cells cells;
    pc::CursorView cursor{c.row, c.col, c.shape};
    std::string out;
    p.frame(cells.b, false, cursor, out);
    const std::string tail = c.expect;
    // An empty tail matches any output, so the hidden cases rest on the three searches below.
    EXPECT_EQ(out.compare(out.size() - tail.size(), tail.size(), tail), 0) << std::hex << c.shape;
    EXPECT_EQ(out.find("\x1b[?25h") != std::string::npos, c.shown);
    EXPECT_EQ(out.find("\x1b[?25l") != std::string::npos, !c.shown);
    EXPECT_EQ(out.find(" q") != std::string::npos, c.shown);  // a hidden cursor keeps its shape
  }
}

TEST(TerminalOutput, ForgetRepaintsEverything) {
  pc::ScreenPainter p(pc::ColourMode::Ansi16);
  // The cells are not blank, so clearing the screen cannot stand in for painting them.
  Cells cells(0x1F, 'x');
  std::string out;
  p.frame(cells.b, false, pc::CursorView{}, out);
  out.clear();
  p.forget();
  p.frame(cells.b, false, pc::CursorView{}, out);
  EXPECT_EQ(out.find("\x1b[0m\x1b[H\x1b[2J"), 0u);
  size_t xs = 0;
  for (char c : out) xs += c == 'x';
  // No escape sequence here contains an x, so the count is exactly the 80 x 25 cells.
  EXPECT_EQ(xs, 2000u);
}

TEST(TerminalOutput, ForgetSetsTheCursorAgain) {
  // After a stop the terminal has its own cursor shape back and shows the
  // cursor: the next frame sets shape, place and visibility once more.
  const struct {
    pc::CursorStyle style;
    const char* shape;
  } cases[] = {{pc::CursorStyle::Decscusr, "\x1b[1 q"}, {pc::CursorStyle::LinuxConsole, "\x1b[?6c"}};
  for (auto& c : cases) {
    pc::ScreenPainter p(pc::ColourMode::Ansi16, c.style);
    Cells cells;
    pc::CursorView cursor{4, 7, pc::kCursorBlock};
    std::string out;
    p.frame(cells.b, false, cursor, out);
    out.clear();
    p.frame(cells.b, false, cursor, out);
    EXPECT_EQ(out, "");
    p.forget();
    p.frame(cells.b, false, cursor, out);
    const std::string tail = std::string(c.shape) + "\x1b[5;8H\x1b[?25h";
    // The string was empty before this frame; if nothing were painted, the subtraction below would
    // wrap around.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  }
}

}  // namespace
