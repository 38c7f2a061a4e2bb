// Frames, boxes, shadows and screen areas of the toolkit.
#include <dirent.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "quiet_front_end.h"
#include "temp_dir_fixture.h"
#include "platform/pc/bios.h"
#include "platform/pc/boot.h"
#include "platform/pc/machine.h"
#include "toolkit/boxes_in_place.h"
#include "toolkit/screen_toolkit.h"

namespace {

// Painting needs the booted machine alone; the dump and load tests also need files, so they use
// the fixture with a drive directory.
class FramesTest : public HeadlessTest {};
class ScreenFileTest : public TempDirTest {};

bool cursor_hidden() { return (bios_cursor_type() & 0x2000) != 0; }

// Every cell holds ch in attr.
// Every cell different: characters and attributes run through all 256 codes.
void paint_pattern() {
  uint8_t* v = pc::video_page0();
  for (int i = 0; i < 2000; ++i) {
    // 7 and 13 are odd, so within 256 cells in a row both bytes take each of the 256 values once.
    // The pattern starts over after 256 cells, which is no multiple of 80: a copy shifted by one
    // cell or one row does not match.
    v[2 * i] = uint8_t(i * 7);
    v[2 * i + 1] = uint8_t(i * 13 + 5);
  }
}

std::vector<uint8_t> screen_bytes() {
  const uint8_t* v = pc::video_page0();
  return {v, v + 4000};
}

std::string chars(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(char(c));
  return s;
}

std::string repeat(int n, int code) { return std::string(size_t(n), char(code)); }

TEST_F(FramesTest, DrawFrameUsesTheCharactersOfEachStyle) {
  struct Case {
    int style;
    // The edges are listed apart because style 5 has the upper half block 0xDF on top and the
    // lower one 0xDC below. An unknown style such as 9 draws blanks, as style 0 does, and these
    // still overwrite the dots.
    int tl, tr, bl, br, side, top_edge, bottom_edge;
  } cases[] = {
      {1, 0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4, 0xC4}, {2, 0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD, 0xCD},
      {3, 0xD5, 0xB8, 0xD4, 0xBE, 0xB3, 0xCD, 0xCD}, {4, 0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xC4, 0xC4},
      {5, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDF, 0xDC}, {0, ' ', ' ', ' ', ' ', ' ', ' ', ' '},
      {9, ' ', ' ', ' ', ' ', ' ', ' ', ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    paint_screen('.', 0x07);
    set_text_attribute(0x1E);
    draw_frame(10, 3, 15, 6, c.style);
    EXPECT_EQ(pc::row_text(3, 9, 8), "." + chars({c.tl}) + repeat(4, c.top_edge) + chars({c.tr}) + ".");
    EXPECT_EQ(pc::row_text(4, 9, 8), "." + chars({c.side}) + "...." + chars({c.side}) + ".");
    EXPECT_EQ(pc::row_text(5, 9, 8), "." + chars({c.side}) + "...." + chars({c.side}) + ".");
    EXPECT_EQ(pc::row_text(6, 9, 8), "." + chars({c.bl}) + repeat(4, c.bottom_edge) + chars({c.br}) + ".");
    EXPECT_EQ(pc::row_text(2, 9, 8), "........");
    EXPECT_EQ(pc::row_text(7, 9, 8), "........");
    EXPECT_EQ(pc::cell_attr(3, 10), 0x1E);
    EXPECT_EQ(pc::cell_attr(6, 15), 0x1E);
    EXPECT_EQ(pc::cell_attr(4, 12), 0x07);  // the inside is not touched
  }
}

TEST_F(FramesTest, DrawFrameOfDegenerateSizes) {
  // Where edges share cells, the table fixes which one wins. One row high, the corners are those
  // of the bottom row, while the edge is that of the top: style 5 gives 0xDF, not 0xDC. One column
  // wide, the right corners remain.
  struct Case {
    const char* what;
    int left, top, right, bottom, style;
    std::vector<std::string> rows;  // rows top.. from column left, 4 cells
  } cases[] = {
      {"one row high", 5, 3, 8, 3, 1, {chars({0xC0, 0xC4, 0xC4, 0xD9})}},
      {"one row high, style 5", 5, 3, 8, 3, 5, {chars({0xDB, 0xDF, 0xDF, 0xDB})}},
      {"two columns wide", 5, 3, 6, 5, 2, {chars({0xC9, 0xBB, '.', '.'}), chars({0xBA, 0xBA, '.', '.'}),
                                           chars({0xC8, 0xBC, '.', '.'})}},
      {"one column wide", 5, 3, 5, 4, 1, {chars({0xBF, '.', '.', '.'}), chars({0xD9, '.', '.', '.'})}},
      {"two rows high", 5, 3, 8, 4, 3, {chars({0xD5, 0xCD, 0xCD, 0xB8}), chars({0xD4, 0xCD, 0xCD, 0xBE})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    paint_screen('.', 0x07);
    draw_frame(c.left, c.top, c.right, c.bottom, c.style);
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(pc::row_text(c.top + int(i), c.left, 4), c.rows[i]) << i;
    EXPECT_EQ(pc::row_text(c.top + int(c.rows.size()), c.left, 4), "....");
  }
}

TEST_F(FramesTest, FrameMaySpanTheWholeWidth) {
  paint_screen('.', 0x07);
  draw_frame(1, 3, 80, 6, 2);
  EXPECT_EQ(pc::row_text(3), chars({0xC9}) + repeat(78, 0xCD) + chars({0xBB}));
  EXPECT_EQ(pc::row_text(4), chars({0xBA}) + repeat(78, '.') + chars({0xBA}));
  EXPECT_EQ(pc::row_text(6), chars({0xC8}) + repeat(78, 0xCD) + chars({0xBC}));
  // Nothing wrapped onto the next row, nothing scrolled.
  EXPECT_EQ(pc::row_text(2), repeat(80, '.'));
  EXPECT_EQ(pc::row_text(7), repeat(80, '.'));
}

TEST_F(FramesTest, TheScreensLastCellScrollsTheScreenUnlessTheBoxIsDrawnInPlace) {
  // Every row its own letter, so that a scroll shows on row 1.
  auto paint_rows = [] {
    uint8_t* v = pc::video_page0();
    for (int i = 0; i < 2000; ++i) {
      // 'A' on row 1 up to 'Y' on row 25: if row 1 starts with B, the screen moved up by exactly
      // one line.
      v[2 * i] = uint8_t('A' + i / 80);
      v[2 * i + 1] = 0x07;
    }
  };
  // Each call ends its box in row 25, column 80. For show_message_box the text takes columns 76 to
  // 79 of row 24 and the frame lies one cell outside it, which gives columns 75 to 80 and rows 23
  // to 25.
  const struct {
    const char* what;
    std::function<void()> draw;
    bool scrolls;
    // attr follows the kind: 1 draws in the attribute current at the call, 2 in colour_1, and 3
    // has its frame in colour_2.
    int corner, attr;  // the last cell when it does not scroll
  } cases[] = {
      {"draw_frame", [] { draw_frame(42, 14, 80, 25, 3); }, true, 0, 0},
      {"draw_char_frame", [] { draw_char_frame(42, 14, 80, 25, '*'); }, true, 0, 0},
      {"draw_box", [] { draw_box(42, 14, 80, 25, 0x13, 0x1F, 0, 3); }, true, 0, 0},
      {"show_message_box", [] { show_message_box(24, 76, 0x13, 0x1F, 0, 3, "abcd"); }, true, 0, 0},
      {"explode_box 1", [] { explode_box(42, 14, 80, 25, 2, 1, 0, 0, 0, 0, 3, '*'); }, true, 0, 0},
      {"explode_box 2", [] { explode_box(42, 14, 80, 25, 2, 2, 0, 0x4E, 0x2F, 0, 3, 0); }, true, 0, 0},
      {"explode_box 3", [] { explode_box(42, 14, 80, 25, 2, 3, 0, 0x13, 0x1F, 0, 3, 0); }, true, 0, 0},
      {"in place 1", [] { explode_box_in_place(42, 14, 80, 25, 2, 1, 0, 0, 0, 0, 3, '*'); }, false, '*', 0x5A},
      {"in place 2", [] { explode_box_in_place(42, 14, 80, 25, 2, 2, 0, 0x4E, 0x2F, 0, 3, 0); }, false, 0xBE, 0x4E},
      {"in place 3", [] { explode_box_in_place(42, 14, 80, 25, 2, 3, 0, 0x13, 0x1F, 0, 3, 0); }, false, 0xBE, 0x1F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    paint_rows();
    set_text_attribute(0x5A);
    cursor_on();
    c.draw();
    EXPECT_TRUE(cursor_hidden());
    if (c.scrolls) {
      // Row 1 is lost; a blank row came in at the bottom.
      EXPECT_EQ(pc::row_text(1, 1, 40), repeat(40, 'B'));
      EXPECT_EQ(pc::row_text(25, 1, 40), repeat(40, ' '));
      continue;
    }
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(pc::cell_char(r, 1), 'A' + r - 1) << r;
    EXPECT_EQ(pc::cell_char(25, 80), c.corner);
    EXPECT_EQ(pc::cell_attr(25, 80), c.attr);
    EXPECT_EQ(pc::cell_char(25, 79), c.corner == '*' ? '*' : 0xCD);
    EXPECT_EQ(pc::cell_char(24, 80), c.corner == '*' ? '*' : 0xB3);
    EXPECT_EQ(pc::cell_char(14, 80), c.corner == '*' ? '*' : 0xB8);
    // The cell buffer holds the finished screen, the last cell with it.
    EXPECT_EQ(cell_buffer[3998], c.corner);
    EXPECT_EQ(cell_buffer[3999], c.attr);
  }
}

TEST_F(FramesTest, FramesKeepAttributeAndWindowAndHideTheCursor) {
  set_text_attribute(0x4E);
  cursor_on();
  draw_frame(2, 2, 20, 8, 2);
  EXPECT_TRUE(cursor_hidden());
  cursor_on();
  draw_char_frame(2, 2, 20, 8, '*');
  EXPECT_TRUE(cursor_hidden());
  cursor_on();
  draw_separator(2, 20, 5, 0xC3, 0xC4, 0xB4);
  EXPECT_TRUE(cursor_hidden());
  EXPECT_EQ(current_text_attribute(), 0x4E);
  int l, t, r, b;
  current_window(&l, &t, &r, &b);
  EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{1, 1, 80, 25}));
}

TEST_F(FramesTest, CharFrameDrawsOneCharacterAroundAnUntouchedInside) {
  paint_screen('.', 0x07);
  set_text_attribute(0x2F);
  draw_char_frame(30, 10, 34, 13, 0xB1);
  // screen_text takes left, top, right, bottom, like the drawing calls, but row_text and cell_attr
  // take the row first. It returns UTF-8, so code 0xB1 appears as a shaded block.
  EXPECT_EQ(pc::screen_text(30, 10, 34, 13),
            "▒▒▒▒▒\n"
            "▒...▒\n"
            "▒...▒\n"
            "▒▒▒▒▒\n");
  EXPECT_EQ(pc::cell_attr(13, 34), 0x2F);
  EXPECT_EQ(pc::cell_attr(11, 31), 0x07);
  EXPECT_EQ(pc::cell_char(10, 35), '.');
}

TEST_F(FramesTest, SeparatorLines) {
  struct Case {
    const char* what;
    int left, right;
    std::string shown;  // from column left
    // The column after the last one drawn; 81 means that the line reached the screen edge and no
    // cell is left to look at.
    int first_untouched;
  } cases[] = {
      {"across a frame", 10, 15, chars({0xC3, 0xC4, 0xC4, 0xC4, 0xC4, 0xB4}), 16},
      {"right = left", 10, 10, chars({0xB4}), 11},
      {"right = left + 1", 10, 11, chars({0xC3, 0xB4}), 12},
      {"79 columns, the limit", 1, 79, chars({0xC3}) + repeat(77, 0xC4) + chars({0xB4}), 80},
      // Beyond the work line: cut at 79 characters, the right end lost.
      {"80 columns", 1, 80, chars({0xC3}) + repeat(78, 0xC4), 80},
      {"far too wide", 2, 300, chars({0xC3}) + repeat(78, 0xC4), 81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    paint_screen('.', 0x07);
    set_text_attribute(0x31);
    // At most 79 characters come out: from column 1 they end in 79 and leave column 80 alone, from
    // column 2 they fill the row to 80. If both ends fall on one cell, the right one remains.
    draw_separator(c.left, c.right, 7, 0xC3, 0xC4, 0xB4);
    EXPECT_EQ(pc::row_text(7, c.left, int(c.shown.size())), c.shown);
    EXPECT_EQ(pc::cell_attr(7, c.left), 0x31);
    if (c.first_untouched <= 80) {
      EXPECT_EQ(pc::cell_char(7, c.first_untouched), '.');
    }
    EXPECT_EQ(pc::row_text(8, 1, 80), repeat(80, '.'));
  }
}

TEST_F(FramesTest, BoxShadowOverTheShadedBackgroundKeepsItsCharacters) {
  set_text_attribute(0x0F);
  fill_region(1, 1, 80, 25, 0xB0);
  draw_box(10, 5, 30, 10, 0x17, 0x1F, 0x08, 1);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const bool in_box = r >= 5 && r <= 10 && c >= 10 && c <= 30;
      // The shadow is the box moved two columns right and one row down, 12 to 32 by 6 to 11, less
      // what the box covers. That leaves columns 31 and 32 beside it and row 11 below.
      const bool in_shadow = (r >= 6 && r <= 11 && (c == 31 || c == 32)) || (r == 11 && c >= 12 && c <= 30);
      if (in_box) {
        ASSERT_EQ(pc::cell_attr(r, c), (r == 5 || r == 10 || c == 10 || c == 30) ? 0x1F : 0x70) << r << "," << c;
        continue;
      }
      ASSERT_EQ(pc::cell_char(r, c), 0xB0) << r << "," << c;
      ASSERT_EQ(pc::cell_attr(r, c), in_shadow ? 0x08 : 0x0F) << r << "," << c;
    }
  }
}

TEST_F(FramesTest, DrawBoxInteriorTakesOnlyTheBackgroundOfFill) {
  const struct {
    // The interior is (fill & 7) * 16: the low three bits of fill become the background and the
    // rest is dropped. 0x4E gives 6 and so 0x60; 0x0F, 0x6F, 0x97 and 0xD7 all give 0x70.
    int fill, interior;
  } cases[] = {{0x70, 0x00}, {0xF0, 0x00}, {0x0F, 0x70}, {0x6F, 0x70}, {0x97, 0x70},
               {0xD7, 0x70}, {0x01, 0x10}, {0x4E, 0x60}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.fill);
    paint_screen('.', 0x07);
    cursor_on();
    draw_box(20, 5, 40, 12, c.fill, 0x1E, 0, 2);
    EXPECT_EQ(pc::cell_char(8, 30), ' ');
    EXPECT_EQ(pc::cell_attr(8, 30), c.interior);
    EXPECT_EQ(pc::cell_char(5, 20), 0xC9);
    EXPECT_EQ(pc::cell_attr(5, 20), 0x1E);
    // No shadow with shadow 0.
    EXPECT_EQ(pc::cell_attr(13, 30), 0x07);
    EXPECT_EQ(pc::cell_attr(8, 41), 0x07);
    EXPECT_EQ(current_text_attribute(), 0x1E);
    EXPECT_TRUE(cursor_hidden());
    int l, t, r, b;
    current_window(&l, &t, &r, &b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{1, 1, 80, 25}));
  }
}

