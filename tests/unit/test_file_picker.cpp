// The file picker.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "temp_dir_fixture.h"
#include "platform/pc/bios.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "toolkit/screen_toolkit.h"

namespace {

constexpr int kNormal = 0x1F, kHighlight = 0x4E;
// Lines of 16 columns on rows 5 to 8 from column 11; column 27 is the
// print window's extra column.
constexpr int kTop = 4, kLeft = 10, kRows = 4, kWidth = 16;
const std::string kBlanks13(13, ' ');

// Two blanks, then the name, padded or cut by the one resize. With width 10, "ABCDEFGH.TXT" gives
// "  ABCDEFGH"; an empty name gives a blank line.
std::string line_of(const std::string& name, int width = kWidth) {
  std::string s = "  " + name;
  s.resize(size_t(width), ' ');
  return s;
}

// Bit 5 of the start line, 0x2000 in the shape word, switches the BIOS text cursor off.
bool cursor_hidden() { return (bios_cursor_type() & 0x2000) != 0; }

// Keys and step() checks are queued first, in the order in which the picker is to meet them;
// pick() then runs the whole script in one call. A check placed between two keys sees the screen
// after the first and before the second, so moving a line in a test changes what it tests.
class FilePickerTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    paint_screen('.', 0x07);
    // The filler shows how far a result was written, and the zero in the last byte keeps string
    // compares inside dest even if the picker writes nothing.
    std::memset(dest, 'q', sizeof dest);
    dest[sizeof dest - 1] = 0;
  }
  void make_files(const std::vector<std::string>& names) {
    for (const auto& n : names) write_file(n, "x");
  }
  int pick(const char* pattern, int rows = kRows, int width = kWidth) {
    return pick_file(dest, pattern, kTop, kLeft, rows, width, kNormal, kHighlight);
  }
  // When the picker next waits: the names row by row ("" for a blank line
  // in kNormal), the highlighted row, and the extra column untouched.
  void expect_rows(std::vector<std::string> names, int highlighted_row) {
    // names is captured by copy, because the check runs during the later pick(), when the
    // arguments of this call are gone. Lines are compared at kWidth, so the list must be opened 16
    // wide.
    step([names, highlighted_row] {
      for (size_t i = 0; i < names.size(); ++i) {
        const int r = int(i) + 1;
        EXPECT_EQ(pc::row_text(kTop + r, kLeft + 1, kWidth), line_of(names[i])) << "row " << r;
        const int want = r == highlighted_row ? kHighlight : kNormal;
        for (int c = kLeft + 1; c <= kLeft + kWidth; ++c) EXPECT_EQ(pc::cell_attr(kTop + r, c), want) << r << "," << c;
        EXPECT_EQ(pc::cell_char(kTop + r, kLeft + kWidth + 1), '.') << "row " << r;
        EXPECT_EQ(pc::cell_attr(kTop + r, kLeft + kWidth + 1), 0x07) << "row " << r;
      }
    });
  }
  // Holds after Enter and after Esc alike. When nothing matches, the caller's attribute and cursor
  // stay instead, as the first test shows.
  void expect_left_state() {
    int l, t, r, b;
    current_window(&l, &t, &r, &b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{1, 1, 80, 25}));
    EXPECT_EQ(current_text_attribute(), 2);
    EXPECT_TRUE(cursor_hidden());
  }

  char dest[20];
};

