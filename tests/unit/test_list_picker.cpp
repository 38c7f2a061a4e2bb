// The list picker and the two-choice dialog.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "platform/pc/bios.h"
#include "platform/pc/machine.h"
#include "toolkit/screen_toolkit.h"

namespace {

// The two attributes must differ: expect_rows tells the highlighted row from the others by
// attribute alone.
constexpr int kNormal = 0x1F, kHighlight = 0x4E;
// Lines of 12 columns on rows 5 to 8 from column 11; column 23 is the
// print window's extra column.
constexpr int kTop = 4, kLeft = 10, kWidth = 12;

// Numbers the texts from 1, so an item's number equals the value pick_from_list returns for it.
std::vector<list_item> make_items(int n) {
  std::vector<list_item> items(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) std::snprintf(items[size_t(i)].text, LIST_ITEM_SIZE, "Item %d", i + 1);
  return items;
}

// Builds a line as the picker should print it: two blanks, the text, then blanks up to kWidth.
// Item 10 gives nine characters and three blanks.
std::string line_of(int item) {
  std::string s = "  Item " + std::to_string(item);
  s.resize(kWidth, ' ');
  return s;
}

// What row r of the list shows: the item number, 0 for a blank line in
// kNormal; the line's attribute goes to *attr.
int shown(int r, int* attr) {
  *attr = pc::cell_attr(kTop + r, kLeft + 1);
  // Reads exactly kWidth columns, so a leftover character in the padding makes the comparison fail
  // as surely as a wrong text.
  const std::string text = pc::row_text(kTop + r, kLeft + 1, kWidth);
  if (text == std::string(kWidth, ' ')) return 0;
  // The search stops at 100, the most items the picker takes.
  for (int item = 1; item <= 100; ++item)
    if (text == line_of(item)) return item;
  // No expected row holds -1, so a half-written, untouched or unknown line fails the comparison in
  // expect_rows.
  return -1;
}

// The tests here write their script first: keys and checks are queued in order, then pick() runs
// the picker, which works through them. A check placed between two keys sees the screen as the
// first key left it.
class ListTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Neither the items nor their padding contain a dot, so a dot found later marks a cell the
    // picker has not written.
    paint_screen('.', 0x07);
  }
  // A negative count stands for the whole vector. Zero is passed on as it is, which lets a test
  // ask for an empty list while the data pointer stays valid.
  int pick(const std::vector<list_item>& items, int rows, int count = -1) {
    return pick_from_list(items.data(), kTop, kLeft, count < 0 ? int(items.size()) : count, rows, kWidth, kNormal,
                          kHighlight);
  }
  // Checks the rows when the picker next waits: items (0 blank) and the
  // highlighted row.
  void expect_rows(std::vector<int> items, int highlighted_row) {
    // Captured by value because the step runs inside the later pick() call, when the parameters of
    // expect_rows are gone.
    step([items, highlighted_row] {
      // The number of entries decides how many rows are checked; it may be smaller than the row
      // count given to the picker, as with three items in five rows.
      for (size_t i = 0; i < items.size(); ++i) {
        const int r = int(i) + 1;
        int attr = 0;
        EXPECT_EQ(shown(r, &attr), items[i]) << "row " << r;
        EXPECT_EQ(attr, r == highlighted_row ? kHighlight : kNormal) << "row " << r;
      }
      // The column right of the list is never written.
      for (int r = 1; r <= int(items.size()); ++r) EXPECT_EQ(pc::cell_char(kTop + r, kLeft + kWidth + 1), '.') << r;
    });
  }
};

TEST_F(ListTest, StartShowsTheFirstPageWithTheFirstItemHighlighted) {
  const auto items = make_items(10);
  expect_rows({1, 2, 3, 4}, 1);
  key(pc::kKeyEnter);
  EXPECT_EQ(pick(items, 4), 1);
  // Rows 9 and 4, just below and just above the four list rows, still hold the painted dots.
  EXPECT_EQ(pc::row_text(kTop + 5, kLeft + 1, kWidth), std::string(kWidth, '.'));
  EXPECT_EQ(pc::row_text(kTop, kLeft + 1, kWidth), std::string(kWidth, '.'));
}

