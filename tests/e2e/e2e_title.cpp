// The launcher's first screen in a real terminal: title rows, background,
// status row and the main menu over them, for every PARAM.MEM case.
#include <gtest/gtest.h>

#include <ostream>
#include <signal.h>

#include <cctype>

#include "tests/support/launcher_screens.h"

namespace e2e {
namespace {

const char kFirm[] = "KALVIR d.o.o. Zagreb";

// One row of the table behind TitleScreen: the first half says what is put in the start folder,
// the second half what must appear. When directory is true, file is not looked at.
struct TitleCase {
  const char* name;
  std::string file;    // PARAM.MEM's bytes; "" for no file
  bool directory;      // PARAM.MEM is a folder
  int scheme;          // the scheme the screen shows
  std::string status;  // the status text as the screen shows it
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TitleCase. Without it a failing case would be reported as a dump of the struct's bytes instead
// of its name.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

std::vector<TitleCase> title_cases() {
  std::string zero_at_105 = param_mem('2', kFirm);
  // The status text begins at byte 99 of the file, so byte 105 is the space after the six letters
  // of "KALVIR" (99 + 6). A zero there ends the text early, hence the expected status "KALVIR".
  zero_at_105[105] = '\0';
  std::string with_line_feed = param_mem('3', std::string("50% RABAT\nDRUGI RED"));
  // The expected values follow from the file's length and its scheme byte. With 110 bytes, 110 -
  // 99 = 11 characters of the text are left, "ABCDEFGHIJK", and the scheme still counts; with 20
  // bytes neither does, and scheme 1 with an empty status is expected. The byte value 4 must work
  // like the digit '4'. Names must be unique and made of letters, digits or underscores, as they
  // become test names.
  return {
      {"Scheme1", param_mem('1', kFirm), false, 1, kFirm},
      {"Scheme2", param_mem('2', kFirm), false, 2, kFirm},
      {"Scheme3", param_mem('3', kFirm), false, 3, kFirm},
      {"Scheme4", param_mem('4', kFirm), false, 4, kFirm},
      {"Scheme5", param_mem('5', kFirm), false, 5, kFirm},
      {"NoParamFile", "", false, 1, ""},
      {"ParamFileIsAFolder", "", true, 1, ""},
      {"SchemeByteNotADigit", param_mem(4, kFirm), false, 4, kFirm},
      // No scheme of the five: the launcher takes scheme 1.
      {"SchemeDigitNine", param_mem('9', kFirm), false, 1, kFirm},
      {"SchemeByteZero", param_mem(0, kFirm), false, 1, kFirm},
      {"FileOf20Bytes", param_mem('3', kFirm, 20), false, 1, ""},
      {"FileOf110Bytes", param_mem('5', "ABCDEFGHIJKLMNOPQRST", 110), false, 5, "ABCDEFGHIJK"},
      {"ZeroByteAt105", zero_at_105, false, 2, "KALVIR"},
      {"PercentAndLineFeed", with_line_feed, false, 3, "50% RABAT\nDRUGI RED"},
      {"NationalLetters", param_mem('2', "TRGOVINA ^A^AK @UPANJA {IBENIK"), false, 2, "TRGOVINA ^A^AK @UPANJA {IBENIK"},
  };
}

class TitleScreen : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleScreen, FirstScreenIsTheTitleWithTheMenuOpen) {
  const TitleCase& c = GetParam();
  // Declared before the terminal, so it is destroyed after it: the folder outlives the session
  // that runs in it.
  TempDir dir;
  if (c.directory) dir.make_dir("PARAM.MEM");
  else if (!c.file.empty()) dir.write("PARAM.MEM", c.file);