TEST_F(FilePickerTest, NothingMatchesShowsTheNoticeFor600Ms) {
  // A.TXT and SUB exist so that patterns fail for different reasons: *.XYZ has a file to reject,
  // and SUB\*.TXT reaches an existing directory. There *.* would not do, as it also finds the
  // entries . and .. in a subdirectory.
  make_files({"A.TXT"});
  ASSERT_EQ(mkdir(path("SUB").c_str(), 0755), 0);
  // A pattern longer than a DOS path is refused like a missing directory.
  const std::string too_long = std::string(300, 'A') + "\\*.*";
  const std::string patterns[] = {"*.XYZ", "NOSUCH\\*.*", "Q:\\*.*", "C:\\NOSUCH\\*.*", "SUB\\*.TXT", too_long};
  for (const std::string& s : patterns) {
    const char* pattern = s.c_str();
    SCOPED_TRACE(pattern);
    paint_screen('.', 0x07);
    std::strcpy(dest, "keep");
    set_text_attribute(0x3C);
    cursor_on();
    key(pc::kKeyEnter);  // not read
    // The delay total runs on from pattern to pattern, so the difference is compared.
    const int64_t waited = machine->waited_us(pc::WaitKind::Delay);
    EXPECT_EQ(pick(pattern, kRows, 24), 0);
    EXPECT_EQ(machine->waited_us(pc::WaitKind::Delay) - waited, 600000);
    EXPECT_STREQ(dest, "keep");
    EXPECT_EQ(pc::row_text(kTop + 1, kLeft + 1, 22), "Ne postoje datoteke !.");
    for (int c = kLeft + 1; c <= kLeft + 21; ++c) EXPECT_EQ(pc::cell_attr(kTop + 1, c), 0x3C) << c;
    EXPECT_EQ(pc::row_text(kTop + 2, kLeft + 1, 22), std::string(22, '.'));
    int l, t, r, b;
    current_window(&l, &t, &r, &b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{1, 1, 80, 25}));
    EXPECT_EQ(current_text_attribute(), 0x3C);
    EXPECT_FALSE(cursor_hidden());
    // Fetching the Enter queued above proves that the picker left it alone, and takes it out of
    // the queue before the next pattern.
    EXPECT_EQ(get_key(), KEY_ENTER);
  }
}

// The 21 characters break after 10 and 20: "Ne postoje", " datoteke ", "!". The eleventh character
// compared is background beyond the window. The empty root directory has no . and .. entries, so
// *.* matches nothing.
TEST_F(FilePickerTest, TheNoticeWrapsInANarrowList) {
  // Width 9: a print window of 10 columns.
  EXPECT_EQ(pick("*.*", kRows, 9), 0);
  EXPECT_EQ(pc::row_text(kTop + 1, kLeft + 1, 11), "Ne postoje.");
  EXPECT_EQ(pc::row_text(kTop + 2, kLeft + 1, 11), " datoteke .");
  EXPECT_EQ(pc::row_text(kTop + 3, kLeft + 1, 11), "!..........");
}

TEST_F(FilePickerTest, OneMatchIsShownHighlightedAndChosenWithEnter) {
  make_files({"only.txt", "other.dat"});
  expect_rows({"ONLY.TXT"}, 1);
  step([] { EXPECT_EQ(pc::row_text(kTop + 2, kLeft + 1, kWidth + 1), std::string(kWidth + 1, '.')); });
  key(pc::kKeyEnter);
  EXPECT_EQ(pick("*.TXT"), 1);
  EXPECT_STREQ(dest, "ONLY.TXT");
  expect_left_state();
}

TEST_F(FilePickerTest, EscWritesThirteenBlanks) {
  make_files({"A.TXT", "B.TXT", "C.TXT"});
  key(pc::kKeyDown);
  key(pc::kKeyEsc);
  // Switched on so that the hidden cursor checked at the end is the picker's doing.
  cursor_on();
  EXPECT_EQ(pick("*.TXT"), 0);
  EXPECT_EQ(std::string(dest), kBlanks13);
  expect_left_state();
}