// PgDn moves the current item by the number of rows and puts it on row 1: 1, 5, 9. Item 9 has one
// item below it, so the third PgDn is ignored, and PgUp goes back to 5.
TEST_F(ListTest, PagingTenItemsInFourRows) {
  const auto items = make_items(10);
  key(pc::kKeyPgDn);
  expect_rows({5, 6, 7, 8}, 1);
  key(pc::kKeyPgDn);
  expect_rows({9, 10, 0, 0}, 1);
  key(pc::kKeyPgDn);  // fewer than four items below: nothing
  expect_rows({9, 10, 0, 0}, 1);
  key(pc::kKeyPgUp);
  expect_rows({5, 6, 7, 8}, 1);
  key(pc::kKeyEnter);
  EXPECT_EQ(pick(items, 4), 5);
}

TEST_F(ListTest, PgUpNeedsAWholePageAbove) {
  const auto items = make_items(10);
  key(pc::kKeyDown);
  key(pc::kKeyDown);
  key(pc::kKeyPgUp);  // item 3: only two items above
  expect_rows({1, 2, 3, 4}, 3);
  key(pc::kKeyEnter);
  EXPECT_EQ(pick(items, 4), 3);
}

TEST_F(ListTest, PagesStartAtTheCurrentItemWhereverItStands) {
  const auto items = make_items(10);
  key(pc::kKeyDown);
  key(pc::kKeyDown);
  key(pc::kKeyPgDn);  // item 3 on row 3: item 7 on row 1
  expect_rows({7, 8, 9, 10}, 1);
  key(pc::kKeyDown);
  key(pc::kKeyDown);
  key(pc::kKeyPgUp);  // item 9 on row 3: item 5 on row 1
  expect_rows({5, 6, 7, 8}, 1);
  key(pc::kKeyUp);  // row 1: scrolls down
  expect_rows({4, 5, 6, 7}, 1);
  key(pc::kKeyEnter);
  EXPECT_EQ(pick(items, 4), 4);
}

// A page move needs a target inside the list. With ten items and four rows, 6 + 4 = 10 is allowed
// and 7 + 4 = 11 is not; 5 - 4 = 1 is allowed and 4 - 4 = 0 is not.
TEST_F(ListTest, PgDnAndPgUpAtTheirLimits) {
  const auto items = make_items(10);
  for (int i = 0; i < 5; ++i) key(pc::kKeyDown);
  expect_rows({3, 4, 5, 6}, 4);
  key(pc::kKeyPgDn);  // item 6: exactly four items below
  expect_rows({10, 0, 0, 0}, 1);
  key(pc::kKeyPgUp);
  expect_rows({6, 7, 8, 9}, 1);
  key(pc::kKeyUp);
  key(pc::kKeyUp);
  key(pc::kKeyPgUp);  // item 4: only three items above
  expect_rows({4, 5, 6, 7}, 1);
  key(pc::kKeyDown);
  key(pc::kKeyPgUp);  // item 5: exactly four items above
  expect_rows({1, 2, 3, 4}, 1);
  // From item 1 on row 1, six Downs reach item 7: three move the highlight to row 4, three scroll
  // the page to 4 to 7.
  for (int i = 0; i < 6; ++i) key(pc::kKeyDown);
  key(pc::kKeyPgDn);  // item 7: only three items below
  expect_rows({4, 5, 6, 7}, 4);
  key(pc::kKeyEnter);
  EXPECT_EQ(pick(items, 4), 7);
}

TEST_F(ListTest, RowsBelowOneCountAsOne) {
  for (int rows : {0, -3}) {
    SCOPED_TRACE(rows);
    // Each pass boots again and repaints, so rows printed by the pass before cannot satisfy these
    // checks.
    machine = &pc::boot_headless();
    paint_screen('.', 0x07);
    const auto items = make_items(3);
    expect_rows({1}, 1);
    key(pc::kKeyDown);
    expect_rows({2}, 1);
    key(pc::kKeyEnd);
    expect_rows({3}, 1);
    key(pc::kKeyPgUp);  // one row: a page is one item
    expect_rows({2}, 1);
    // One column wider than the list, so the extra column is covered too: scrolling a one-row list
    // must leave row 6 alone.
    step([] { EXPECT_EQ(pc::row_text(kTop + 2, kLeft + 1, kWidth + 1), std::string(kWidth + 1, '.')); });
    key(pc::kKeyEnter);
    EXPECT_EQ(pick(items, rows), 2);
  }
}

