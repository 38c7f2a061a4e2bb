// The module stand-ins started from the launcher: each shows its screen,
// calls the extension routines by name, and Esc brings the menu back.
#include <gtest/gtest.h>

#include <ostream>

#include <signal.h>

#include <fstream>
#include <sstream>

#include "tests/support/launcher_screens.h"

namespace e2e {
namespace {

const char kFirm[] = "KALVIR d.o.o. Zagreb";
const int kScheme = 3;

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool row_shows(const PtyScreen& t, int row, const std::string& yuscii) {
  return t.row_text(row).find(dos_to_utf8(yuscii)) != std::string::npos;
}

class Modules : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("PARAM.MEM", param_mem('0' + kScheme, kFirm));
    // Copies: the DOS layer does not follow links out of the drive's folder.
    for (const char* name : {"SOLVARK.EXE", "TREBIOS.EXE", "GLOK.EXE"}) {
      const std::string image = read_file(bin_path(std::string("modules/") + name));
      ASSERT_FALSE(image.empty()) << bin_path(std::string("modules/") + name);
      dir_.write(name, image, true);
    }
  }
  void start() {
    date_ = weekday_date_now();
    ASSERT_TRUE(start_launcher(&t_, dir_));
    ASSERT_EQ(wait_for_first_screen(&t_, &date_, [](const std::string& d) { return menu_screen(kScheme, kFirm, d); }),
              "")
        << t_.screen_text();
  }
  ScreenModel menu() const { return menu_screen(kScheme, kFirm, date_, 1); }
  bool wait_row(int row, const std::string& yuscii) {
    return t_.wait_for([&](const PtyScreen& t) { return row_shows(t, row, yuscii); });
  }

  TempDir dir_;
  std::string date_;
  PtyScreen t_;
};

struct ModuleCase {
  const char* name;
  std::string keys;
  std::string title;  // YUSCII
};
void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

class ModuleScreen : public Modules, public ::testing::WithParamInterface<ModuleCase> {};

TEST_P(ModuleScreen, ShowsItsNameAndDescriptionAndEscReturnsToTheMenu) {
  const ModuleCase& c = GetParam();
  start();
  t_.type(c.keys);
  ASSERT_TRUE(wait_row(1, c.title)) << t_.screen_text();
  ASSERT_TRUE(wait_row(6, "Zamjena za pravi modul")) << t_.screen_text();
  // The title bar is SETATTR's: the whole top row black on grey.
  t_.settle(50, 1000);
  for (int col : {1, 40, 80}) EXPECT_EQ(t_.dos_attr_at(1, col), 0x70) << col;
  EXPECT_EQ(t_.dos_attr_at(2, 1), 0x1F);

  t_.press(PtyScreen::Key::Escape);
  EXPECT_EQ(wait_for_screen(&t_, menu()), "") << t_.screen_text();
  EXPECT_TRUE(t_.running());
}