TEST_F(FramesTest, ShadowIsCutAtTheScreenEdge) {
  paint_screen('.', 0x07);
  const int cursor_before = cursor_row() * 100 + cursor_column();
  // The shifted rectangle is 72 to 82 by 21 to 26, but the screen ends at column 80 and row 25.
  // Without the cut, column 81 would land in column 1 of the next row. paint_shadow also shades
  // the part under the box, so a box must be drawn after its shadow.
  paint_shadow(70, 20, 80, 25, 0x08);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      ASSERT_EQ(pc::cell_attr(r, c), (r >= 21 && c >= 72) ? 0x08 : 0x07) << r << "," << c;
  // Nothing behind the 2000 cells of the screen.
  for (uint16_t off = 4001; off < 4400; off += 2) ASSERT_EQ(pc::peek(pc::kColourVideoSeg, off), 0x07) << off;
  EXPECT_EQ(cursor_row() * 100 + cursor_column(), cursor_before);
  EXPECT_EQ(pc::row_text(22, 1, 80), repeat(80, '.'));
}

TEST_F(FramesTest, ShadowGoesToTheSegmentThatTheEquipmentWordNames) {
  // Bits 4 and 5 both set: 80x25 monochrome, B000h; anything else B800h.
  const struct {
    // 0x0021 has bit 5 alone and 0x0010 bit 4 alone, so both mean colour; 0x3021 adds high bits,
    // which must not matter.
    uint16_t equipment;
    bool mono;
  } cases[] = {{0x0031, true}, {0x00FF, true}, {0x0030, true}, {0x0021, false},
               {0x0010, false}, {0x0000, false}, {0x3021, false}};
  // (80 + 2) * 2 + 1 = 165, an attribute byte. It belongs to the top-left cell of the shadow of
  // (1, 1, 3, 2), which starts two columns right and one row down.
  const uint16_t cell = ((2 - 1) * 80 + (3 - 1)) * 2 + 1;  // row 2, column 3
  for (const auto& c : cases) {
    SCOPED_TRACE(c.equipment);
    pc::boot_headless();
    pc::pokew(pc::kBiosDataSeg, pc::kBdaEquipment, c.equipment);
    for (uint16_t seg : {pc::kMonoVideoSeg, pc::kColourVideoSeg}) pc::poke(seg, cell, 0x07);
    paint_shadow(1, 1, 3, 2, 0x170);  // only the low byte counts
    EXPECT_EQ(pc::peek(pc::kMonoVideoSeg, cell), c.mono ? 0x70 : 0x07);
    EXPECT_EQ(pc::peek(pc::kColourVideoSeg, cell), c.mono ? 0x07 : 0x70);
  }
}