TEST_F(ListTest, AListAtTheBottomRightCornerNeverScrollsTheScreen) {
  // Lines end in column 79, on rows 22 to 25.
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      // Gives each row its own letter, 'b' on row 1 to 'z' on row 25, so a scroll by even one row
      // shows. A cell takes two bytes, character first: row 25, column 80 is at (24 * 80 + 79) * 2
      // = 3998.
      pc::poke(pc::kColourVideoSeg, uint16_t(((r - 1) * 80 + c - 1) * 2), uint8_t('a' + r));
    }
  }
  // The current item goes 2, 3, 4, 5, 6, then 10 (End), 1 (Home), 5 (PgDn), 4, 3, 7 (PgDn) and 8.
  // The path scrolls both ways and rewrites whole pages; it ends on page 7 to 10 with item 10 on
  // row 25.
  const auto items = make_items(10);
  const uint16_t keys[] = {pc::kKeyDown, pc::kKeyDown, pc::kKeyDown, pc::kKeyDown, pc::kKeyDown, pc::kKeyEnd,
                           pc::kKeyHome, pc::kKeyPgDn, pc::kKeyUp,   pc::kKeyUp,   pc::kKeyPgDn, pc::kKeyDown};
  // ASSERT_EQ needs a function returning void, which this lambda is. It leaves the lambda at the
  // first bad row instead of reporting each one.
  auto untouched = [] {
    for (int r = 1; r <= 21; ++r) ASSERT_EQ(pc::row_text(r), std::string(80, char('a' + r))) << r;
    for (int r = 22; r <= 25; ++r) {
      ASSERT_EQ(pc::cell_char(r, 80), 'a' + r) << r;
      ASSERT_EQ(pc::row_text(r, 1, 67), std::string(67, char('a' + r))) << r;
    }
  };
  for (uint16_t k : keys) {
    key(k);
    step(untouched);
  }
  step([] { EXPECT_EQ(pc::row_text(25, 68, 12), "  Item 10   "); });
  key(pc::kKeyEnter);
  EXPECT_EQ(pick_from_list(items.data(), 21, 67, 10, 4, 12, kNormal, kHighlight), 8);
  // Checked once more after the return, since the picker also resets the window on its way out.
  untouched();
}

// The highlight moves within the page first; the page scrolls by one item only when the highlight
// is already at its edge. From page 3 to 6, three Ups go from item 6 to item 3 without scrolling,
// and the next one brings in item 2.
TEST_F(ListTest, DownOnTheBottomRowScrollsAndUpOnTheTopRowScrollsBack) {
  const auto items = make_items(10);
  for (int i = 0; i < 4; ++i) key(pc::kKeyDown);
  expect_rows({2, 3, 4, 5}, 4);
  key(pc::kKeyDown);
  expect_rows({3, 4, 5, 6}, 4);
  for (int i = 0; i < 3; ++i) key(pc::kKeyUp);
  expect_rows({3, 4, 5, 6}, 1);
  key(pc::kKeyUp);
  expect_rows({2, 3, 4, 5}, 1);
  key(pc::kKeyUp);
  expect_rows({1, 2, 3, 4}, 1);
  key(pc::kKeyEnter);
  EXPECT_EQ(pick(items, 4), 1);
}

// Up on the first item and Down on the last neither wrap round nor scroll.
TEST_F(ListTest, EndsOfTheListDoNothing) {
  const auto items = make_items(6);
  key(pc::kKeyUp);
  expect_rows({1, 2, 3, 4}, 1);
  key(pc::kKeyEnd);
  expect_rows({3, 4, 5, 6}, 4);
  key(pc::kKeyDown);
  expect_rows({3, 4, 5, 6}, 4);
  key(pc::kKeyEnter);
  EXPECT_EQ(pick(items, 4), 6);
}