TEST_F(FilePickerTest, NamesComeInAscendingByteOrder) {
  // Mixed-case host names: DOS finds them in the host's byte order, which
  // is not the order of their DOS names.
  ASSERT_EQ(mkdir(path("SUB").c_str(), 0755), 0);
  const std::vector<std::string> host = {"b.txt", "A.TXT", "_x", "9z", "10.dat", "ab", "AB.TXT", "Abc", "zz",
                                          "~b",    "{a",    "@c"};
  for (const auto& n : host) write_file("SUB/" + n, "x");
  ASSERT_EQ(mkdir(path("SUB/dir1").c_str(), 0755), 0);
  std::vector<std::string> found;
  dos_find_block block;
  for (int rc = dos_find_first("SUB\\*.*", pc::kAttrDirectory, &block); rc == 0; rc = dos_find_next(&block))
    found.push_back(block.name);
  // The bytes of the upper-case names decide: the dot (0x2E) is below the letters, so AB.TXT
  // precedes ABC, and _X follows ZZ because 0x5F is above 'Z'. In lower case, _x would come before
  // the letters.
  const std::vector<std::string> sorted = {".",   "..",    "10.DAT", "9Z",   "@C", "A.TXT", "AB", "AB.TXT",
                                           "ABC", "B.TXT", "DIR1",   "ZZ",   "_X", "{A",    "~B"};
  // Lists of different length would be unequal whatever their order, and the check after this one
  // would then prove nothing.
  ASSERT_EQ(found.size(), sorted.size());
  ASSERT_NE(found, sorted) << "the search order already is the sorted order";

  step([&] {
    for (size_t i = 0; i < sorted.size(); ++i)
      EXPECT_EQ(pc::row_text(kTop + 1 + int(i), kLeft + 1, kWidth), line_of(sorted[i])) << i;
  });
  for (int i = 0; i < 10; ++i) key(pc::kKeyDown);
  key(pc::kKeyEnter);  // the directory: returned like a file's name
  EXPECT_EQ(pick("SUB\\*.*", 15), 1);
  EXPECT_STREQ(dest, "DIR1");
}

TEST_F(FilePickerTest, ReadOnlyFilesAndDirectoriesAreListedWithoutAMark) {
  make_files({"A.TXT", "B.TXT"});
  ASSERT_EQ(chmod(path("B.TXT").c_str(), 0444), 0);
  ASSERT_EQ(mkdir(path("DIR").c_str(), 0755), 0);
  expect_rows({"A.TXT", "B.TXT", "DIR"}, 1);
  key(pc::kKeyEsc);
  EXPECT_EQ(pick("*.*"), 0);
}

TEST_F(FilePickerTest, KeysScrollAndPageLikeTheListPicker) {
  std::vector<std::string> names;
  // Created in descending order, so neither creation order nor the numbers give the expected list:
  // F10 stands between F1 and F2, since '.' (0x2E) is below '0' (0x30) and '1' is below '2'.
  for (int i = 10; i >= 1; --i) names.push_back("f" + std::to_string(i) + ".txt");
  make_files(names);
  // Sorted: F1, F10, F2, ..., F9.
  const std::vector<std::string> s = {"F1.TXT", "F10.TXT", "F2.TXT", "F3.TXT", "F4.TXT",
                                      "F5.TXT", "F6.TXT",  "F7.TXT", "F8.TXT", "F9.TXT"};
  auto rows = [&](std::vector<int> idx) {
    std::vector<std::string> out;
    for (int i : idx) out.push_back(i < 0 ? "" : s[size_t(i)]);
    return out;
  };
  expect_rows(rows({0, 1, 2, 3}), 1);
  key(pc::kKeyUp);  // first name: nothing
  expect_rows(rows({0, 1, 2, 3}), 1);
  // Three steps reach row 4; the next one keeps the highlight there and moves the list on by one
  // name.
  for (int i = 0; i < 4; ++i) key(pc::kKeyDown);  // the fifth scrolls
  expect_rows(rows({1, 2, 3, 4}), 4);
  for (int i = 0; i < 4; ++i) key(pc::kKeyUp);  // the fourth scrolls back
  expect_rows(rows({0, 1, 2, 3}), 1);
  key(pc::kKeyPgDn);
  expect_rows(rows({4, 5, 6, 7}), 1);
  key(pc::kKeyPgDn);
  expect_rows(rows({8, 9, -1, -1}), 1);
  key(pc::kKeyPgDn);  // fewer than four below: nothing
  expect_rows(rows({8, 9, -1, -1}), 1);
  key(pc::kKeyPgUp);
  expect_rows(rows({4, 5, 6, 7}), 1);
  // Paging counts from the highlighted name, not from the top row: index 5 less 4 puts index 1 on
  // the first row.
  key(pc::kKeyDown);
  key(pc::kKeyPgUp);  // five above: a whole page
  expect_rows(rows({1, 2, 3, 4}), 1);
  key(pc::kKeyPgUp);  // one above: nothing
  expect_rows(rows({1, 2, 3, 4}), 1);
  // End puts the last name on the bottom row, so the top index is 10 - 4 = 6.
  key(pc::kKeyEnd);
  expect_rows(rows({6, 7, 8, 9}), 4);
  key(pc::kKeyDown);  // last name: nothing
  expect_rows(rows({6, 7, 8, 9}), 4);
  key(pc::kKeyHome);
  expect_rows(rows({0, 1, 2, 3}), 1);
  key(pc::kKeyCtrlPgDn);
  expect_rows(rows({6, 7, 8, 9}), 4);
  key(pc::kKeyUp);
  key(pc::kKeyCtrlPgUp);
  expect_rows(rows({0, 1, 2, 3}), 1);
  // End and Up reach index 8 on row 3, and the two keys that follow must leave it there; Enter
  // then returns F8.TXT.
  key(pc::kKeyEnd);
  key(pc::kKeyUp);
  key(pc::key_char('x'));  // not in the table
  key(pc::kKeyF1);
  expect_rows(rows({6, 7, 8, 9}), 3);
  key(pc::kKeyEnter);
  EXPECT_EQ(pick("*.TXT"), 1);
  EXPECT_STREQ(dest, "F8.TXT");
  expect_left_state();
}

