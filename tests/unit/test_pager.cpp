// The text-file pager.
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "temp_dir_fixture.h"
#include "platform/pc/bios.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "toolkit/screen_toolkit.h"

namespace {

// Text from column 4 (column argument 5), line k of a page on row 3 + k;
// the page area is columns 4 to 70, rows 3 to 14.
constexpr int kColumn = 5, kRow = 3, kRight = 70, kBottom = 14;
constexpr int kScreenAttr = 0x1E, kCallerAttr = 0x2B;

std::vector<uint8_t> screen() {
  const uint8_t* v = pc::video_page0();
  return std::vector<uint8_t>(v, v + 4000);
}

bool cursor_hidden() { return (bios_cursor_type() & 0x2000) != 0; }

// Text of page line k (1-based) from the text's first column.
std::string line_at(int k, int len) { return pc::row_text(kRow + k, kColumn - 1, len); }

class PagerTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    paint_screen('.', kScreenAttr);
    set_text_attribute(kCallerAttr);
  }
  int page(int lines_per_page, int first_page, int last_page, int effect = 0, const char* name = "TEXT.TXT") {
    return page_text_file(name, kColumn, kRow, kRight, kBottom, lines_per_page, first_page, last_page, effect);
  }
  // The pager with this name returns 0 at once: the screen and the cursor
  // untouched, the key waiting not read.
  void expect_nothing_drawn(const char* name) {
    const auto before = screen();
    key(pc::kKeyEsc);
    cursor_on();
    EXPECT_EQ(page(1, 1, 1, 0, name), 0);
    EXPECT_EQ(screen(), before);
    EXPECT_FALSE(cursor_hidden());
    EXPECT_EQ(get_key(), KEY_ESC);
  }
  // Whether the page area is blank in attr, and everything around it as painted.
  void expect_cleared(int attr, int from_row) {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        const bool inside = r >= kRow && r <= kBottom && c >= kColumn - 1 && c <= kRight;
        if (inside && r < from_row) continue;
        EXPECT_EQ(pc::cell_char(r, c), inside ? ' ' : '.') << r << "," << c;
        EXPECT_EQ(pc::cell_attr(r, c), inside ? attr : kScreenAttr) << r << "," << c;
      }
  }
};

TEST(CeilDiv, RoundsTheTruncatedQuotientUpOnARemainder) {
  const struct {
    int dividend, divisor, result;
  } cases[] = {
      {20, 10, 2}, {21, 10, 3}, {0, 10, 0}, {-3, 2, 0},  {1, 1, 1},
      {7, -2, -2}, {-7, 2, -2}, {-8, 2, -4}, {2499, 1, 2499}, {10, 0, 0},  // no division by 0
      // 16-bit arguments: 65556 reads as 20, 65546 as 10, 32768 as -32768.
      {65556, 10, 2}, {21, 65546, 3}, {32768, 2, -16384}, {32767, 2, 16384},
  };
  for (const auto& c : cases) EXPECT_EQ(ceil_div(c.dividend, c.divisor), c.result) << c.dividend << "/" << c.divisor;
}

TEST_F(PagerTest, AFileThatIsNotFoundDrawsNothing) {
  ASSERT_EQ(mkdir(path("FOLDER").c_str(), 0755), 0);
  const std::string too_long = std::string(300, 'T') + ".TXT";
  for (const char* name : {"NONE.TXT", "FOLDER", "*.NIX", "NOSUCH\\TEXT.TXT", "Q:\\TEXT.TXT", too_long.c_str()}) {
    SCOPED_TRACE(name);
    expect_nothing_drawn(name);
  }
}

