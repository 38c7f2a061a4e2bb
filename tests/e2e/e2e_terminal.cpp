// The main screen as the launcher found it, after module programs that used
// the terminal themselves: its text and its cursor come back.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/launcher_screens.h"

namespace e2e {
namespace {

// Runs the launcher from a shell that has left text and a cursor position on the main screen, lets
// GLOK use the terminal in between, then leaves and compares the main screen with what the shell
// left. Each ChildCase picks what GLOK is: a script that writes directly to the terminal, or a
// second launcher that must be left through its own exit dialog first. Both ways meet again at the
// outer launcher's menu, and the final checks are the same.
const char kFirm[] = "Terminal d.d. Split";
const int kScheme = 3;

struct ChildCase {
  const char* name;
  bool inner_launcher;  // GLOK runs a second launcher on the same machine
};
void PrintTo(const ChildCase& c, std::ostream* os) { *os << c.name; }

class MainScreenAfterAChild : public ::testing::TestWithParam<ChildCase> {};

TEST_P(MainScreenAfterAChild, TextAndCursorOfTheMainScreenAreGivenBack) {
  TempDir dir;
  dir.write("PARAM.MEM", param_mem('0' + kScheme, kFirm));
  const std::string kalvir = bin_path("kalvir");
  dir.write_script("GLOK.EXE", GetParam().inner_launcher ? "exec '" + kalvir + "'"
                                                         : "printf '\\033[20;30Hchild'; sleep 0.1");
  PtyScreen t;
  StartOptions o;
  o.cwd = dir.path();
  // The shell leaves some text and its cursor on the main screen.
  ASSERT_TRUE(t.start({"/bin/sh", "-c", "printf 'shell\\033[7;12Hmain'; exec '" + kalvir + "'"}, o));
  std::string date = weekday_date_now();
  const auto menu = [&](const std::string& d) { return menu_screen(kScheme, kFirm, d); };
  ASSERT_EQ(wait_for_first_screen(&t, &date, menu), "") << t.screen_text();

  t.type("g");
  if (GetParam().inner_launcher) {
    // The shell replaced itself by exec, so t.pid() is the outer launcher and its child is GLOK.
    ASSERT_TRUE(t.wait_for([&](const PtyScreen&) { return !child_pids(t.pid()).empty(); }));
    ScreenModel inner = menu(date);
    // The inner launcher's row 25 carries the title attribute without its top bit; the outer menu
    // has no such fill, which tells the two screens apart.
    inner.fill(1, 25, 80, 25, ' ', scheme(kScheme).title & 0x7F);
    ASSERT_EQ(wait_for_screen(&t, inner), "") << t.screen_text();
    t.press(PtyScreen::Key::Escape);
    add_exit_dialog(&inner, kScheme);
    ASSERT_EQ(wait_for_screen(&t, inner), "") << t.screen_text();
    t.press(PtyScreen::Key::Enter);
  } else {
    ASSERT_TRUE(t.wait_for([](const PtyScreen& p) { return p.row_text(20, 30, 34) == "child"; }));
  }
  // The exit keys that follow are meant for the outer launcher, so GLOK must have ended first.
  ASSERT_TRUE(t.wait_for([&](const PtyScreen&) { return child_pids(t.pid()).empty(); }));
  ASSERT_EQ(wait_for_screen(&t, menu(date)), "") << t.screen_text();

  ASSERT_EQ(leave_through_exit_dialog(&t, menu(date), kScheme), "");
  EXPECT_FALSE(t.altscreen());
  EXPECT_EQ(t.modes_difference(), "");
  EXPECT_EQ(t.row_text(1, 1, 5), "shell");
  EXPECT_EQ(t.row_text(7, 12, 15), "main");
  // The script wrote "child" in these cells; none of it may remain on the main screen.
  EXPECT_EQ(t.row_text(20, 30, 34), "     ");
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.cursor_row(), 7);
  // "main" fills columns 12 to 15 of row 7, which leaves the cursor in column 16.
  EXPECT_EQ(t.cursor_col(), 16);
}

INSTANTIATE_TEST_SUITE_P(Launcher, MainScreenAfterAChild,
                         ::testing::Values(ChildCase{"ScriptThatMovesTheCursor", false},
                                           ChildCase{"InnerLauncher", true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace e2e
