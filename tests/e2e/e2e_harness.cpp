// The harness itself, against plain shell programs.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/pty_screen.h"

namespace e2e {
namespace {

StartOptions sized(int rows, int cols) {
  StartOptions o;
  o.rows = rows;
  o.cols = cols;
  return o;
}

TEST(Harness, ColoursMapBackToThePcAttribute) {
  // VGA blue on light grey in the 256 palette, light red on brown as direct
  // colours, white on black as ANSI numbers with blink, and reverse video.
  PtyScreen s;
  ASSERT_TRUE(s.start({"/bin/sh", "-c",
                       "printf '\\033[H\\033[38;5;19;48;5;248mA\\033[38;2;255;85;85;48;2;170;85;0mB"
                       "\\033[0;97;40;5mC\\033[0;7;31mD\\033[0mE'; sleep 0.2"}));
  // E is printed last, so once it stands in column 5 the four cells before it have been drawn too.
  ASSERT_TRUE(s.wait_for([](const PtyScreen& p) { return p.cell_text(1, 5) == "E"; }));
  // The high half of the attribute is the background, the low half the foreground: blue (1) on
  // light grey (7) is 0x71.
  EXPECT_EQ(s.dos_attr_at(1, 1), 0x71);
  EXPECT_EQ(s.dos_attr_at(1, 2), 0x6C);
  // Blink sets the top bit, 0x80, above white (15) on black (0).
  EXPECT_EQ(s.dos_attr_at(1, 3), 0x8F);
  // Reverse video swaps red on the default black, which gives black on red.
  EXPECT_EQ(s.dos_attr_at(1, 4), 0x40);
  EXPECT_EQ(s.dos_attr_at(1, 5), 0x07);
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(s.exit_code(), 0);
}

TEST(Harness, EveryVgaColourSurvivesThe256Palette) {
  // Nearest 256-palette entry of each VGA colour maps back to it.
  for (int i = 0; i < 16; ++i) {
    // The search leaves out entries 0 to 15, which terminals let users redefine. A best_d of -1
    // means no candidate yet, and on a tie the lower entry stays. Blue at 0,0,170 finds entry 19
    // at 0,0,175, with a distance of 25.
    int best = 16;
    long best_d = -1;
    for (int x = 16; x < 256; ++x) {
      const Rgb c = xterm_colour(x), v = kVgaPalette[i];
      const long d = (c.r - v.r) * (c.r - v.r) + (c.g - v.g) * (c.g - v.g) + (c.b - v.b) * (c.b - v.b);
      if (best_d < 0 || d < best_d) best_d = d, best = x;
    }
    EXPECT_EQ(nearest_dos_colour(xterm_colour(best)), i) << "colour " << i;
  }
}

TEST(Harness, CodePageTextsBecomeUtf8) {
  // In the national 7-bit set some ASCII punctuation stands for letters, such as ^ for Č and { for
  // š. The next check covers bytes above 0x7F, which become line-drawing characters.
  EXPECT_EQ(dos_to_utf8("MATI^NI Uslu`ni {|}~@[\\]"), "MATIČNI Uslužni šđćčŽŠĐĆ");
  EXPECT_EQ(dos_to_utf8("\xB0\xC4\xCD\xD5\xB8\xD4\xBE\xB3\xC3\xB4\xDA"), "░─═╒╕╘╛│├┤┌");
}

TEST(Harness, KeysReachTheProgramAndTheScreenShowsIt) {
  TempDir dir;
  PtyScreen s;
  StartOptions o;
  o.cwd = dir.path();
  o.env["MARK"] = "x1";
  // Raw mode lets dd receive the three bytes of the key without a newline, and -echo keeps them
  // off the screen that is checked below.
  ASSERT_TRUE(s.start({"/bin/sh", "-c", "stty raw -echo; k=$(dd bs=3 count=1 2>/dev/null); "
                                        "printf '%s' \"$k\" > keys; pwd > where; printf '\\033[3;5H%s' \"$MARK\"; "
                                        "printf '%s' \"${COLORTERM-none}\"; sleep 0.1"},
                      o));
  // The key must wait until stty has run, or it would arrive while the terminal still edits and
  // echoes lines.
  s.settle(100);
  s.type("\x1b[B");
  ASSERT_TRUE(s.wait_exit());
  EXPECT_EQ(dir.read("keys"), "\x1b[B");
  EXPECT_NE(dir.read("where").find(dir.path()), std::string::npos);
  // Text starts at row 3, column 5: "x1" and "none" fill columns 5 to 10 and leave the cursor at
  // 11. "none" appears only if COLORTERM is unset in the child.
  EXPECT_EQ(s.row_text(3, 5, 10), "x1none");
  EXPECT_EQ(s.cursor_row(), 3);
  EXPECT_EQ(s.cursor_col(), 11);
  // stty raw left the modes changed: the harness sees it.
  EXPECT_NE(s.modes_difference(), "");
}

TEST(Harness, ResizeSignalAndAlternateScreen) {
  PtyScreen s;
  // The shell runs a trap only after its current foreground command ends, so the loop sleeps in
  // short steps to answer each signal soon.
  ASSERT_TRUE(s.start({"/bin/sh", "-c",
                       "trap 'printf \"\\033[2;1H%s\" \"$(stty size)\"' WINCH; "
                       "trap 'printf \"\\033[4;1HZ\\033[?1049l\\033[?25h\"; exit 3' TERM; "
                       "printf '\\033[?1049h\\033[?25l\\033[1;1HALT'; while :; do sleep 0.05; done"},
                      sized(20, 60)));
  ASSERT_TRUE(s.wait_for([](const PtyScreen& p) { return p.row_text(1, 1, 3) == "ALT"; }));
  EXPECT_TRUE(s.altscreen());
  EXPECT_FALSE(s.cursor_visible());
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for([](const PtyScreen& p) { return p.row_text(2, 1, 5) == "25 80"; }));
  s.send_signal(SIGTERM);
  ASSERT_TRUE(s.wait_exit());
  // Code 3 comes from the TERM trap, so the program ended through its own handler and not by the
  // signal's default action.
  EXPECT_EQ(s.exit_code(), 3);
  EXPECT_FALSE(s.altscreen());
  EXPECT_TRUE(s.cursor_visible());
  ASSERT_TRUE(s.last_altscreen().has_value());
  // Z was written just before the program left the alternate screen, so the kept copy must include
  // the last output made there.
  EXPECT_EQ(s.last_altscreen()->at(4, 1).utf8, "Z");
  EXPECT_EQ(s.row_text(1, 1, 3), "   ");  // the main screen again
  EXPECT_EQ(s.modes_difference(), "");
}

}  // namespace
}  // namespace e2e