TEST_F(PagerTest, ANameThatFindsAFileButCannotBeOpenedDrawsNothing) {
  // A wildcard passes the file test but opens nothing.
  write_file("TEXT.TXT", "xABC\n");
  for (const char* name : {"*.TXT", "TEXT.TX?"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(file_exists(name), 1);
    expect_nothing_drawn(name);
  }
}

TEST_F(PagerTest, FirstByteIsOverwrittenAndPagesChange) {
  write_file("TEXT.TXT", "ABC\nDEF\n");
  step([] {
    // Typed over the screen: nothing cleared.
    EXPECT_EQ(line_at(1, 4), "BC..");
    EXPECT_EQ(pc::cell_attr(kRow + 1, kColumn - 1), kCallerAttr);
    EXPECT_EQ(pc::cell_attr(kRow + 1, kColumn), kCallerAttr);
    EXPECT_EQ(pc::cell_attr(kRow + 1, kColumn + 1), kScreenAttr);
    EXPECT_EQ(pc::row_text(kRow, 1, 80), std::string(80, '.'));
    EXPECT_EQ(pc::row_text(kRow + 2, 1, 80), std::string(80, '.'));
    EXPECT_EQ(pc::cell_char(kRow + 1, kColumn - 2), '.');
    EXPECT_TRUE(cursor_hidden());
  });
  key(uint16_t(0x3920));
  step([this] {
    EXPECT_EQ(line_at(1, 4), "DEF ");
    for (int c = kColumn - 1; c < kColumn + 2; ++c) EXPECT_EQ(pc::cell_attr(kRow + 1, c), kCallerAttr);
    expect_cleared(kCallerAttr, kRow + 2);
    EXPECT_EQ(pc::row_text(kRow, kColumn - 1, kRight - kColumn + 2), std::string(size_t(kRight - kColumn + 2), ' '));
  });
  key(pc::kKeyUp);
  step([] { EXPECT_EQ(line_at(1, 4), "BC  "); });
  key(pc::kKeyEsc);
  cursor_on();
  EXPECT_EQ(page(1, 1, 2), 0);
  EXPECT_TRUE(cursor_hidden());
}

TEST_F(PagerTest, KeysOfThePageTable) {
  write_file("TEXT.TXT", "xP1\nP2\nP3\nP4\nP5\n");
  const struct {
    const char* what;
    std::vector<uint16_t> keys;
    int shown;  // page on the screen before Esc
  } cases[] = {
      {"Space", {0x3920}, 3},
      {"Down", {pc::kKeyDown}, 3},
      {"PgDn", {pc::kKeyPgDn}, 3},
      {"Up", {pc::kKeyDown, pc::kKeyDown, pc::kKeyUp}, 3},
      {"PgUp", {pc::kKeyDown, pc::kKeyPgUp}, 2},
      {"Home", {pc::kKeyDown, pc::kKeyDown, pc::kKeyHome}, 2},
      {"Ctrl+PgUp", {pc::kKeyEnd, pc::kKeyCtrlPgUp}, 2},
      {"End", {pc::kKeyEnd}, 4},
      {"Ctrl+PgDn", {pc::kKeyCtrlPgDn}, 4},
      {"next on the last page", {pc::kKeyEnd, pc::kKeyDown, 0x3920, pc::kKeyPgDn, pc::kKeyCtrlPgDn}, 4},
      {"previous on the first page", {pc::kKeyHome, pc::kKeyUp, pc::kKeyPgUp}, 2},
      {"other keys are ignored", {pc::kKeyEnter, pc::kKeyF1, pc::key_char('n'), pc::kKeyLeft, pc::kKeyDown}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    machine = &pc::boot_headless();
    for (uint16_t k : c.keys) key(k);
    step([&c] { EXPECT_EQ(line_at(1, 2), "P" + std::to_string(c.shown)); });
    key(pc::kKeyEsc);
    // Pages 2 to 4 may be shown; the pager opens on page 2.
    EXPECT_EQ(page(1, 2, 4), 0);
  }
}

TEST_F(PagerTest, KeysThatChangeNothingDoNotRetypeThePage) {
  write_file("TEXT.TXT", "xOne\nTwo\n");
  auto mark = [] { pc::poke(pc::kColourVideoSeg, uint16_t(((kRow + 1 - 1) * 80 + kColumn + 5 - 1) * 2), '#'); };
  step(mark);
  // With the first page the last, only Esc acts.
  for (uint16_t k : {pc::kKeyUp, pc::kKeyPgUp, pc::kKeyHome, pc::kKeyCtrlPgUp, pc::kKeyDown, pc::kKeyPgDn,
                     uint16_t(0x3920), pc::kKeyEnd, pc::kKeyCtrlPgDn})
    key(k);
  int64_t delay = 0;
  step([&] {
    delay = machine->waited_us(pc::WaitKind::Delay);
    EXPECT_EQ(pc::cell_char(kRow + 1, kColumn + 5), '#');
    EXPECT_EQ(line_at(1, 3), "One");
  });
  key(pc::kKeyEsc);
  EXPECT_EQ(page(1, 1, 1, 1), 0);
  // Five bytes typed once: the opening line end, "One" and its line end.
  EXPECT_EQ(delay, 50000);
  EXPECT_EQ(machine->waited_us(pc::WaitKind::Delay), 50000);
}

TEST_F(PagerTest, KeysPressedWhileTypingMoveOnePageEachAfterTheTyping) {
  write_file("TEXT.TXT", "xP1\nP2\nP3\nP4\nP5\n");
  key(pc::kKeyPgDn);
  key(pc::kKeyPgDn);
  key(pc::kKeyPgDn);
  int64_t delay = 0;
  step([&] {
    delay = machine->waited_us(pc::WaitKind::Delay);
    EXPECT_EQ(line_at(1, 3), "P4 ");
  });
  key(pc::kKeyEsc);
  EXPECT_EQ(page(1, 1, 5, 1), 0);
  // Four pages of four bytes each, every byte typed with its pause.
  EXPECT_EQ(delay, 16 * 10000);
}

TEST_F(PagerTest, CarriageReturnsAreDroppedAndCtrlZEndsTheText) {
  std::vector<std::vector<uint8_t>> shots;
  for (const char* text : {"xL1\nL2\nL3\n", "xL1\r\nL2\r\nL3\r\n", "xL1\r\nL\r2\r\r\nL3\n\x1AZZZ\n"}) {
    write_file("TEXT.TXT", text);
    machine = &pc::boot_headless();
    paint_screen('.', kScreenAttr);
    step([&shots] { shots.push_back(screen()); });
    key(pc::kKeyEsc);
    EXPECT_EQ(page(3, 1, 1), 0);
  }
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[0], shots[1]);
  EXPECT_EQ(shots[0], shots[2]);
  EXPECT_EQ(line_at(3, 3), "L3.");

  // Text after Ctrl+Z is never shown, even on a page that would hold it.
  write_file("TEXT.TXT", "xL1\nL2\x1AL3\nL4\n");
  key(pc::kKeyDown);
  step([] {
    EXPECT_EQ(line_at(1, 4), "L2  ");
    EXPECT_EQ(line_at(2, 4), "    ");
  });
  key(pc::kKeyEsc);
  EXPECT_EQ(page(1, 1, 2), 0);
}

TEST_F(PagerTest, MarkUpCharactersShowABlankAndSetTheAttribute) {
  write_file("TEXT.TXT", "xa!a#a$a(a&a)a?a%a\n");
  key(pc::kKeyEsc);
  EXPECT_EQ(page(1, 1, 1), 0);
  EXPECT_EQ(line_at(1, 18), "a a a a a a a a a.");
  const int attrs[] = {0x07, 0x0F, 0x0F, 0x0F, 0x70, 0x07, 0x07, 0x70};
  // Before the first mark-up character: the caller's attribute.
  EXPECT_EQ(pc::cell_attr(kRow + 1, kColumn - 1), kCallerAttr);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(pc::cell_attr(kRow + 1, kColumn + 2 * i), attrs[i]) << "mark-up " << i;
    EXPECT_EQ(pc::cell_attr(kRow + 1, kColumn + 2 * i + 1), attrs[i]) << "letter " << i;
  }
  EXPECT_EQ(current_text_attribute(), 0x70);
}