// The screen that is shown and the screen the toolkit paints are one: a mode
// set through the BIOS moves both.
TEST_F(FramesTest, ShadowGoesWhereTheModeSetThroughTheBiosShows) {
  const uint16_t cell = ((2 - 1) * 80 + (3 - 1)) * 2 + 1;  // row 2, column 3
  // Mode 7 comes twice to check the way there and back. Mode 1 has 40 columns, yet the shadow cell
  // is still computed with 80 cells to a row.
  for (int mode : {7, 3, 7, 1}) {
    SCOPED_TRACE(mode);
    bios_set_video_mode(mode);
    const bool mono = mode == 7;
    EXPECT_EQ(pc::video_segment(), mono ? pc::kMonoVideoSeg : pc::kColourVideoSeg);
    for (uint16_t seg : {pc::kMonoVideoSeg, pc::kColourVideoSeg}) pc::poke(seg, cell, 0x07);
    paint_shadow(1, 1, 3, 2, 0x70);
    EXPECT_EQ(pc::peek(pc::kMonoVideoSeg, cell), mono ? 0x70 : 0x07);
    EXPECT_EQ(pc::peek(pc::kColourVideoSeg, cell), mono ? 0x07 : 0x70);
  }
}

TEST_F(FramesTest, MessageBoxFitsAroundTheLoadingNotice) {
  paint_screen(0xB0, 0x0F);
  // The ~ is shown as č by screen_text, as in the expected picture. It is one byte, so the length
  // of 32 equals the number of columns.
  const char* notice = " U~itavam modul. Pri~ekajte ... ";
  ASSERT_EQ(std::strlen(notice), 32u);
  // The arguments start with row and column of the first text cell. The frame lies one cell
  // outside the text: columns 20 to 53, rows 20 to 22. Its shadow covers columns 54 and 55 and,
  // from column 22 on, row 23.
  show_message_box(21, 21, 0x4F, 0x4E, 0x08, 1, notice);
  EXPECT_EQ(pc::screen_text(19, 19, 54, 23),
            "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░\n"
            "░┌────────────────────────────────┐░\n"
            "░│ Učitavam modul. Pričekajte ... │░\n"
            "░└────────────────────────────────┘░\n"
            "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░\n");
  EXPECT_EQ(pc::cell_attr(21, 21), 0x4F);  // the whole fill byte, blink bit too
  EXPECT_EQ(pc::cell_attr(21, 52), 0x4F);
  EXPECT_EQ(pc::cell_attr(21, 20), 0x4E);
  EXPECT_EQ(current_text_attribute(), 0x4F);
  for (int r = 21; r <= 23; ++r) {
    EXPECT_EQ(pc::cell_attr(r, 54), 0x08) << r;
    EXPECT_EQ(pc::cell_attr(r, 55), 0x08) << r;
    EXPECT_EQ(pc::cell_attr(r, 56), 0x0F) << r;
  }
  EXPECT_EQ(pc::cell_attr(23, 21), 0x0F);
  EXPECT_EQ(pc::cell_attr(23, 22), 0x08);
  EXPECT_EQ(pc::cell_attr(23, 53), 0x08);
  EXPECT_EQ(pc::cell_attr(20, 54), 0x0F);
}