TEST_F(ListTest, EndAndHomeRewriteThePage) {
  const auto items = make_items(10);
  // Marks inside the list window show which keys rewrite it.
  auto mark = [] { pc::poke(pc::kColourVideoSeg, uint16_t(((kTop + 2 - 1) * 80 + kLeft + kWidth - 1) * 2), '#'); };
  // The mark sits in the last column of the list's second line, where an item has padding.
  // Rewriting the line puts a blank over it.
  auto marked = [] { return pc::cell_char(kTop + 2, kLeft + kWidth) == '#'; };
  key(pc::kKeyEnd);
  expect_rows({7, 8, 9, 10}, 4);
  // Placed after the row check above, because a line holding the mark would no longer match its
  // item.
  step(mark);
  key(pc::kKeyEnd);  // already on the last page: rewritten all the same
  step([&] { EXPECT_FALSE(marked()); });
  expect_rows({7, 8, 9, 10}, 4);
  // Ctrl-PgUp is expected to act as Home does, and Ctrl-PgDn further down as End does.
  key(pc::kKeyCtrlPgUp);
  expect_rows({1, 2, 3, 4}, 1);
  step(mark);
  key(pc::kKeyHome);  // on the first item: rewritten all the same
  step([&] { EXPECT_FALSE(marked()); });
  expect_rows({1, 2, 3, 4}, 1);
  key(pc::kKeyCtrlPgDn);
  expect_rows({7, 8, 9, 10}, 4);
  key(pc::kKeyEsc);
  EXPECT_EQ(pick(items, 4), 0);
}

TEST_F(ListTest, FewerItemsThanRowsKeepTheScreenBelowUntilHome) {
  const auto items = make_items(3);
  expect_rows({1, 2, 3}, 1);
  step([] { EXPECT_EQ(pc::row_text(kTop + 4, kLeft + 1, kWidth), std::string(kWidth, '.')); });
  key(pc::kKeyEnd);
  expect_rows({1, 2, 3}, 3);
  key(pc::kKeyHome);
  // Home blanks the two rows without items in kNormal, whereas the first display left the dots in
  // row 4 of the list.
  expect_rows({1, 2, 3, 0, 0}, 1);
  step([] {
    EXPECT_EQ(pc::cell_attr(kTop + 5, kLeft + 1), kNormal);
    EXPECT_EQ(pc::cell_char(kTop + 5, kLeft + kWidth + 1), '.');
  });
  key(pc::kKeyEnter);
  EXPECT_EQ(pick(items, 5), 1);
}

TEST_F(ListTest, ReturnLeavesTheWholeScreenAndAttributeTwo) {
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;
    int result;
  } cases[] = {
      {"Enter first", {pc::kKeyEnter}, 1},
      {"Esc first", {pc::kKeyEsc}, 0},
      {"Esc after moves", {pc::kKeyPgDn, pc::kKeyDown, pc::kKeyEsc}, 0},
      {"Enter after moves", {pc::kKeyPgDn, pc::kKeyDown, pc::kKeyEnter}, 6},
      {"Enter after End", {pc::kKeyEnd, pc::kKeyEnter}, 10},
  };
  const auto items = make_items(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Headless& h = pc::boot_headless();
    for (uint16_t k : c.keys) h.queue_key(k);
    // Turns the cursor on first, so that the hidden cursor found at the end is the picker's doing.
    cursor_on();
    EXPECT_EQ(pick(items, 4), c.result);
    int l, t, r, b;
    current_window(&l, &t, &r, &b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{1, 1, 80, 25}));
    EXPECT_EQ(current_text_attribute(), 2);
    // Bit 0x2000 of the BIOS cursor type is the one that hides the cursor.
    EXPECT_TRUE((bios_cursor_type() & 0x2000) != 0);
  }
}

TEST_F(ListTest, ItemsAreCopiedAtTheStart) {
  auto items = make_items(6);
  // Runs at the picker's first wait and alters item 5 in the caller's array. End then brings item
  // 5 into view, and it must still read "Item 5".
  step([&] { std::strcpy(items[4].text, "Changed"); });
  key(pc::kKeyEnd);
  expect_rows({3, 4, 5, 6}, 4);
  key(pc::kKeyEnter);
  EXPECT_EQ(pick(items, 4), 6);
}