TEST_F(PagerTest, TheAttributeRunsOnAcrossLinesAndPages) {
  write_file("TEXT.TXT", "x#Note!\nplain\n%grey\nmore\nlast\n");
  step([] {
    EXPECT_EQ(line_at(1, 6), " Note ");
    for (int c = 0; c < 5; ++c) EXPECT_EQ(pc::cell_attr(kRow + 1, kColumn - 1 + c), 0x0F) << c;
    EXPECT_EQ(pc::cell_attr(kRow + 1, kColumn + 4), 0x07);
    EXPECT_EQ(line_at(2, 5), "plain");
    for (int c = 0; c < 5; ++c) EXPECT_EQ(pc::cell_attr(kRow + 2, kColumn - 1 + c), 0x07) << c;
  });
  key(pc::kKeyDown);
  step([this] {
    // Page 1 ended in 07h: cleared so, and page 2 ends in 70h.
    EXPECT_EQ(line_at(1, 5), " grey");
    EXPECT_EQ(line_at(2, 4), "more");
    for (int c = 0; c < 5; ++c) EXPECT_EQ(pc::cell_attr(kRow + 1, kColumn - 1 + c), 0x70) << c;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(pc::cell_attr(kRow + 2, kColumn - 1 + c), 0x70) << c;
    EXPECT_EQ(pc::cell_attr(kRow + 1, kColumn + 4), 0x07);
    expect_cleared(0x07, kRow + 3);
  });
  key(pc::kKeyUp);
  step([this] {
    // Back on page 1: cleared in the 70h that page 2 ended in.
    expect_cleared(0x70, kRow + 3);
    EXPECT_EQ(pc::cell_attr(kRow, kColumn - 1), 0x70);
    EXPECT_EQ(line_at(1, 6), " Note ");
  });
  key(pc::kKeyEsc);
  EXPECT_EQ(page(2, 1, 2), 0);
}