TEST_F(FramesTest, MessageBoxWithEmptyTextIsTwoColumnsWide) {
  paint_screen('.', 0x07);
  // The frame runs from column 10 - 1 to 10 + length, so with length 0 its sides are 9 and 10 with
  // nothing between.
  show_message_box(10, 10, 0x70, 0x70, 0, 1, "");
  EXPECT_EQ(pc::screen_text(8, 9, 11, 11),
            ".┌┐.\n"
            ".││.\n"
            ".└┘.\n");
}

TEST_F(FramesTest, ExplodeBoxOfKindThreeLeavesTheLastBoxAndShadowOnly) {
  paint_screen('.', 0x07);
  // The whole screen after one draw_box of the final rectangle.
  draw_box(10, 5, 50, 15, 0x17, 0x1F, 0x08, 3);
  const std::vector<uint8_t> expected = screen_bytes();
  paint_screen('.', 0x07);
  set_text_attribute(0x5A);
  // Earlier stages leave no trace because their shadows fall inside the final box: the stage 12 to
  // 48 by 6 to 14 shades up to column 50 and row 15, just the last column and row of that box.
  explode_box(10, 5, 50, 15, 2, 3, 50, 0x17, 0x1F, 0x08, 3, '*');
  EXPECT_EQ(screen_bytes(), expected);
  EXPECT_EQ(std::memcmp(cell_buffer, expected.data(), 4000), 0);
  // steps 2 means three stages, the final box included, with one wait for each.
  EXPECT_EQ(machine->waited_us(pc::WaitKind::Delay), 3 * 50 * 1000);
  EXPECT_EQ(current_text_attribute(), 0x1F);
}

