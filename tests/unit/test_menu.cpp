// The bar menu.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "platform/pc/bios.h"
#include "toolkit/screen_toolkit.h"

namespace {

// The attributes differ from each other, from the 07h of a blank screen and from the 4Fh and 4Eh
// that some tests draw with, so the attribute of a cell tells which drawing step wrote it last.
constexpr int kNormal = 0x1F, kHighlight = 0x70, kDesc = 0x1E, kHot = 0x1C;
// Row 24 lies below the rectangle of rows 1 to 20 that run() has the menu save, so restoring that
// rectangle never cleans the description line.
constexpr int kDescRow = 24;

// Entries of 10 characters at rows 5, 6, ... from column 20 (vertical) or
// on row 3 at columns 5, 20, 35, ... (horizontal); the hot letter is the
// second character and answers in both cases.
struct Menu {
  // These strings own the characters that the records in e point at. A copied Menu would still
  // point into the strings of its source, so a Menu has to stay where it was built.
  std::array<std::string, 10> texts, descriptions, hots;
  // Ten records are filled whatever count a test passes to run(), because the menu also looks at
  // records beyond count: for the orientation and for hot keys.
  std::array<menu_entry, 10> e{};
  bool horizontal = false;

  // For k = 2 the entry lands on row 7, column 20 in a vertical menu and on row 3, column 35 in a
  // horizontal one. The initials A to J are all different, so by default no two entries share a
  // hot key.
  explicit Menu(bool horiz = false) : horizontal(horiz) {
    const char* names[10] = {"Alfa", "Beta", "Cezar", "Delta", "Eho", "Fokus", "Gama", "Hotel", "Iva", "Jug"};
    for (int k = 0; k < 10; ++k) {
      texts[k] = " " + std::string(names[k]);
      // Padding to 10 characters gives each entry the width that highlighted() tests. It must come
      // before c_str() is taken below, since a resize may move the characters.
      texts[k].resize(10, ' ');
      descriptions[k] = std::string("Opis ") + names[k];
      hots[k] = std::string(1, names[k][0]);
      // The 1 puts the hot letter one column right of the entry, past the leading space. Adding 32
      // turns an ASCII capital into its small letter, so 'D' (68) also answers as 'd' (100).
      e[k] = {horizontal ? 3 : 5 + k, horizontal ? 5 + 15 * k : 20, texts[k].c_str(), descriptions[k].c_str(),
              1,   hots[k].c_str(),     names[k][0],                  names[k][0] + 32};
    }
  }
  // The entry number is 1-based. The assignment may move the characters, so the pointer in the
  // record is taken anew.
  void set_description(int entry, std::string text) {
    descriptions[entry - 1] = std::move(text);
    e[entry - 1].description = descriptions[entry - 1].c_str();
  }
  // Replaces both keys, so the entry's own letter stops answering unless it is passed again.
  void set_keys(int entry, int key_1, int key_2) {
    e[entry - 1].hot_key_1 = key_1;
    e[entry - 1].hot_key_2 = key_2;
  }
  // The result is 0 for Esc, a 1-based entry number, or a key code such as KEY_F1. The keys and
  // steps must be queued before this call, because it returns only when a key ends the menu and
  // throws NoMoreInput when the queue runs dry.
  int run(int count, int allow_return_keys = 0, int desc_row = kDescRow) const {
    return run_menu(1, 1, 80, 20, count, desc_row, kNormal, kHighlight, kDesc, kHot, allow_return_keys, e.data());
  }
  // The entry whose text shows highlighted, 0 for none, -1 for more than one.
  int highlighted(int count) const {
    int found = 0;
    for (int k = 0; k < count; ++k) {
      bool all = true;
      // All ten cells must carry the highlight, the hot letter's cell too, so an entry with its
      // letter still in kHot does not count.
      for (int c = 0; c < 10; ++c) all = all && pc::cell_attr(e[k].row, e[k].col + c) == kHighlight;
      // A second match turns found into -1, and since -1 is also nonzero a third match leaves it
      // there.
      if (all) found = found ? -1 : k + 1;
    }
    return found;
  }
};

// Keys and steps share one queue and take effect in the order they were queued, so a check placed
// between two keys sees the screen after the first and before the second.
class MenuTest : public HeadlessTest {
 protected:
  // Looks at the screen when the menu next waits for a key.
  void watch(std::function<void()> check) { step(std::move(check)); }
};

// Works out the centred position on its own: a text of 9 characters starts at column 40 - 4 = 36,
// one of 10 at column 35.
std::string desc_of(const Menu& m, int entry) {
  const std::string& d = m.descriptions[entry - 1];
  return pc::row_text(kDescRow, 40 - int(d.size()) / 2, int(d.size()));
}

TEST_F(MenuTest, OpeningShowsEntriesHotLettersAndTheFirstHighlight) {
  Menu m;
  // Only the character byte of each cell is set, from offset 3680 for column 1 to 3838 for column
  // 80. Without these marks a line that the menu never blanked would look the same as a blanked
  // one.
  for (int c = 1; c <= 80; ++c) pc::poke(pc::kColourVideoSeg, uint16_t(((kDescRow - 1) * 80 + c - 1) * 2), 'x');
  watch([&] {
    EXPECT_EQ(m.highlighted(4), 1);
    EXPECT_EQ(pc::row_text(5, 20, 10), " Alfa     ");
    for (int k = 2; k <= 4; ++k) {
      EXPECT_EQ(pc::cell_attr(4 + k, 20), kNormal) << k;
      EXPECT_EQ(pc::cell_attr(4 + k, 21), kHot) << k;
      EXPECT_EQ(pc::cell_attr(4 + k, 22), kNormal) << k;
    }
    EXPECT_EQ(pc::row_text(9, 20, 10), std::string(10, ' '));  // entry 5 is not in use
    // The description line is blanked over all 80 columns, then entry 1's
    // description is centred on it.
    const std::string line = pc::row_text(kDescRow);
    EXPECT_EQ(line, std::string(35, ' ') + "Opis Alfa" + std::string(36, ' '));  // column 40 - 9 / 2
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(pc::cell_attr(kDescRow, c), kDesc) << c;
    // In the BIOS cursor shape word the bit 2000h hides the cursor.
    EXPECT_TRUE((bios_cursor_type() & 0x2000) != 0);
  });
  key(pc::kKeyEsc);
  EXPECT_EQ(m.run(4), 0);
}

TEST_F(MenuTest, KeysMoveTheHighlightOfAVerticalMenu) {
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;
    int entry;
  } cases[] = {
      {"Down, Down", {pc::kKeyDown, pc::kKeyDown}, 3},
      {"PgDn moves by one", {pc::kKeyPgDn}, 2},
      {"Up wraps to the last", {pc::kKeyUp}, 4},
      {"PgUp wraps to the last", {pc::kKeyPgUp}, 4},
      {"Down wraps to the first", {pc::kKeyDown, pc::kKeyDown, pc::kKeyDown, pc::kKeyDown}, 1},
      {"End", {pc::kKeyEnd}, 4},
      {"Ctrl+PgDn", {pc::kKeyCtrlPgDn}, 4},
      {"Home", {pc::kKeyEnd, pc::kKeyHome}, 1},
      {"Ctrl+PgUp", {pc::kKeyDown, pc::kKeyCtrlPgUp}, 1},
      {"Left, Right and F1 do not move", {pc::kKeyDown, pc::kKeyLeft, pc::kKeyRight, pc::kKeyF1}, 2},
      {"other keys do not move", {pc::kKeyDown, pc::kKeyTab, pc::key_char('z'), 0x2D00}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case boots again, so neither keys left in the queue nor text on the screen carry over
    // from the case before.
    pc::Headless& h = pc::boot_headless();
    Menu m;
    for (uint16_t k : c.keys) h.queue_key(k);
    h.queue_step([&] {
      EXPECT_EQ(m.highlighted(4), c.entry);
      EXPECT_EQ(desc_of(m, c.entry), m.descriptions[c.entry - 1]);
      // Plain entries show their hot letters again.
      for (int k = 1; k <= 4; ++k) {
        // The highlight paints over the hot letter, so an entry that loses the highlight must have
        // its letter drawn again, not just its text.
        if (k != c.entry) {
          EXPECT_EQ(pc::cell_attr(4 + k, 21), kHot) << k;
        }
      }
    });
    h.queue_key(pc::kKeyEnter);
    EXPECT_EQ(m.run(4), c.entry);
    EXPECT_EQ(current_text_attribute(), kHighlight);
  }
}

// An allow value of 1 lets F1, Left and Right end a vertical menu with their key code. The last
// case shows that 2 does not count as allowed: F1 falls through and Enter then returns entry 1.
TEST_F(MenuTest, ResultsAndTheAttributeLeftCurrent) {
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;
    int allow, result, entry;  // entry: highlighted on return
  } cases[] = {
      {"first key Enter", {pc::kKeyEnter}, 0, 1, 1},
      {"first key Esc", {pc::kKeyEsc}, 0, 0, 1},
      {"Esc after a move", {pc::kKeyDown, pc::kKeyEsc}, 0, 0, 2},
      {"F1 allowed", {pc::kKeyDown, pc::kKeyF1}, 1, KEY_F1, 2},
      {"Left allowed", {pc::kKeyDown, pc::kKeyLeft}, 1, KEY_LEFT, 2},
      {"Right allowed", {pc::kKeyRight}, 1, KEY_RIGHT, 1},
      {"F1 with allow 2 only redraws", {pc::kKeyF1, pc::kKeyEnter}, 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Headless& h = pc::boot_headless();
    for (uint16_t k : c.keys) h.queue_key(k);
    Menu m;
    // Starts from an attribute that the menu is never given, so finding kHighlight afterwards
    // proves that the menu set it, even when the first key ends it.
    set_text_attribute(0x05);
    EXPECT_EQ(m.run(4, c.allow), c.result);
    EXPECT_EQ(m.highlighted(4), c.entry);
    EXPECT_EQ(current_text_attribute(), kHighlight);
    // Only a hot key brings the short delay, so none of these ways out may wait.
    EXPECT_EQ(h.waited_us(pc::WaitKind::Delay), 0);
  }
}

TEST_F(MenuTest, HotKeyHighlightsItsEntryThenReturnsAfterTwoMilliseconds) {
  Menu m;
  // The small letter matches hot_key_2 of Delta. The 2000 microseconds below are counted on the
  // headless machine's own clock.
  key(pc::key_char('d'));
  EXPECT_EQ(m.run(4), 4);
  EXPECT_EQ(m.highlighted(4), 4);
  EXPECT_EQ(desc_of(m, 4), "Opis Delta");
  EXPECT_EQ(machine->waited_us(pc::WaitKind::Delay), 2000);
  EXPECT_EQ(current_text_attribute(), kHighlight);
}

TEST_F(MenuTest, HotKeyMatching) {
  // A hot key on a record beyond count moves the highlight to entry 1 but does not end the menu.
  // With 'q' on records 2 and 9 and a count of 4, record 9 wins as the higher one, entry 1 lights
  // up and the menu waits on.
  struct Case {
    const char* what;
    int count;
    std::vector<std::array<int, 3>> keys;  // entry, hot_key_1, hot_key_2
    uint16_t typed;
    int result;  // -1: no return, then the entry highlighted
    int entry;
  } cases[] = {
      {"same hot key on entries 3 and 6: the higher wins", 7, {{3, 'K', 'k'}, {6, 'K', 'k'}}, pc::key_char('K'), 6, 6},
      {"whole key codes: case matters", 4, {{2, 'B', 0}}, pc::key_char('b'), -1, 2},
      {"a record beyond count wraps to entry 1", 4, {{8, 'x', 0}}, pc::key_char('x'), -1, 1},
      {"a record beyond count outbids an entry in use", 4, {{2, 'q', 0}, {9, 'q', 0}}, pc::key_char('q'), -1, 1},
      {"beyond count, and entry 1 answers too", 4, {{1, 'x', 0}, {8, 'x', 0}}, pc::key_char('x'), 1, 1},
      {"a hot key on F1", 4, {{3, KEY_F1, 0}}, pc::kKeyF1, 3, 3},
      {"a hot key on Enter never acts", 4, {{3, KEY_ENTER, 0}}, pc::kKeyEnter, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Headless& h = pc::boot_headless();
    Menu m;
    for (auto& k : c.keys) m.set_keys(k[0], k[1], k[2]);
    // From entry 2 a wrap to entry 1 can be told from a key that did nothing.
    h.queue_key(pc::kKeyDown);  // start away from entry 1
    h.queue_key(c.typed);
    if (c.result >= 0) {
      EXPECT_EQ(m.run(c.count), c.result);
    } else {
      // The menu does not return for this key, so it asks for another and the empty queue throws.
      // The screen keeps its last drawing, which the check below reads.
      EXPECT_THROW(m.run(c.count), pc::NoMoreInput);
    }
    EXPECT_EQ(m.highlighted(c.count), c.entry);
  }
}

TEST_F(MenuTest, HotKeysComeAfterTheMovesAndReturnsOfAKey) {
  // The delay tells which rule acted: 2000 when the hot key ended the menu, 0 when the key's own
  // meaning did. With a hot key for entry 4 on Up, Up would go from entry 2 to entry 1, yet the
  // result is 4.
  struct Case {
    const char* what;
    bool horizontal;
    int allow;
    int entry, hot_key;  // the entry that answers to the key
    uint16_t typed;
    int result, highlighted, delay_us;
  } cases[] = {
      {"a hot key on Home overrides Home", false, 0, 3, KEY_HOME, pc::kKeyHome, 3, 3, 2000},
      {"a hot key on Up overrides Up", false, 0, 4, KEY_UP, pc::kKeyUp, 4, 4, 2000},
      {"a hot key on End overrides End", false, 0, 2, KEY_END, pc::kKeyEnd, 2, 2, 2000},
      {"F1 returns before a hot key on F1", false, 1, 3, KEY_F1, pc::kKeyF1, KEY_F1, 2, 0},
      {"Left returns before a hot key on Left", false, 1, 3, KEY_LEFT, pc::kKeyLeft, KEY_LEFT, 2, 0},
      {"a hot key on Esc never acts", false, 0, 3, KEY_ESC, pc::kKeyEsc, 0, 2, 0},
      {"horizontal: Down returns before a hot key on Down", true, 0, 3, KEY_DOWN, pc::kKeyDown, 2, 2, 0},
      {"horizontal: a hot key on Up", true, 0, 3, KEY_UP, pc::kKeyUp, 3, 3, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Headless& h = pc::boot_headless();
    Menu m(c.horizontal);
    m.set_keys(c.entry, c.hot_key, 0);
    h.queue_key(c.horizontal ? pc::kKeyRight : pc::kKeyDown);  // start on entry 2
    h.queue_key(c.typed);
    EXPECT_EQ(m.run(4, c.allow), c.result);
    EXPECT_EQ(m.highlighted(4), c.highlighted);
    EXPECT_EQ(h.waited_us(pc::WaitKind::Delay), c.delay_us);
  }
}

TEST_F(MenuTest, EveryKeyRedrawsEvenWhenNothingMoves) {
  // Marks on a plain entry (inside the saved rectangle) and on the
  // description go away with the redraw of any key that gets that far.
  const uint16_t keys[] = {pc::kKeyTab, pc::key_char('z'), pc::kKeyLeft, pc::kKeyRight, pc::kKeyF1, pc::kKeyHome,
                           pc::kKeyCtrlPgUp, 0x2D00 /* Alt+X */};
  for (uint16_t typed : keys) {
    SCOPED_TRACE(typed);
    pc::Headless& h = pc::boot_headless();
    Menu m;
    h.queue_step([] {
      // The marks use an attribute that the menu does not have, and the step leaves it current.
      // The later check for kHighlight therefore also shows that the redraw sets the attribute
      // again.
      set_text_attribute(0x4F);
      print_at(7, 20, "##########");
      print_at(kDescRow, 36, "##");
    });
    h.queue_key(typed);
    h.queue_step([&] {
      // Row 7 holds entry 3, which is texts[2].
      EXPECT_EQ(pc::row_text(7, 20, 10), m.texts[2]);
      EXPECT_EQ(pc::cell_attr(7, 20), kNormal);
      EXPECT_EQ(pc::cell_attr(7, 21), kHot);
      EXPECT_EQ(m.highlighted(4), 1);
      EXPECT_EQ(pc::row_text(kDescRow, 36, 9), "Opis Alfa");
      EXPECT_EQ(pc::cell_attr(kDescRow, 36), kDesc);
      EXPECT_EQ(current_text_attribute(), kHighlight);
    });
    h.queue_key(pc::kKeyEsc);
    EXPECT_EQ(m.run(4), 0);
  }
}

TEST_F(MenuTest, AFirstKeyThatReturnsRedrawsNothing) {
  for (uint16_t typed : {pc::kKeyEnter, pc::kKeyEsc}) {
    SCOPED_TRACE(typed);
    pc::Headless& h = pc::boot_headless();
    Menu m;
    h.queue_step([] {
      // Enter and Esc draw nothing here, so the attribute must be put back by hand. Left at 4Fh it
      // would still be current on return and fail the last check.
      const int attribute = current_text_attribute();
      set_text_attribute(0x4F);
      print_at(7, 20, "##########");
      print_at(kDescRow, 36, "##");
      set_text_attribute(attribute);
    });
    h.queue_key(typed);
    EXPECT_EQ(m.run(4), typed == pc::kKeyEnter ? 1 : 0);
    EXPECT_EQ(pc::row_text(7, 20, 10), "##########");
    // The marks cover columns 36 and 37, the first two letters of "Opis Alfa", and stay because
    // nothing was redrawn.
    EXPECT_EQ(pc::row_text(kDescRow, 36, 9), "##is Alfa");
    EXPECT_EQ(current_text_attribute(), kHighlight);
  }
}

// Each pointer is skipped on its own: an entry without text still shows its hot letter, can be
// moved to and answers to its hot key.
TEST_F(MenuTest, MissingTextsAreSkipped) {
  Menu m;
  m.e[1].description = nullptr;
  m.e[1].hot_text = nullptr;
  m.e[2].text = nullptr;
  m.e[7].description = nullptr;  // a record beyond count
  watch([&] {
    EXPECT_EQ(pc::cell_attr(6, 21), kNormal);  // entry 2 has no hot letter
    EXPECT_EQ(pc::cell_attr(7, 20), 0x07);     // entry 3 has no text
    EXPECT_EQ(pc::cell_attr(7, 21), kHot);     // but its hot letter
  });
  key(pc::kKeyDown);
  watch([&] {
    // Counts only entries 1 and 2, as entry 3 has no text to show highlighted.
    EXPECT_EQ(m.highlighted(2), 2);
    EXPECT_EQ(pc::row_text(kDescRow, 36, 9), "Opis Alfa");  // nothing printed over it
  });
  key(pc::kKeyDown);
  key(pc::key_char('C'));
  EXPECT_EQ(m.run(4), 3);
}

// Here Down ends the menu with the current entry and F1 ends it even with allow 0, unlike in a
// vertical menu. Up has no move of its own and leaves the highlight in place.
TEST_F(MenuTest, HorizontalMenu) {
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;
    int allow, result, entry;
  } cases[] = {
      {"Right moves", {pc::kKeyRight, pc::kKeyEnter}, 0, 2, 2},
      {"PgDn moves", {pc::kKeyPgDn, pc::kKeyPgDn, pc::kKeyEnter}, 0, 3, 3},
      {"Left wraps", {pc::kKeyLeft, pc::kKeyEnter}, 0, 3, 3},
      {"Right wraps", {pc::kKeyRight, pc::kKeyRight, pc::kKeyRight, pc::kKeyEnter}, 0, 1, 1},
      {"Up only redraws", {pc::kKeyRight, pc::kKeyUp, pc::kKeyEnter}, 0, 2, 2},
      {"Down returns the entry", {pc::kKeyRight, pc::kKeyRight, pc::kKeyDown}, 0, 3, 3},
      {"F1 always returns", {pc::kKeyRight, pc::kKeyF1}, 0, KEY_F1, 2},
      {"F1 with allow 1", {pc::kKeyF1}, 1, KEY_F1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Headless& h = pc::boot_headless();
    for (uint16_t k : c.keys) h.queue_key(k);
    Menu m(true);
    EXPECT_EQ(m.run(3, c.allow), c.result);
    EXPECT_EQ(m.highlighted(3), c.entry);
  }
}

TEST_F(MenuTest, OrientationComesFromTheFirstTwoRecords) {
  // Entry 1 alone, but record 2 on its row: horizontal, so Down returns.
  Menu m;
  // Record 2 is beyond the count of 1 and still decides. In a vertical menu of one entry Down
  // would stay on entry 1 and wait for the next key.
  m.e[1].row = m.e[0].row;
  m.e[1].col = 40;
  key(pc::kKeyDown);
  EXPECT_EQ(m.run(1), 1);
  // Records 1 and 2 on one row, record 3 elsewhere: still horizontal.
  pc::Headless& h = pc::boot_headless();
  h.queue_key(pc::kKeyRight);
  h.queue_key(pc::kKeyRight);
  h.queue_key(pc::kKeyEnter);
  m.e[2].row = 10;
  // Were the menu vertical, both Rights would be ignored and Enter would return 1.
  EXPECT_EQ(m.run(3), 3);
}

TEST_F(MenuTest, OneEntryStaysOnEntryOne) {
  Menu m;
  for (uint16_t k : {pc::kKeyUp, pc::kKeyDown, pc::kKeyPgUp, pc::kKeyPgDn, pc::kKeyHome, pc::kKeyEnd}) key(k);
  watch([&] { EXPECT_EQ(m.highlighted(1), 1); });
  key(pc::key_char('A'));
  EXPECT_EQ(m.run(1), 1);
  // The delay shows that the hot key ended the menu, since the result 1 alone would fit Enter as
  // well.
  EXPECT_EQ(machine->waited_us(pc::WaitKind::Delay), 2000);
}

// Menu has ten records, so a count of 40 taken as it stands would run past the array. End followed
// by Enter reports the last entry the menu believes it has.
TEST_F(MenuTest, CountOutsideOneToTenIsClamped) {
  struct Case {
    int count, drawn, end_entry;
  } cases[] = {{0, 1, 1}, {-3, 1, 1}, {11, 10, 10}, {40, 10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    pc::Headless& h = pc::boot_headless();
    Menu m;
    h.queue_key(pc::kKeyEnd);
    h.queue_key(pc::kKeyEnter);
    EXPECT_EQ(m.run(c.count), c.end_entry);
    for (int k = 1; k <= 10; ++k)
      EXPECT_EQ(pc::row_text(4 + k, 20, 10) == m.texts[k - 1], k <= c.drawn) << k;
  }
}

TEST_F(MenuTest, DescriptionStartColumns) {
  // The start is 40 less half the length, rounded down: 49 gives 40 - 24 = 16 and 79 gives 40 - 39
  // = 1.
  const struct {
    int length, column;
  } cases[] = {{50, 15}, {49, 16}, {79, 1}, {1, 40}, {2, 39}};
  Menu m;
  // Each description has its own letter, so the remains of a longer one shown earlier are not
  // taken for the one under test.
  for (int k = 0; k < 5; ++k) m.set_description(k + 1, std::string(size_t(cases[k].length), char('a' + k)));
  for (int k = 0; k < 5; ++k) {
    // k is captured by value because the step runs inside run(), after this loop has ended.
    watch([&, k] {
      SCOPED_TRACE(cases[k].length);
      EXPECT_EQ(pc::row_text(kDescRow, cases[k].column, cases[k].length), m.descriptions[k]);
      // A text that starts in column 1 has no cell to its left to look at.
      if (cases[k].column > 1) {
        EXPECT_NE(pc::cell_char(kDescRow, cases[k].column - 1), 'a' + k);
      }
    });
    key(pc::kKeyDown);
  }
  key(pc::kKeyEsc);
  EXPECT_EQ(m.run(5), 0);
}

TEST_F(MenuTest, EmptyDescriptionPrintsNothing) {
  Menu m;
  m.set_description(2, "");
  key(pc::kKeyDown);
  // An empty description acts like a missing one: the line is not blanked between entries, so the
  // text of entry 1 stays.
  watch([&] { EXPECT_EQ(pc::row_text(kDescRow, 36, 9), "Opis Alfa"); });
  key(pc::kKeyEsc);
  m.run(2);
}

TEST_F(MenuTest, ShorterDescriptionLeavesTheEndsOfALongerOne) {
  Menu m;
  m.set_description(1, std::string(60, 'L'));
  m.set_description(2, std::string(20, 's'));
  key(pc::kKeyDown);
  key(pc::kKeyEsc);
  m.run(2);
  // The 60 letters fill columns 10 to 69 and the 20 letters columns 30 to 49, which leaves 20 of
  // the longer text on either side.
  EXPECT_EQ(pc::row_text(kDescRow, 10, 60), std::string(20, 'L') + std::string(20, 's') + std::string(20, 'L'));
}

TEST_F(MenuTest, DescriptionRowZeroMeansNoDescriptionLine) {
  Menu m;
  // Everything outside the entries stays as it was.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) pc::poke(pc::kColourVideoSeg, uint16_t(((r - 1) * 80 + c - 1) * 2), '.');
  key(pc::kKeyDown);
  key(pc::kKeyDown);
  key(pc::kKeyEnter);
  EXPECT_EQ(m.run(3, 0, 0), 3);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      // Three entries of 10 characters cover rows 5 to 7, columns 20 to 29. The dots elsewhere
      // must outlast both the opening and the redraw after each Down.
      const bool entry = r >= 5 && r <= 7 && c >= 20 && c <= 29;
      if (!entry) {
        ASSERT_EQ(pc::cell_char(r, c), '.') << r << "," << c;
      }
    }
  }
}

TEST_F(MenuTest, LauncherSizedSaveRectangleRestoresItsWholeContents) {
  // A rectangle around the entries: the frame inside it survives every
  // redraw, and a highlight outside it is never taken away.
  Menu m;
  set_text_attribute(0x4E);
  // The frame must be on the screen before the menu opens, so that the saved rectangle contains
  // it. The corners are given column first, whereas cell_char and cell_attr take the row first.
  draw_frame(18, 4, 31, 9, 1);
  m.e[3].col = 40;  // entry 4 lies outside the saved rectangle
  key(pc::kKeyEnd);
  key(pc::kKeyUp);
  key(pc::kKeyEsc);
  EXPECT_EQ(run_menu(18, 4, 31, 9, 4, kDescRow, kNormal, kHighlight, kDesc, kHot, 0, m.e.data()), 0);
  // End highlights entry 4 at column 40, outside columns 18 to 31. Up then restores the rectangle,
  // which cannot reach that entry, and highlights entry 3, so two entries show and the helper
  // gives -1.
  EXPECT_EQ(m.highlighted(4), -1);  // entries 3 and 4 both show highlighted
  EXPECT_EQ(pc::cell_attr(7, 20), kHighlight);
  EXPECT_EQ(pc::cell_attr(8, 40), kHighlight);
  // DAh is the upper left corner of a single-line frame in the PC character set.
  EXPECT_EQ(pc::cell_char(4, 18), 0xDA);
  EXPECT_EQ(pc::cell_attr(4, 18), 0x4E);
}

}  // namespace