TEST_F(PagerTest, LeavingAPageInGreyClearsInGreyAndTypesOnInGrey) {
  write_file("TEXT.TXT", "x%ab\ncd\nef\n");
  key(pc::kKeyDown);
  step([this] {
    expect_cleared(0x70, kRow + 2);
    EXPECT_EQ(line_at(1, 3), "cd ");
    EXPECT_EQ(pc::cell_attr(kRow + 1, kColumn - 1), 0x70);
    EXPECT_EQ(pc::cell_attr(kRow + 1, kColumn), 0x70);
  });
  key(pc::kKeyEsc);
  EXPECT_EQ(page(1, 1, 3), 0);
}

TEST_F(PagerTest, EffectsPauseOrClickForEveryByte) {
  write_file("TEXT.TXT", "xAB\nCD\n");  // page 1: line end, A, B, line end
  for (int effect : {0, 1, 2, 3, -1}) {
    SCOPED_TRACE(effect);
    pc::Headless& h = pc::boot_headless();
    machine = &h;
    h.queue_key(pc::kKeyEsc);
    EXPECT_EQ(page(1, 1, 1, effect), 0);
    const auto& tones = h.tones();
    if (effect == 2) {
      ASSERT_EQ(tones.size(), 12u);
      for (int b = 0; b < 4; ++b) {
        const auto* t = &tones[size_t(3 * b)];
        EXPECT_EQ(t[0].hz, 0);
        EXPECT_EQ(t[1].hz, 200);
        EXPECT_EQ(t[2].hz, 0);
        EXPECT_EQ(t[1].at_us, t[0].at_us);
        EXPECT_EQ(t[2].at_us - t[1].at_us, 1000);
        if (b > 0) {
          EXPECT_EQ(t[0].at_us - tones[size_t(3 * b - 1)].at_us, 15000);
        }
      }
      EXPECT_EQ(h.waited_us(pc::WaitKind::Tone), 4000);
      EXPECT_EQ(h.waited_us(pc::WaitKind::Delay), 60000);
    } else {
      EXPECT_TRUE(tones.empty());
      EXPECT_EQ(h.waited_us(pc::WaitKind::Tone), 0);
      EXPECT_EQ(h.waited_us(pc::WaitKind::Delay), effect == 1 ? 40000 : 0);
    }
  }
}