TEST_F(FilePickerTest, HomeAndEndRewriteThePageEvenWhenItStands) {
  make_files({"A", "B", "C", "D", "E", "F"});
  // Puts a # in the last column of the second list row, a blank of the padded line. For row 6,
  // column 26 the offset is (5 * 80 + 25) * 2 = 850, a character byte. If the line is written
  // again, the mark goes.
  auto mark = [] { pc::poke(pc::kColourVideoSeg, uint16_t(((kTop + 2 - 1) * 80 + kLeft + kWidth - 1) * 2), '#'); };
  auto marked = [] { return pc::cell_char(kTop + 2, kLeft + kWidth) == '#'; };
  step(mark);
  key(pc::kKeyHome);
  step([&] { EXPECT_FALSE(marked()); });
  key(pc::kKeyEnd);
  // Marked after the End that scrolls to C to F, so that the second End alone can remove it.
  step(mark);
  key(pc::kKeyEnd);
  step([&] { EXPECT_FALSE(marked()); });
  expect_rows({"C", "D", "E", "F"}, 4);
  key(pc::kKeyEsc);
  EXPECT_EQ(pick("*.*"), 0);
}

TEST_F(FilePickerTest, FewerNamesThanRows) {
  make_files({"A.TXT", "B.TXT", "C.TXT"});
  // Rows below the names keep the screen until Home clears them.
  auto below_untouched = [] {
    for (int r = 4; r <= 5; ++r) EXPECT_EQ(pc::row_text(kTop + r, kLeft + 1, kWidth), std::string(kWidth, '.')) << r;
  };
  expect_rows({"A.TXT", "B.TXT", "C.TXT"}, 1);
  step(below_untouched);
  key(pc::kKeyDown);
  key(pc::kKeyEnd);  // only the two rows change
  expect_rows({"A.TXT", "B.TXT", "C.TXT"}, 3);
  step(below_untouched);
  key(pc::kKeyEnd);
  expect_rows({"A.TXT", "B.TXT", "C.TXT"}, 3);
  // Home writes all five rows, and the two without a name become blanks in kNormal instead of
  // background dots.
  key(pc::kKeyHome);
  expect_rows({"A.TXT", "B.TXT", "C.TXT", "", ""}, 1);
  key(pc::kKeyEnter);
  EXPECT_EQ(pick("*.TXT", 5), 1);
  EXPECT_STREQ(dest, "A.TXT");
}