INSTANTIATE_TEST_SUITE_P(Launcher, ModuleScreen,
                         ::testing::Values(ModuleCase{"Solvark", "\r", "SOLVARK  -  Mati~ni podaci za aplikaciju"},
                                           ModuleCase{"Glok", "g", "GLOK  -  Glavna knjiga sa analiti~kim kontima"},
                                           ModuleCase{"Trebios", "u", "TREBIOS  -  Uslu`ni programi za aplikaciju"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Modules, GlokShowsTypedTextInCapitalsWithItsKeyAndTheHeldKey) {
  start();
  t_.type("g");
  ASSERT_TRUE(wait_row(8, "ALT_KEY:    0  nijedna")) << t_.screen_text();

  t_.type(dos_to_utf8("~a{a i ku}a"));
  EXPECT_TRUE(wait_row(10, "Tekst:      ~a{a i ku}a")) << t_.screen_text();
  EXPECT_TRUE(wait_row(11, "SYSYU 1:    ^a[a i ku]a")) << t_.screen_text();
  EXPECT_TRUE(wait_row(12, "UPPER:      ^A[A I KU]A")) << t_.screen_text();
  // Keys: c-caron 43h "C", a 40h "@", s-caron 56h "V", blank, i 4Bh "K".
  EXPECT_TRUE(wait_row(13, "SYSYU 3:    C@V@ K MXD@")) << t_.screen_text();

  // Backspace takes the last character back.
  t_.type("\x7f");
  EXPECT_TRUE(wait_row(11, "SYSYU 1:    ^a[a i ku]   ")) << t_.screen_text();

  // The shift-type key held with the last key.
  const struct {
    const char* bytes;
    const char* shown;
  } held[] = {{"\x01", "1  Ctrl"}, {"\x1bx", "2  Alt"}, {"\x1b[1;2A", "3  lijevi Shift"}, {"k", "0  nijedna"}};
  for (const auto& h : held) {
    t_.type(h.bytes);
    EXPECT_TRUE(wait_row(8, std::string("ALT_KEY:    ") + h.shown)) << h.shown << "\n" << t_.screen_text();
  }

  t_.press(PtyScreen::Key::Escape);
  EXPECT_EQ(wait_for_screen(&t_, menu()), "") << t_.screen_text();
  EXPECT_TRUE(t_.running());
}

// Keys typed in one go with the hot letter, more than the BIOS buffer
// holds, all reach the module, in order; what the module leaves unread
// comes back to the launcher.
TEST_F(Modules, KeysTypedWithTheHotLetterAllReachTheModule) {
  start();
  t_.type("gabcdefghijklmnopqrstuvwxyz0123456789");
  EXPECT_TRUE(wait_row(10, "Tekst:      abcdefghijklmnopqrstuvwxyz0123456789 ")) << t_.screen_text();
  // Esc, and soon after two Downs: read by the module or not, they reach
  // the menu.
  t_.type("\x1b");
  t_.settle(100, 200);
  t_.type("\x1b[B\x1b[B");
  EXPECT_EQ(wait_for_screen(&t_, menu_screen(kScheme, kFirm, date_, 3)), "") << t_.screen_text();
  EXPECT_TRUE(t_.running());
}

// Gone, or a zombie that nobody reaps.
bool process_gone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t paren = line.rfind(')');
  return paren == std::string::npos || line.substr(paren + 2, 1) == "Z";
}

// A launcher that a shell started and that is killed outright while GLOK
// runs: GLOK ends too, instead of sharing the terminal with the shell, and
// gives the terminal back, main screen and modes. Also with a script
// between the launcher and GLOK: the script ends with the launcher, and
// GLOK with the script.
TEST_F(Modules, ModuleEndsWhenTheLauncherIsKilledOutright) {
  for (bool below_a_script : {false, true}) {
    SCOPED_TRACE(below_a_script ? "below a script" : "started by the launcher");
    if (below_a_script) dir_.write_script("PIRNU.EXE", "'" + dir_.file("GLOK.EXE") + "'\n");
    PtyScreen t;
    StartOptions o;
    o.cwd = dir_.path();
    ASSERT_TRUE(t.start({"/bin/sh", "-c", "'" + bin_path("kalvir") + "'; sleep 5"}, o));
    ASSERT_TRUE(t.wait_for([](const PtyScreen& s) { return s.altscreen(); })) << t.screen_text();
    t.settle();
    const std::vector<int> launcher = child_pids(t.pid());
    ASSERT_EQ(launcher.size(), 1u);
    t.type(below_a_script ? "e" : "g");
    ASSERT_TRUE(t.wait_for([](const PtyScreen& s) { return row_shows(s, 1, "GLOK  -  Glavna knjiga"); }))
        << t.screen_text();
    std::vector<int> glok = child_pids(launcher[0]);
    ASSERT_EQ(glok.size(), 1u);
    if (below_a_script) glok = child_pids(glok[0]);
    ASSERT_EQ(glok.size(), 1u);

    ASSERT_EQ(kill(launcher[0], SIGKILL), 0);
    ASSERT_TRUE(t.wait_for([&](const PtyScreen&) { return process_gone(glok[0]); })) << "GLOK runs on";
    t.settle();
    EXPECT_FALSE(t.altscreen());
    EXPECT_TRUE(t.cursor_visible());
    EXPECT_EQ(t.modes_difference(), "");
  }
}

TEST_F(Modules, StartedOnItsOwnItEndsWithExitCodeZero) {
  StartOptions o;
  o.cwd = dir_.path();
  ASSERT_TRUE(t_.start({dir_.file("GLOK.EXE")}, o));
  ASSERT_TRUE(wait_row(1, "GLOK  -  Glavna knjiga")) << t_.screen_text();
  t_.press(PtyScreen::Key::Escape);
  ASSERT_TRUE(t_.wait_exit());
  EXPECT_EQ(t_.exit_code(), 0);
  EXPECT_EQ(t_.modes_difference(), "");
  EXPECT_FALSE(t_.altscreen());
}

// Kitty's keys for the tests: press and release of the modifier keys, Esc
// and Enter as the protocol sends them with every key an escape code.
const char kLeftShiftDown[] = "\x1b[57441;2u";
const char kLeftShiftUp[] = "\x1b[57441;1:3u";
const char kEscKey[] = "\x1b[27u\x1b[27;1:3u";
const char kEnterKey[] = "\x1b[13u\x1b[13;1:3u";
constexpr int kKittyFlags = 27;  // disambiguate, event types, all keys, text

// In a terminal that speaks kitty's keyboard protocol the held key is live:
// ALT_KEY follows the modifier keys as they go down and up, with no other
// key pressed, and the flags pushed are popped at the end.
TEST_F(Modules, InAKittyTerminalTheHeldKeyIsLive) {
  StartOptions o;
  o.cwd = dir_.path();
  o.kitty_keyboard = true;
  ASSERT_TRUE(t_.start({dir_.file("GLOK.EXE")}, o));
  ASSERT_TRUE(wait_row(8, "ALT_KEY:    0  nijedna")) << t_.screen_text();
  ASSERT_TRUE(t_.wait_for([](const PtyScreen& t) { return t.kitty_flags() == kKittyFlags; }));
  EXPECT_EQ(t_.kitty_depth(), 1u);

  const struct {
    const char* bytes;
    const char* shown;
  } held[] = {
      {kLeftShiftDown, "3  lijevi Shift"},    {kLeftShiftUp, "0  nijedna"},
      {"\x1b[57447;2u", "4  desni Shift"},    {"\x1b[57447;2:2u", "4  desni Shift"},
      {"\x1b[57447;1:3u", "0  nijedna"},      {"\x1b[57442;5u", "1  Ctrl"},
      {"\x1b[57442;1:3u", "0  nijedna"},      {"\x1b[57449;3u", "2  Alt"},
      {"\x1b[57449;1:3u", "0  nijedna"},
  };
  for (const auto& h : held) {
    t_.type(h.bytes);
    EXPECT_TRUE(wait_row(8, std::string("ALT_KEY:    ") + h.shown)) << h.shown << "\n" << t_.screen_text();
  }

  // Text keys give their text, Shift and the layout's own letters included;
  // a repeat types again, a release nothing.
  t_.type(kLeftShiftDown);
  t_.type("\x1b[97;2;65u\x1b[97;2:2;65u\x1b[97;2:3u\x1b[269;2;268u\x1b[269;2:3u");
  EXPECT_TRUE(wait_row(10, "Tekst:      AA^ ")) << t_.screen_text();
  EXPECT_TRUE(wait_row(8, "ALT_KEY:    3  lijevi Shift")) << t_.screen_text();
  t_.type(kLeftShiftUp);
  t_.type("\x1b[98;;98u\x1b[98;1:3u");
  EXPECT_TRUE(wait_row(10, "Tekst:      AA^b ")) << t_.screen_text();
  EXPECT_TRUE(wait_row(8, "ALT_KEY:    0  nijedna")) << t_.screen_text();

  t_.type(kEscKey);
  ASSERT_TRUE(t_.wait_exit());
  EXPECT_EQ(t_.exit_code(), 0);
  EXPECT_EQ(t_.kitty_depth(), 0u);
  EXPECT_EQ(t_.modes_difference(), "");
  EXPECT_FALSE(t_.altscreen());
}

// From the launcher, in such a terminal: the module pushes its own flags
// and pops them; the launcher's are there again on its menu, and gone when
// it ends.
TEST_F(Modules, InAKittyTerminalTheLauncherAndItsModuleEachPopWhatTheyPush) {
  StartOptions o;
  o.cwd = dir_.path();
  o.kitty_keyboard = true;
  date_ = weekday_date_now();
  ASSERT_TRUE(t_.start({bin_path("kalvir")}, o));
  ASSERT_EQ(wait_for_first_screen(&t_, &date_, [](const std::string& d) { return menu_screen(kScheme, kFirm, d); }),
            "")
      << t_.screen_text();
  ASSERT_TRUE(t_.wait_for([](const PtyScreen& t) { return t.kitty_flags() == kKittyFlags; }));
  EXPECT_EQ(t_.kitty_depth(), 1u);

  t_.type("\x1b[103;;103u\x1b[103;1:3u");  // g
  ASSERT_TRUE(wait_row(8, "ALT_KEY:    0  nijedna")) << t_.screen_text();
  ASSERT_TRUE(t_.wait_for([](const PtyScreen& t) { return t.kitty_flags() == kKittyFlags; }));
  EXPECT_EQ(t_.kitty_depth(), 1u);
  t_.type(kLeftShiftDown);
  EXPECT_TRUE(wait_row(8, "ALT_KEY:    3  lijevi Shift")) << t_.screen_text();
  t_.type(kLeftShiftUp);
  EXPECT_TRUE(wait_row(8, "ALT_KEY:    0  nijedna")) << t_.screen_text();

  t_.type(kEscKey);
  EXPECT_EQ(wait_for_screen(&t_, menu()), "") << t_.screen_text();
  ASSERT_TRUE(t_.wait_for([](const PtyScreen& t) { return t.kitty_flags() == kKittyFlags; }));
  EXPECT_EQ(t_.kitty_depth(), 1u);

  t_.type(kEscKey);
  ScreenModel dialog = menu();
  add_exit_dialog(&dialog, kScheme);
  ASSERT_EQ(wait_for_screen(&t_, dialog), "") << t_.screen_text();
  t_.type(kEnterKey);
  ASSERT_TRUE(t_.wait_exit());
  EXPECT_EQ(t_.exit_code(), 0);
  EXPECT_EQ(t_.kitty_depth(), 0u);
  EXPECT_EQ(t_.modes_difference(), "");
  EXPECT_FALSE(t_.altscreen());
}

}  // namespace
}  // namespace e2e