TEST_F(PagerTest, AShortLastPageEndsWithTheText) {
  // 21 lines in pages of 10: page 3 holds one line and is typed to the end.
  std::string text = "x";
  for (int i = 1; i <= 21; ++i) text += "Line" + std::to_string(i) + "\n";
  text += "tail";
  write_file("TEXT.TXT", text);
  key(pc::kKeyEnd);
  step([this] {
    EXPECT_EQ(line_at(1, 7), "Line21 ");
    EXPECT_EQ(line_at(2, 5), "tail ");
    expect_cleared(kCallerAttr, kRow + 3);
  });
  key(pc::kKeyUp);
  step([] {
    EXPECT_EQ(line_at(1, 7), "Line11 ");
    EXPECT_EQ(line_at(10, 7), "Line20 ");
  });
  key(pc::kKeyEsc);
  EXPECT_EQ(page(10, 1, 3), 0);
}

TEST_F(PagerTest, MoreLinesThanTheTableHoldsAreCutSafely) {
  // 3,000 lines: the table keeps 2,499 line ends; the text ends there.
  std::string text;
  for (int i = 1; i <= 3000; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "L%04d\n", i);
    text += line;
  }
  write_file("TEXT.TXT", text);
  step([] { EXPECT_EQ(line_at(1, 5), "L2499"); });
  key(pc::kKeyDown);
  step([this] { expect_cleared(kCallerAttr, kRow); });
  key(pc::kKeyEnd);
  step([this] { expect_cleared(kCallerAttr, kRow); });
  key(pc::kKeyHome);
  step([] { EXPECT_EQ(line_at(1, 6), "L2499 "); });
  key(pc::kKeyEsc);
  EXPECT_EQ(page(1, 2499, 3000), 0);
}

TEST_F(PagerTest, AFileLargerThanTheBufferIsCutAtItsEnd) {
  // Lines of 60 bytes: 333 whole lines and 20 bytes of line 334 fit.
  std::string text;
  for (int i = 1; i <= 500; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "N%03d%055d\n", i, 0);
    text += line;
  }
  ASSERT_EQ(text.size(), 30000u);
  write_file("TEXT.TXT", text);
  step([] { EXPECT_EQ(line_at(1, 5), "N3330"); });
  key(pc::kKeyDown);
  step([] { EXPECT_EQ(line_at(1, 22), "N334" + std::string(16, '0') + "  "); });
  key(pc::kKeyDown);
  step([this] { expect_cleared(kCallerAttr, kRow); });
  key(pc::kKeyEsc);
  EXPECT_EQ(page(1, 333, 500), 0);
}

TEST_F(PagerTest, BytesThatAreNotMarkUpAreWrittenUnchanged) {
  // YUSCII letters, code page 437 lines and blocks, and other codes that
  // the console shows as characters.
  const std::string shown = std::string("@[\\]^`{|}~*+,-./:;<=>") + "\xB3\xC4\xC9\xDB\xFF\x80" +
                            std::string(1, '\0') + "\x01\x09\x1B\x7F";
  write_file("TEXT.TXT", "x" + shown + "\n");
  key(pc::kKeyEsc);
  EXPECT_EQ(page(1, 1, 1), 0);
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(pc::cell_char(kRow + 1, kColumn - 1 + int(i)), uint8_t(shown[i])) << i;
    EXPECT_EQ(pc::cell_attr(kRow + 1, kColumn - 1 + int(i)), kCallerAttr) << i;
  }
  EXPECT_EQ(pc::cell_char(kRow + 1, kColumn - 1 + int(shown.size())), '.');
}