TEST_F(FilePickerTest, LinesAreTheNamePaddedToTwentyTwoAndCutAtTheWidth) {
  make_files({"ABCDEFGH.TXT"});
  // 14 is exactly the two blanks and a 12-character name, and 10 cuts the name. At 30 the blanks
  // must go on past the padding to the full width.
  const struct {
    int width;
    std::string line;
  } cases[] = {
      {14, "  ABCDEFGH.TXT"},
      {10, "  ABCDEFGH"},
      {30, "  ABCDEFGH.TXT" + std::string(16, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    paint_screen('.', 0x07);
    key(pc::kKeyEnter);
    EXPECT_EQ(pick("*.*", 2, c.width), 1);
    // The cut affects the screen alone: with width 10, dest still gets the whole name.
    EXPECT_STREQ(dest, "ABCDEFGH.TXT");
    EXPECT_EQ(pc::row_text(kTop + 1, kLeft + 1, c.width + 1), c.line + ".");
    for (int col = kLeft + 1; col <= kLeft + c.width; ++col) EXPECT_EQ(pc::cell_attr(kTop + 1, col), kHighlight);
    EXPECT_EQ(pc::cell_attr(kTop + 1, kLeft + c.width + 1), 0x07);
  }
}

TEST_F(FilePickerTest, AtMostOneHundredFiftyNamesAreTaken) {
  // The search finds Z000-Z019 first (upper-case host names), then
  // A000-A169: the table takes the first 150 found and sorts those.
  for (int i = 0; i < 20; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Z%03d.TXT", i);
    write_file(name, "x");
  }
  // 150 names of this kind would fill the table alone, but 20 places are gone: A000 to A129 get
  // in, at indexes 0 to 129, and Z000 to Z019 follow at 130 to 149.
  for (int i = 0; i < 150; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "a%03d.txt", i);
    write_file(name, "x");
  }
  key(pc::kKeyEnd);
  expect_rows({"Z016.TXT", "Z017.TXT", "Z018.TXT", "Z019.TXT"}, 4);
  // From index 149, five pages of four lead to 129, the last A name, with the Z names right behind
  // it.
  for (int i = 0; i < 5; ++i) key(pc::kKeyPgUp);
  expect_rows({"A129.TXT", "Z000.TXT", "Z001.TXT", "Z002.TXT"}, 1);
  key(pc::kKeyEnd);
  key(pc::kKeyEnter);
  EXPECT_EQ(pick("*.TXT"), 1);
  EXPECT_STREQ(dest, "Z019.TXT");
}

TEST_F(FilePickerTest, APatternWithDriveAndDirectoryGivesBareNames) {
  ASSERT_EQ(mkdir(path("SUB").c_str(), 0755), 0);
  write_file("SUB/B.TXT", "x");
  write_file("SUB/A.TXT", "x");
  write_file("C.TXT", "x");
  expect_rows({"A.TXT", "B.TXT"}, 1);
  key(pc::kKeyDown);
  key(pc::kKeyEnter);
  EXPECT_EQ(pick("C:\\SUB\\*.TXT"), 1);
  EXPECT_STREQ(dest, "B.TXT");
}

TEST_F(FilePickerTest, ADestinationOfFourteenBytesIsEnough) {
  // Exactly 14 bytes on the heap, so that a byte past them is caught.
  make_files({"ABCDEFGH.TXT"});
  // The name takes 12 characters and a zero, 13 bytes; the 13 blanks of Esc and their zero take
  // all 14.
  for (uint16_t last : {pc::kKeyEnter, pc::kKeyEsc}) {
    std::vector<char> small(14, 'q');
    key(last);
    EXPECT_EQ(pick_file(small.data(), "*.*", kTop, kLeft, kRows, kWidth, kNormal, kHighlight),
              last == pc::kKeyEnter ? 1 : 0);
    EXPECT_STREQ(small.data(), last == pc::kKeyEnter ? "ABCDEFGH.TXT" : kBlanks13.c_str());
  }
}

TEST_F(FilePickerTest, ListsOfNoRowsOrFewerTakeOneRow) {
  // Paging by a row count below 1 would leave the name table.
  make_files({"A", "B", "C"});
  for (int rows : {0, -3}) {
    SCOPED_TRACE(rows);
    paint_screen('.', 0x07);
    // With one row a page is one name: PgUp at A does nothing, two PgDn reach C, and PgUp goes
    // back to B.
    for (uint16_t k : {pc::kKeyPgUp, pc::kKeyPgDn, pc::kKeyPgDn, pc::kKeyPgUp})
      key(k);
    step([] {
      EXPECT_EQ(pc::row_text(kTop + 1, kLeft + 1, kWidth), line_of("B"));
      EXPECT_EQ(pc::cell_attr(kTop + 1, kLeft + 1), kHighlight);
      EXPECT_EQ(pc::row_text(kTop + 2, kLeft + 1, kWidth), std::string(kWidth, '.'));
    });
    key(pc::kKeyEnd);
    key(pc::kKeyEnter);
    EXPECT_EQ(pick("*", rows), 1);
    EXPECT_STREQ(dest, "C");
  }
}

TEST_F(FilePickerTest, MovesAtTheEdgeShiftTheListInsteadOfRewritingIt) {
  make_files({"A", "B", "C", "D", "E", "F"});
  // A mark in the blank tail of a list line that no key rewrites.
  auto mark = [](int r) { pc::poke(pc::kColourVideoSeg, uint16_t(((kTop + r - 1) * 80 + kLeft + kWidth - 1) * 2), '#'); };
  auto marks = [] {
    std::string s;
    for (int r = 1; r <= kRows; ++r) s += char(pc::cell_char(kTop + r, kLeft + kWidth));
    return s;
  };
  // The names ahead of the marks, and the highlighted row.
  auto shown = [](const std::string& letters, int highlighted_row) {
    for (int r = 1; r <= kRows; ++r) {
      EXPECT_EQ(pc::row_text(kTop + r, kLeft + 1, kWidth - 1), line_of(letters.substr(size_t(r - 1), 1), kWidth - 1));
      EXPECT_EQ(pc::cell_attr(kTop + r, kLeft + 1), r == highlighted_row ? kHighlight : kNormal) << r;
    }
  };
  for (int i = 0; i < 3; ++i) key(pc::kKeyDown);
  // Row 2 is neither the old nor the new highlighted row, so its tail can change by scrolling
  // alone: the mark must come out on row 1.
  step([&] { mark(2); });
  key(pc::kKeyDown);  // on the bottom row: a line feed scrolls it up
  step([&] {
    EXPECT_EQ(marks(), "#   ");
    shown("BCDE", 4);
  });
  for (int i = 0; i < 3; ++i) key(pc::kKeyUp);
  // Set after the Ups, because they rewrite the rows they pass; that also removed the mark on row
  // 1. The inserted line then pushes row 3 down to row 4.
  step([&] { mark(3); });
  key(pc::kKeyUp);  // on row 1: a line inserted at the top
  step([&] {
    EXPECT_EQ(marks(), "   #");
    shown("ABCD", 1);
  });
  key(pc::kKeyEsc);
  EXPECT_EQ(pick("*"), 0);
}

TEST_F(FilePickerTest, EnterAndEscLeaveTheWholeScreenAndAttributeTwo) {
  make_files({"A", "B", "C", "D", "E", "F"});
  const struct {
    const char* what;
    std::vector<uint16_t> keys;
    int result;
    std::string name;
  } cases[] = {
      {"Enter first", {pc::kKeyEnter}, 1, "A"},
      {"Esc first", {pc::kKeyEsc}, 0, kBlanks13},
      {"Enter after PgDn and Down", {pc::kKeyPgDn, pc::kKeyDown, pc::kKeyEnter}, 1, "F"},
      {"Esc after End", {pc::kKeyEnd, pc::kKeyEsc}, 0, kBlanks13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint16_t k : c.keys) key(k);
    // Neither the visible cursor nor 0x5A may survive the call. dest is not reset between cases,
    // but neighbouring cases expect different strings, so a missing write shows.
    cursor_on();
    set_text_attribute(0x5A);
    EXPECT_EQ(pick("*"), c.result);
    EXPECT_EQ(std::string(dest), c.name);
    expect_left_state();
  }
}

}  // namespace