TEST_F(ListTest, AtMostOneHundredItemsAreTaken) {
  const auto items = make_items(130);
  key(pc::kKeyEnd);
  // Item 101 or higher would come back from shown() as -1, so this also proves that the rest of
  // the 130 are dropped.
  expect_rows({97, 98, 99, 100}, 4);
  key(pc::kKeyEnter);
  EXPECT_EQ(pick(items, 4), 100);
}

TEST_F(ListTest, TextsAreCutAtThirtyNineCharactersOfTheirRecord) {
  // A record with no terminator, and the next record right behind it.
  std::vector<list_item> items(2);
  // Fills the whole record, leaving no zero byte; a copy without a limit would run on into "next".
  std::memset(items[0].text, 'x', LIST_ITEM_SIZE);
  std::strcpy(items[1].text, "next");
  key(pc::kKeyEnter);
  EXPECT_EQ(pick_from_list(items.data(), 2, 0, 2, 2, 60, kNormal, kHighlight), 1);
  // Two blanks, 39 characters and 19 blanks make up the width of 60.
  EXPECT_EQ(pc::row_text(3, 1, 60), "  " + std::string(39, 'x') + std::string(19, ' '));
  EXPECT_EQ(pc::row_text(4, 1, 6), "  next");
}

TEST_F(ListTest, EmptyListReturnsAtOnce) {
  const auto items = make_items(1);
  // Left in the queue on purpose: the get_key() at the end must still find it.
  key(pc::kKeyDown);
  EXPECT_EQ(pick(items, 4, 0), 0);
  EXPECT_EQ(pc::row_text(kTop + 1, kLeft + 1, kWidth), std::string(kWidth, '.'));
  EXPECT_EQ(current_text_attribute(), 2);
  EXPECT_EQ(get_key(), KEY_DOWN);  // no key was read
}

class YesNoTest : public HeadlessTest {
 protected:
  // Box at row 14, column 28. The question has 19 characters, so the frame spans columns 28 to 48
  // and rows 14 to 19.
  int exit_dialog() { return ask_yes_no(14, 28, 0x0F, 0x70, 7, 1, "Izlaz iz programa ?", "DA", "NE"); }
};

TEST_F(YesNoTest, ExitDialogGeometry) {
  // The background has a visible character and its own attribute, so the checks can tell a shadow
  // that recolours cells from one that overwrites them.
  paint_screen(0xB0, 0x0F);
  machine->queue_step([] {
    EXPECT_EQ(pc::screen_text(27, 14, 49, 19),
              "░┌───────────────────┐░\n"
              "░│Izlaz iz programa ?│░\n"
              "░├───────────────────┤░\n"
              "░│  DA               │░\n"
              "░│  NE               │░\n"
              "░└───────────────────┘░\n");
    for (int c = 29; c <= 47; ++c) {
      EXPECT_EQ(pc::cell_attr(15, c), 0x70) << c;
      EXPECT_EQ(pc::cell_attr(17, c), 0x0F) << c;  // highlighted in fill
      EXPECT_EQ(pc::cell_attr(18, c), 0x70) << c;  // plain in frame
    }
    // The frame keeps its own attribute even beside the highlighted choice.
    EXPECT_EQ(pc::cell_attr(16, 28), 0x70);
    EXPECT_EQ(pc::cell_attr(17, 48), 0x70);
    // The shadow: columns 49 and 50 of rows 15 to 20, columns 30 to 48 of
    // row 20, over characters that stay.
    for (int r = 15; r <= 20; ++r) {
      EXPECT_EQ(pc::cell_attr(r, 49), 0x07) << r;
      EXPECT_EQ(pc::cell_attr(r, 50), 0x07) << r;
      EXPECT_EQ(pc::cell_char(r, 50), 0xB0) << r;
      EXPECT_EQ(pc::cell_attr(r, 51), 0x0F) << r;
    }
    // The shadow is shifted two columns right and one row down, so the cell under the box's second
    // column and the one right of its top row keep the background attribute.
    EXPECT_EQ(pc::cell_attr(20, 29), 0x0F);
    EXPECT_EQ(pc::cell_attr(20, 30), 0x07);
    EXPECT_EQ(pc::cell_attr(14, 49), 0x0F);
  });
  // End moves the highlight to the second choice, and the two lines swap attributes between the
  // frame's left and right edges.
  key(pc::kKeyEnd);
  machine->queue_step([] {
    EXPECT_EQ(pc::cell_attr(17, 29), 0x70);
    EXPECT_EQ(pc::cell_attr(18, 29), 0x0F);
    EXPECT_EQ(pc::cell_attr(18, 47), 0x0F);
    EXPECT_EQ(pc::cell_char(18, 48), 0xB3);
  });
  key(pc::kKeyEnter);
  EXPECT_EQ(exit_dialog(), 2);
  int l, t, r, b;
  current_window(&l, &t, &r, &b);
  EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{1, 1, 80, 25}));
  EXPECT_EQ(current_text_attribute(), 2);
}