TEST_F(PagerTest, ALineLongerThanTheScreenIsSafe) {
  // The console wraps and scrolls it; the next line still goes to its row.
  for (int len : {200, 5000}) {
    SCOPED_TRACE(len);
    machine = &pc::boot_headless();
    paint_screen('.', kScreenAttr);
    write_file("TEXT.TXT", "x" + std::string(size_t(len), 'L') + "\nnext\nlast\n");
    step([] { EXPECT_EQ(line_at(2, 4), "next"); });
    key(pc::kKeyDown);
    step([] { EXPECT_EQ(line_at(1, 5), "last "); });
    key(pc::kKeyEsc);
    EXPECT_EQ(page(2, 1, 2), 0);
  }
}

TEST_F(PagerTest, AFullWidthLastLineOnRow24NeverScrollsTheScreen) {
  // Lines from column 1 to column 80; the last line of a page on row 24.
  // Every row of the screen its own letter, so that a scroll shows.
  const struct {
    int lines_per_page;
    int full;  // which lines of each page fill the row: 0 all, else only that one
  } cases[] = {{1, 0}, {3, 0}, {3, 3}, {23, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines_per_page) + " lines, full " + std::to_string(c.full));
    machine = &pc::boot_headless();
    uint8_t* v = pc::video_page0();
    for (int i = 0; i < 2000; ++i) {
      v[2 * i] = uint8_t('A' + i / 80);
      v[2 * i + 1] = kScreenAttr;
    }
    const int row = 24 - c.lines_per_page;
    std::vector<std::string> lines;  // two pages
    std::string text = "x";
    for (int k = 0; k < 2 * c.lines_per_page; ++k) {
      const bool full = c.full == 0 || k % c.lines_per_page + 1 == c.full;
      lines.push_back(std::string(full ? 80 : 20, char('a' + k % 26)));
      text += lines.back() + "\n";
    }
    write_file("TEXT.TXT", text);
    for (int p = 0; p < 2; ++p) {
      step([&, p] {
        for (int r = 1; r <= 25; ++r) {
          std::string want(80, char('A' + r - 1));
          if (r == row && p > 0) want = std::string(80, ' ');  // cleared, the opening line end shows nothing
          if (r > row && r <= 24) {
            const std::string& line = lines[size_t(p * c.lines_per_page + r - row - 1)];
            const std::string rest = p > 0 ? std::string(80, ' ') : want;
            want = line + rest.substr(line.size());
          }
          EXPECT_EQ(pc::row_text(r), want) << "row " << r;
        }
      });
      key(p == 0 ? pc::kKeyPgDn : pc::kKeyEsc);
    }
    EXPECT_EQ(page_text_file("TEXT.TXT", 2, row, 80, 24, c.lines_per_page, 1, 2, 0), 0);
    EXPECT_EQ(pc::row_text(25), std::string(80, 'Y'));
  }
}

TEST_F(PagerTest, AnEmptyFileOrOneWithoutLineEnds) {
  const struct {
    const char* text;
    std::string line;
  } cases[] = {
      {"", "...."},
      {"x", "...."},
      {"xHello", "Hello."},
      {"xHi\x1A\nMore\n", "Hi.."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    machine = &pc::boot_headless();
    paint_screen('.', kScreenAttr);
    write_file("TEXT.TXT", c.text);
    key(pc::kKeyDown);
    key(pc::kKeyEnd);
    key(pc::kKeyEsc);
    cursor_on();
    EXPECT_EQ(page(1, 1, 1), 0);
    EXPECT_EQ(line_at(1, int(c.line.size())), c.line);
    EXPECT_EQ(pc::row_text(kRow, 1, 80), std::string(80, '.'));
    EXPECT_EQ(pc::row_text(kRow + 2, 1, 80), std::string(80, '.'));
    EXPECT_TRUE(cursor_hidden());
  }
}

TEST_F(PagerTest, PagesAndLinesOutsideTheLimitsAreSafe) {
  // Three lines; every key moves between pages the text may not have.
  write_file("TEXT.TXT", "xP1\nP2\nP3\n");
  const struct {
    int lines_per_page, first_page, last_page;
  } cases[] = {
      {1, 0, 2}, {1, 5, 9}, {1, 3000, 4000}, {1, -5, -1}, {1, 2, 1}, {1, 1, 32767},
      {2, 2, 2}, {32767, 1, 3}, {65537, 1, 3},  // 16 bits: 65537 is 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines_per_page << " " << c.first_page << " " << c.last_page);
    machine = &pc::boot_headless();
    paint_screen('.', kScreenAttr);
    for (uint16_t k : {pc::kKeyDown, pc::kKeyEnd, pc::kKeyDown, pc::kKeyUp, pc::kKeyHome, pc::kKeyPgDn, pc::kKeyEsc})
      key(k);
    EXPECT_EQ(page(c.lines_per_page, c.first_page, c.last_page), 0);
    // Nothing outside the page area.
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col) {
        if (r >= kRow && r <= kBottom && col >= kColumn - 1 && col <= kRight) continue;
        ASSERT_EQ(pc::cell_char(r, col), '.') << r << "," << col;
        ASSERT_EQ(pc::cell_attr(r, col), kScreenAttr) << r << "," << col;
      }
  }
  // 65537 reads as one line a page: End shows page 3.
  machine = &pc::boot_headless();
  key(pc::kKeyEnd);
  step([] { EXPECT_EQ(line_at(1, 3), "P3 "); });
  key(pc::kKeyEsc);
  EXPECT_EQ(page(65537, 1, 3), 0);
}