  // Read before the start and handed over by pointer. The expected screen is built in a callback
  // from the date the helper passes in, so the comparison is not tied to the value read here.
  std::string date = weekday_date_now();
  PtyScreen t;
  ASSERT_TRUE(start_launcher(&t, dir));
  // The helpers return the differences as text, so the empty string means that the screen matched.
  EXPECT_EQ(wait_for_first_screen(&t, &date, [&](const std::string& d) { return menu_screen(c.scheme, c.status, d); }),
            "")
      << t.screen_text();
  EXPECT_FALSE(t.cursor_visible());
  EXPECT_TRUE(t.altscreen());
  EXPECT_TRUE(t.running());
}

// The case name becomes the last part of the test's name, as in
// Launcher/TitleScreen.FirstScreenIsTheTitleWithTheMenuOpen/Scheme1.
INSTANTIATE_TEST_SUITE_P(Launcher, TitleScreen, ::testing::ValuesIn(title_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TitleScreenTerminal, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  TempDir dir;
  dir.write("PARAM.MEM", param_mem('4', kFirm));
  std::string date = weekday_date_now();
  PtyScreen t;
  // Rows come before columns here and in resize(): 20 rows of 60 columns, too small in both
  // directions.
  ASSERT_TRUE(start_launcher(&t, dir, 20, 60));
  t.settle(200);
  ASSERT_TRUE(t.running());
  // Some text on one line, nothing of the title screen.
  int rows_with_text = 0;
  // Rows count from 1. A row of nothing but spaces gives npos and is not counted.
  for (int r = 1; r <= 20; ++r)
    if (t.row_text(r).find_first_not_of(' ') != std::string::npos) ++rows_with_text;
  EXPECT_EQ(rows_with_text, 1) << t.screen_text();
  EXPECT_NE(t.screen_text().find("80 x 25"), std::string::npos) << t.screen_text();
  EXPECT_EQ(t.screen_text().find("KALVIR v 5.00"), std::string::npos) << t.screen_text();

  // Exactly the size the notice asks for, which gives columns first. No key is sent, so the
  // running launcher has to notice the change and draw the title screen by itself.
  t.resize(25, 80);
  EXPECT_EQ(wait_for_first_screen(&t, &date, [](const std::string& d) { return menu_screen(4, kFirm, d); }), "")
      << t.screen_text();
}

TEST(TitleScreenTerminal, TrueColourTerminalGetsTheVgaColoursExactly) {
  TempDir dir;
  dir.write("PARAM.MEM", param_mem('3', kFirm));
  PtyScreen t;
  std::string date = weekday_date_now();
  ASSERT_TRUE(start_launcher(&t, dir, 25, 80, {{"COLORTERM", "truecolor"}}));
  ASSERT_EQ(wait_for_first_screen(&t, &date, [](const std::string& d) { return menu_screen(3, kFirm, d); }), "")
      << t.screen_text();
  // Counts foreground and background separately: 25 x 80 cells with two colours each give at most
  // 4000.
  int direct = 0;
  std::string wrong;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const Cell cell = t.cell(r, c);
      const std::string at = std::to_string(r) + "," + std::to_string(c) + "\n";
      for (const TermColour* colour : {&cell.fg, &cell.bg}) {
        if (colour->kind == TermColour::Indexed) wrong += "indexed colour at " + at;
        // A colour that is neither indexed nor direct, such as the terminal's default, is passed
        // over without being counted.
        if (colour->kind != TermColour::Direct) continue;
        ++direct;
        // The nearest palette entry must equal the colour itself, so a value one step off in a
        // single channel is reported.
        if (!(colour->rgb == kVgaPalette[nearest_dos_colour(colour->rgb)])) wrong += "not a VGA colour at " + at;
      }
    }
  // Cut to 400 characters to keep the failure message short; an empty string stays empty, so the
  // check loses nothing.
  EXPECT_EQ(wrong.substr(0, 400), "");
  // Without this lower bound the loop would also pass on a screen that has no direct colours at
  // all. More than 2000 of 4000 means that at least one cell has both of its colours direct.
  EXPECT_GT(direct, 2000);
}

// The same screen, keys and ending on the terminals the launcher is used
// in: xterm and its 16 colours, GNU screen, tmux, rxvt and the Linux console
// (no alternate screen there).
class OnTerminal : public ::testing::TestWithParam<const char*> {};

TEST_P(OnTerminal, ScreenKeysAndEndingAreRight) {
  TempDir dir;
  dir.write("PARAM.MEM", param_mem('4', kFirm));
  std::string date = weekday_date_now();
  PtyScreen t;
  StartOptions o;
  o.cwd = dir.path();
  // Set through StartOptions, with the launcher started directly, because the terminal type is
  // what varies between these cases.
  o.term = GetParam();
  ASSERT_TRUE(t.start({bin_path("kalvir")}, o));
  ASSERT_EQ(wait_for_first_screen(&t, &date, [](const std::string& d) { return menu_screen(4, kFirm, d); }), "")
      << t.screen_text();
  t.press(PtyScreen::Key::Down);
  // Down moves the selection from the first entry to the second, the 2 in the expected screen. The
  // exit dialog is then opened over that same screen, so the next line passes the same model.
  ASSERT_EQ(wait_for_screen(&t, menu_screen(4, kFirm, date, 2)), "") << t.screen_text();
  ASSERT_EQ(leave_through_exit_dialog(&t, menu_screen(4, kFirm, date, 2), 4), "");
  EXPECT_FALSE(t.altscreen());
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.modes_difference(), "");
}

INSTANTIATE_TEST_SUITE_P(Launcher, OnTerminal,
                         ::testing::Values("xterm", "screen", "screen-256color", "tmux-256color",
                                           "rxvt-unicode-256color", "linux"),
                         [](const auto& p) {
                           std::string name = p.param;
                           // GoogleTest does not take a hyphen in a test name: "screen-256color"
                           // becomes "screen_256color". The cast matters because isalnum is
                           // undefined for negative char values.
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Esc and "DA": attribute 07h, a cleared screen, the normal cursor, exit
// code 0, and the terminal as it was before.
TEST(TitleScreenTerminal, ExitDialogGivesTheTerminalBack) {
  TempDir dir;
  dir.write("PARAM.MEM", param_mem('3', kFirm));
  std::string date = weekday_date_now();
  PtyScreen t;
  ASSERT_TRUE(start_launcher(&t, dir));
  ASSERT_EQ(wait_for_first_screen(&t, &date, [](const std::string& d) { return menu_screen(3, kFirm, d); }), "")
      << t.screen_text();
  // Built after the first wait, since that call had access to date through the pointer.
  ScreenModel menu = menu_screen(3, kFirm, date);

  t.press(PtyScreen::Key::Escape);
  add_exit_dialog(&menu, 3);
  // The dialog must be on the screen before Enter is sent, or the key could reach the menu beneath
  // it.
  ASSERT_EQ(wait_for_screen(&t, menu), "") << t.screen_text();
  t.press(PtyScreen::Key::Enter);
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.exit_code(), 0);

  // Stops the test here if no alternate screen was recorded, because the lines below dereference
  // the optional. It holds the picture from the alternate screen, while t.altscreen() tells which
  // screen is in use now.
  ASSERT_TRUE(t.last_altscreen().has_value());
  ScreenModel cleared;  // blanks in 07h
  EXPECT_EQ(differences(*t.last_altscreen(), cleared), "");
  EXPECT_TRUE(t.last_altscreen()->cursor_visible);
  EXPECT_EQ(t.last_altscreen()->cursor_row, 1);
  EXPECT_EQ(t.last_altscreen()->cursor_col, 1);
  EXPECT_FALSE(t.altscreen());
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.modes_difference(), "");
}

TEST(TitleScreenTerminal, TerminationSignalGivesTheTerminalBack) {
  TempDir dir;
  dir.write("PARAM.MEM", param_mem('2', kFirm));
  std::string date = weekday_date_now();
  PtyScreen t;
  ASSERT_TRUE(start_launcher(&t, dir));
  ASSERT_EQ(wait_for_first_screen(&t, &date, [](const std::string& d) { return menu_screen(2, kFirm, d); }), "")
      << t.screen_text();
  t.send_signal(SIGTERM);
  ASSERT_TRUE(t.wait_exit());
  // A negative code stands for death by a signal, so SIGTERM, 15 on Linux, is expected as -15. The
  // launcher has to restore the terminal and still end by the signal, not by a normal exit.
  EXPECT_EQ(t.exit_code(), -SIGTERM);
  EXPECT_FALSE(t.altscreen());
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.modes_difference(), "");
}

}  // namespace
}  // namespace e2e