TEST_F(YesNoTest, Results) {
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;
    int result;
  } cases[] = {
      {"Enter", {pc::kKeyEnter}, 1},
      {"Down, Enter", {pc::kKeyDown, pc::kKeyEnter}, 2},
      {"Down, Up, Enter", {pc::kKeyDown, pc::kKeyUp, pc::kKeyEnter}, 1},
      {"End on the last choice changes nothing", {pc::kKeyEnd, pc::kKeyEnd, pc::kKeyEnter}, 2},
      {"Esc", {pc::kKeyEsc}, 0},
      {"Esc on the second choice", {pc::kKeyDown, pc::kKeyEsc}, 0},
      {"letters do nothing", {pc::key_char('n'), pc::key_char('N'), pc::kKeyEnter}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Headless& h = pc::boot_headless();
    for (uint16_t k : c.keys) h.queue_key(k);
    EXPECT_EQ(exit_dialog(), c.result);
    EXPECT_EQ(current_text_attribute(), 2);
  }
}

// The question is longer than both cut texts, so the box cannot be what shortens them: two blanks
// and 39 characters fill 41 of its 50 inner columns.
TEST_F(YesNoTest, ChoicesAreCutAtThirtyNineCharacters) {
  const std::string question(50, 'q');
  const std::string yes(70, 'y');
  const std::string no(45, 'n');
  key(pc::kKeyDown);
  key(pc::kKeyEnter);
  EXPECT_EQ(ask_yes_no(2, 2, 0x70, 0x1F, 0, 1, question.c_str(), yes.c_str(), no.c_str()), 2);
  // Lines of 50 columns from column 3: two blanks, 39 characters, 9 blanks.
  EXPECT_EQ(pc::row_text(5, 3, 50), "  " + std::string(39, 'y') + std::string(9, ' '));
  EXPECT_EQ(pc::row_text(6, 3, 50), "  " + std::string(39, 'n') + std::string(9, ' '));
  EXPECT_EQ(pc::cell_char(5, 53), 0xB3);
}

TEST_F(YesNoTest, BoxFitsTheQuestionAndKeepsTheChoicesInside) {
  // A question of n characters: n + 2 columns, 6 rows, choice lines n wide.
  key(pc::kKeyEnter);
  // "Dalje?" leaves six inner columns; after the two blanks there is room for four characters of
  // the long choice, "Choi".
  EXPECT_EQ(ask_yes_no(3, 5, 0x70, 0x1F, 0, 2, "Dalje?", "Choice with a text longer than the box", "B"), 1);
  EXPECT_EQ(pc::screen_text(5, 3, 12, 8),
            "╔══════╗\n"
            "║Dalje?║\n"
            "├──────┤\n"
            "║  Choi║\n"
            "║  B   ║\n"
            "╚══════╝\n");
  // Row 9, column 7 is where a shadow would begin, one row below the box and two columns in from
  // its left edge.
  EXPECT_EQ(pc::cell_attr(9, 7), 0x07);  // shadow 0: none
}

}  // namespace