TEST_F(PagerTest, EveryArgumentButTheNameIsASixteenBitInt) {
  write_file("TEXT.TXT", "x#One\nTwo%\nThree\n");
  std::vector<uint8_t> shots[2];
  int64_t delays[2];
  for (int wrap : {0, 1}) {
    SCOPED_TRACE(wrap);
    machine = &pc::boot_headless();
    paint_screen('.', kScreenAttr);
    const int w = wrap * 65536;
    key(pc::kKeyDown);
    key(pc::kKeyEsc);
    EXPECT_EQ(page_text_file("TEXT.TXT", kColumn + w, kRow + w, kRight + w, kBottom + w, 1 + w, 1 + w, 3 + w, 1 + w), 0);
    shots[wrap] = screen();
    delays[wrap] = machine->waited_us(pc::WaitKind::Delay);
  }
  EXPECT_EQ(line_at(1, 4), "Two ");
  EXPECT_EQ(delays[0], 12 * 10000);  // six bytes a page, two pages
  EXPECT_EQ(shots[1], shots[0]);
  EXPECT_EQ(delays[1], delays[0]);
}

TEST_F(PagerTest, TheTextStreamIsOpenUntilEsc) {
  write_file("TEXT.TXT", "xP1\nP2\n");
  write_file("OTHER.TXT", "y");
  // The lowest free handle tells how many files are open.
  auto next_handle = [] {
    const int h = dos_open("OTHER.TXT", kOpenRead);
    if (h > 0) dos_close(h);
    return h;
  };
  key(pc::kKeyDown);
  step([&] { EXPECT_EQ(next_handle(), pc::kDosFirstHandle + 1); });
  key(pc::kKeyEsc);
  EXPECT_EQ(page(1, 1, 2), 0);
  EXPECT_EQ(next_handle(), pc::kDosFirstHandle);
  // Nothing is left open when the file is not found or cannot be opened.
  for (const char* name : {"NONE.TXT", "*.TXT"}) {
    key(pc::kKeyEsc);
    EXPECT_EQ(page(1, 1, 2, 0, name), 0);
    EXPECT_EQ(next_handle(), pc::kDosFirstHandle) << name;
    EXPECT_EQ(get_key(), KEY_ESC);
  }
}

TEST_F(PagerTest, NoLineOnAPageShowsNothing) {
  write_file("TEXT.TXT", "xP1\nP2\n");
  for (int lines : {0, -3}) {
    SCOPED_TRACE(lines);
    const auto before = screen();
    key(pc::kKeyEsc);  // not read
    EXPECT_EQ(page(lines, 1, 2), 0);
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(get_key(), KEY_ESC);
  }
}

}  // namespace