TEST_F(FramesTest, ExplodeBoxKindsAndAttributes) {
  struct Case {
    int kind;
    int frame_attr, inside_attr, attr_after;
    int corner;  // at (5, 10)
  } cases[] = {
      {1, 0x3C, 0x3C, 0x3C, '#'},  // current attribute for everything
      {2, 0x2E, 0x2E, 0x5B, 0xC9},  // colour_1 for everything, then colour_2
      {3, 0x5B, 0x60, 0x5B, 0xC9},  // draw_box: fill background, frame colour_2
      {4, 0x07, 0x07, 0x3C, '.'},  // nothing drawn
      {0, 0x07, 0x07, 0x3C, '.'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A fresh machine for each kind starts the delay total at zero, so the check at the end needs
    // no difference.
    pc::boot_headless();
    paint_screen('.', 0x07);
    set_text_attribute(0x3C);
    cursor_on();
    explode_box(10, 5, 50, 15, 1, c.kind, 20, 0x2E, 0x5B, 0, 2, '#');
    // Kinds 1 to 3 draw, and drawing hides the cursor; others change nothing.
    EXPECT_EQ(cursor_hidden(), c.kind >= 1 && c.kind <= 3);
    EXPECT_EQ(pc::cell_char(5, 10), c.corner);
    EXPECT_EQ(pc::cell_attr(5, 10), c.frame_attr);
    EXPECT_EQ(pc::cell_attr(10, 30), c.inside_attr);
    EXPECT_EQ(current_text_attribute(), c.attr_after);
    EXPECT_EQ(pc::headless().waited_us(pc::WaitKind::Delay), 2 * 20 * 1000);
  }
}

// A front end on virtual time that keeps a copy of the screen at every
// delay, so that the stages of a box that opens in steps can be seen.
class StageFrontEnd final : public quiet::NullFrontEnd {
 public:
  struct Stage {
    // The time at which the wait began, as the copy is taken before the clock moves.
    int64_t at_us;
    std::vector<uint8_t> screen;
  };
  int64_t now_us = 0;
  std::vector<Stage> stages;

  // This front end supplies no keys, so waiting for one ends the run with an exception instead of
  // hanging. Other waits return at once with the clock set to the deadline; a deadline in the past
  // leaves the clock alone.
  void wait_input(int64_t deadline_us, pc::WaitKind kind) override {
    if (kind == pc::WaitKind::Key) throw pc::NoMoreInput{};
    if (kind == pc::WaitKind::Delay) stages.push_back({now_us, screen_bytes()});
    if (deadline_us > now_us) now_us = deadline_us;
  }
};

// Both clocks follow now_us of the front end, so time passes only in its wait_input. The front end
// is borrowed, not owned, and must still exist when a clock is read.
class StageTime final : public pc::TimeBase {
 public:
  explicit StageTime(StageFrontEnd* front) : front_(front) {}
  int64_t mono_us() override { return front_->now_us; }
  int64_t host_wall_us() override { return 819453600LL * 1000000 + front_->now_us; }

 private:
  StageFrontEnd* front_;
};

StageFrontEnd& boot_with_stages() {
  auto front = std::make_unique<StageFrontEnd>();
  // Taken before the move, after which front is empty. The arguments of pc::boot are evaluated in
  // no fixed order, so front.get() inside that call could already yield null. The returned
  // reference is good only while the machine keeps the front end.
  StageFrontEnd* f = front.get();
  pc::BootOptions options;
  options.share_with_children = false;
  pc::boot(std::move(front), std::make_unique<StageTime>(f), options);
  console_reset();
  return *f;
}

// Rows and columns count from 1: row 5, column 10 is byte (4 * 80 + 9) * 2 = 658, and its
// attribute is byte 659.
uint8_t char_in(const std::vector<uint8_t>& screen, int row, int col) {
  return screen[size_t(((row - 1) * 80 + (col - 1)) * 2)];
}
uint8_t attr_in(const std::vector<uint8_t>& screen, int row, int col) {
  return screen[size_t(((row - 1) * 80 + (col - 1)) * 2 + 1)];
}

// No fixture here: the test boots its own machine for each kind and has to shut the last one down
// itself. Copies are taken at the start of a wait, so what stage i drew is found in copy i + 1,
// and for the last stage on the screen itself.
TEST(ExplodeBoxStages, EachStageGrowsByTwoColumnsAndOneRowAfterItsWait) {
  struct Rect {
    int left, top, right, bottom;
  };
  // steps 2 over (10, 5, 50, 15): the rectangle of each stage.
  const Rect stage[3] = {{14, 7, 46, 13}, {12, 6, 48, 14}, {10, 5, 50, 15}};
  struct Case {
    int kind;
    int corner, edge;  // top-left corner and top edge character of a stage
    int frame_attr, inside_attr;
  } cases[] = {
      {1, '*', '*', 0x3C, 0x3C},
      {2, 0xD5, 0xCD, 0x2E, 0x2E},
      {3, 0xD5, 0xCD, 0x5B, 0x60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    StageFrontEnd& front = boot_with_stages();
    paint_screen('.', 0x07);
    const std::vector<uint8_t> blank = screen_bytes();
    set_text_attribute(0x3C);
    explode_box(10, 5, 50, 15, 2, c.kind, 40, 0x2E, 0x5B, 0x08, 3, '*');
    ASSERT_EQ(front.stages.size(), 3u);
    // The wait comes first: nothing is drawn before the first one.
    EXPECT_EQ(front.stages[0].screen, blank);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(front.stages[size_t(i)].at_us, i * 40000);
      // The screen after stage i: seen at the next wait, or at the end.
      const std::vector<uint8_t> shown = i < 2 ? front.stages[size_t(i) + 1].screen : screen_bytes();
      const Rect& r = stage[i];
      EXPECT_EQ(char_in(shown, r.top, r.left), c.corner);
      EXPECT_EQ(char_in(shown, r.top, r.left + 1), c.edge);
      EXPECT_EQ(attr_in(shown, r.top, r.left), c.frame_attr);
      EXPECT_EQ(char_in(shown, r.bottom, r.right - 1), c.edge == 0xCD ? 0xCD : '*');
      EXPECT_EQ(char_in(shown, (r.top + r.bottom) / 2, r.right), c.kind == 1 ? '*' : 0xB3);
      // The stage before lies inside and is cleared away.
      if (i > 0) {
        // The old corner is now interior, so it must be a blank in the inside attribute; for kind
        // 3 that is 0x60, from the low three bits of 0x2E.
        EXPECT_EQ(char_in(shown, stage[i - 1].top, stage[i - 1].left), ' ');
        EXPECT_EQ(attr_in(shown, stage[i - 1].top, stage[i - 1].left), c.inside_attr);
      }
      // Outside the stage the screen is as it was.
      EXPECT_EQ(char_in(shown, r.top - 1, r.left), '.');
      EXPECT_EQ(char_in(shown, r.top, r.left - 1), '.');
      EXPECT_EQ(char_in(shown, r.bottom + 1, r.right), '.');
      EXPECT_EQ(char_in(shown, r.bottom, r.right + 1), '.');
      // Only kind 3 paints a shadow: the strip right of and below the stage.
      EXPECT_EQ(attr_in(shown, r.top + 1, r.right + 2), c.kind == 3 ? 0x08 : 0x07);
      EXPECT_EQ(attr_in(shown, r.bottom + 1, r.left + 2), c.kind == 3 ? 0x08 : 0x07);
      EXPECT_EQ(attr_in(shown, r.bottom + 1, r.left + 1), 0x07);
    }
    EXPECT_EQ(front.now_us, 3 * 40000);
  }
  pc::shutdown_machine();
}

TEST_F(FramesTest, ExplodeBoxWithNoStepsDrawsOnceAfterOneWait) {
  paint_screen('.', 0x07);
  explode_box(10, 5, 50, 15, 0, 2, 30, 0x1F, 0x07, 0, 1, 0);
  EXPECT_EQ(pc::cell_char(5, 10), 0xDA);
  EXPECT_EQ(pc::cell_char(15, 50), 0xD9);
  EXPECT_EQ(machine->waited_us(pc::WaitKind::Delay), 30 * 1000);
}

TEST_F(FramesTest, SavedAreasHoldWhatTheDisplayShowsShadowsIncluded) {
  paint_pattern();
  // The shadow covers columns 7 to 22 and rows 6 to 11, so the region saved below straddles its
  // edge: row 10, column 20 is shaded, row 12, column 23 is not.
  paint_shadow(5, 5, 20, 10, 0x08);
  std::vector<uint8_t> whole(SCREEN_SAVE_SIZE);
  save_screen(whole.data());
  const std::vector<uint8_t> before = screen_bytes();
  EXPECT_EQ(std::memcmp(whole.data(), before.data(), 4000), 0);

  // Four columns by three rows, two bytes a cell, row after row without gaps: the last attribute
  // is at 2 * 4 * 2 + 2 * 3 + 1 = 23.
  std::vector<uint8_t> region(2 * 4 * 3);
  save_region(20, 10, 23, 12, region.data());
  EXPECT_EQ(region[0], pc::cell_char(10, 20));
  EXPECT_EQ(region[1], 0x08);  // the shadow's attribute
  EXPECT_EQ(region[2 * 4 * 2 + 2 * 3 + 1], pc::cell_attr(12, 23));

  paint_screen(' ', 0x00);
  restore_region(20, 10, 23, 12, region.data());
  EXPECT_EQ(pc::cell_attr(10, 20), 0x08);
  EXPECT_EQ(pc::cell_char(12, 23), before[((12 - 1) * 80 + 22) * 2]);
  EXPECT_EQ(pc::cell_char(12, 24), ' ');
  restore_screen(whole.data());
  EXPECT_EQ(screen_bytes(), before);
}

TEST_F(FramesTest, RegionOffTheScreenIsNeitherSavedNorRestored) {
  paint_pattern();
  const std::vector<uint8_t> before = screen_bytes();
  // 64 bytes are fewer than this rectangle needs, even cut at the screen edge (11 * 6 * 2 = 132),
  // so the refusal has to come before any copying.
  std::vector<uint8_t> region(64, 0xAA);
  EXPECT_EQ(save_region(70, 20, 85, 26, region.data()), 0);
  EXPECT_EQ(region, std::vector<uint8_t>(64, 0xAA));
  EXPECT_EQ(restore_region(70, 20, 85, 26, region.data()), 0);
  EXPECT_EQ(screen_bytes(), before);
}

TEST_F(ScreenFileTest, DumpedScreenLoadsBackExactly) {
  paint_pattern();
  // Codes that a text translation would spoil.
  const uint8_t awkward[] = {0x00, 0x0A, 0x0D, 0x1A};
  uint8_t* v = pc::video_page0();
  // The first eight bytes become 00 1A 0A 0D 0D 0A 1A 00: each code occurs as character and as
  // attribute, and the pair 0D 0A is among them, which a text mode read would shorten to 0A.
  for (int i = 0; i < 4; ++i) {
    v[2 * i] = awkward[i];
    v[2 * i + 1] = awkward[3 - i];
  }
  // 0x1A ends a text file under DOS; here it stands before the last byte, which must still be
  // read.
  v[3998] = 0x1A;
  v[3999] = 0x0D;
  const std::vector<uint8_t> dumped = screen_bytes();
  EXPECT_EQ(dump_screen_to_file("SCREEN.SCR"), 0);
  const std::string file = read_file("SCREEN.SCR");
  ASSERT_EQ(file.size(), 4000u);
  EXPECT_EQ(std::memcmp(file.data(), dumped.data(), 4000), 0);

  paint_screen(' ', 0x07);
  EXPECT_EQ(load_screen_from_file("screen.scr"), 0);
  EXPECT_EQ(screen_bytes(), dumped);
}

TEST_F(ScreenFileTest, DumpEmptiesAnExistingFile) {
  write_file("OLD.SCR", std::string(6000, 'x'));
  paint_screen('.', 0x07);
  dump_screen_to_file("OLD.SCR");
  EXPECT_EQ(read_file("OLD.SCR").size(), 4000u);
}

TEST_F(ScreenFileTest, LoadReadsOnlyTheFirstScreenOfALongerFile) {
  std::string bytes;
  for (int i = 0; i < 2000; ++i) bytes += std::string{'A', char(0x1E)};
  bytes += std::string(500, 'Z');
  write_file("LONG.SCR", bytes);
  paint_screen('.', 0x07);
  load_screen_from_file("LONG.SCR");
  EXPECT_EQ(pc::row_text(25, 1, 80), repeat(80, 'A'));
  EXPECT_EQ(pc::cell_attr(25, 80), 0x1E);
}

TEST_F(ScreenFileTest, MissingOrShortFileLeavesTheScreen) {
  // One byte short of a screen: the file must be refused whole, not shown as far as it goes.
  write_file("SHORT.SCR", std::string(3999, 'Q'));
  for (const char* name : {"NONE.SCR", "SHORT.SCR"}) {
    SCOPED_TRACE(name);
    paint_pattern();
    const std::vector<uint8_t> before = screen_bytes();
    // A successful load returns 0 too, so the result tells nothing and the screen has to be
    // compared.
    EXPECT_EQ(load_screen_from_file(name), 0);
    EXPECT_EQ(screen_bytes(), before);
  }
}

TEST_F(ScreenFileTest, DumpToAFileThatCannotBeCreatedWritesNothing) {
  paint_pattern();
  EXPECT_EQ(dump_screen_to_file("NODIR\\SCREEN.SCR"), 0);
  // No file and no folder appeared on the drive.
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  std::vector<std::string> names;
  while (const dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  closedir(d);
  // names.front() is evaluated only if the check fails, and then there is at least one name.
  EXPECT_TRUE(names.empty()) << names.front();
  // The screen was copied to cell_buffer although no file could be created for it.
  EXPECT_EQ(std::memcmp(cell_buffer, screen_bytes().data(), 4000), 0);
}

}  // namespace
