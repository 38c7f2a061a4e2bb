// The launcher's main loop in a real terminal, with small shell scripts in
// place of the module programs: each records its run in a log file.
#include <gtest/gtest.h>

#include <ostream>

#include <signal.h>
#include <unistd.h>

#include <sstream>

#include "tests/support/launcher_screens.h"

namespace e2e {
namespace {

const char kFirm[] = "KALVIR d.o.o. Zagreb";
const int kScheme = 2;

// One run of a module script: name|arguments|folder|active identifiers.
std::string module_script(const std::string& name, const std::string& then = "") {
  return "printf '%s|%s|%s|%s\\n' " + name +
         " \"$*\" \"$(pwd)\" \"${KALVIR_SWAP_ACTIVE-}\" >> \"$E2E_LOG\"\n" + then;
}

std::vector<std::string> log_lines(const TempDir& dir) {
  std::vector<std::string> lines;
  std::istringstream in(dir.read("log"));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

class LauncherLoop : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write("PARAM.MEM", param_mem('0' + kScheme, kFirm)); }
  void start(std::map<std::string, std::string> env = {}) {
    env["E2E_LOG"] = dir_.file("log");
    date_ = weekday_date_now();
    ASSERT_TRUE(start_launcher(&t_, dir_, 25, 80, env));
    ASSERT_EQ(wait_for_first_screen(&t_, &date_, [](const std::string& d) { return menu_screen(kScheme, kFirm, d); }),
              "")
        << t_.screen_text();
  }
  ScreenModel menu(int current = 1) const { return menu_screen(kScheme, kFirm, date_, current); }
  bool wait_for_runs(size_t n) {
    return t_.wait_for([&](const PtyScreen&) { return log_lines(dir_).size() >= n; });
  }
  // What the terminal showed last of the launcher's own screen.
  PtyScreen::Snapshot launcher_screen() const {
    if (t_.altscreen() || !t_.last_altscreen()) return t_.snapshot();
    return *t_.last_altscreen();
  }
  std::string line(const std::string& name) const { return name + "||" + dir_.path() + "|"; }

  TempDir dir_;
  std::string date_;
  PtyScreen t_;
};

TEST_F(LauncherLoop, HotLetterStartsTheModuleBehindTheLoadingNotice) {
  dir_.write_script("GLOK.EXE", module_script("GLOK", "sleep 0.6"));
  start();
  t_.type("g");
  ASSERT_TRUE(wait_for_runs(1));
  t_.settle(100, 400);
  ScreenModel notice = menu(5);
  add_loading_notice(&notice, kScheme);
  EXPECT_EQ(differences(launcher_screen(), notice), "");
  // The child ends: title screen and menu again, on entry 1.
  EXPECT_EQ(wait_for_screen(&t_, menu()), "") << t_.screen_text();
  EXPECT_EQ(log_lines(dir_), std::vector<std::string>{line("GLOK")});
  EXPECT_TRUE(t_.running());
}

struct FindCase {
  const char* name;
  std::string keys;
  std::string file;  // the module program's file name
  bool on_path;      // in a folder of PATH instead of the current one
  bool runs;
};
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class ModuleLookup : public LauncherLoop, public ::testing::WithParamInterface<FindCase> {};

TEST_P(ModuleLookup, ModuleRunsOnlyWhereItIsLookedFor) {
  const FindCase& c = GetParam();
  std::map<std::string, std::string> env;
  if (!c.file.empty()) {
    if (c.on_path) {
      dir_.make_dir("bin");
      dir_.write_script("bin/" + c.file, module_script("MODULE"));
      env["PATH"] = dir_.file("bin") + ":/usr/bin:/bin";
    } else {
      dir_.write_script(c.file, module_script("MODULE"));
    }
  }
  start(env);
  t_.clear_output();
  t_.type(c.keys);
  if (c.runs) {
    ASSERT_TRUE(wait_for_runs(1));
    EXPECT_EQ(wait_for_screen(&t_, menu()), "") << t_.screen_text();
    EXPECT_EQ(log_lines(dir_), std::vector<std::string>{line("MODULE")});
  } else {
    t_.settle(300);
    EXPECT_EQ(wait_for_screen(&t_, menu()), "") << t_.screen_text();
    EXPECT_TRUE(log_lines(dir_).empty());
    EXPECT_EQ(t_.output().find(dos_to_utf8("U~itavam")), std::string::npos) << "the loading notice was shown";
  }
  EXPECT_TRUE(t_.running());
}

INSTANTIATE_TEST_SUITE_P(Launcher, ModuleLookup,
                         ::testing::Values(FindCase{"LowerCaseHotLetter", "g", "GLOK.EXE", false, true},
                                           FindCase{"UpperCaseHotLetterFileInLowerCase", "G", "glok.exe", false, true},
                                           FindCase{"EnterOnFirstEntry", "\r", "SOLVARK.EXE", false, true},
                                           FindCase{"EditorAlongPath", "e", "PIRNU.EXE", true, true},
                                           FindCase{"ModuleAlongPathIsNotStarted", "v", "HARVO.EXE", true, false},
                                           FindCase{"MissingModule", "t", "", false, false}),
                         [](const auto& p) { return std::string(p.param.name); });

struct FailCase {
  const char* name;
  std::string keys;
  int entry;            // the menu entry the keys choose
  std::string file;     // GLOK.EXE's bytes, "" none
  bool executable;
  std::string message;  // the facility's
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class FacilityFailure : public LauncherLoop, public ::testing::WithParamInterface<FailCase> {};

// The facility's message stands on a row of its own below the loading
// notice, which stays whole with its shadow for as long as the message.
TEST_P(FacilityFailure, MessageComesBelowTheWholeNotice) {
  const FailCase& c = GetParam();
  if (!c.file.empty()) dir_.write("GLOK.EXE", c.file, c.executable);
  start({{"PATH", "/usr/bin:/bin"}});
  t_.type(c.keys);
  const std::string message = c.message + std::string(80 - c.message.size(), ' ');
  ASSERT_TRUE(t_.wait_for([&](const PtyScreen& s) { return s.row_text(25) == message; })) << t_.screen_text();
  ScreenModel notice = menu(c.entry);
  add_loading_notice(&notice, kScheme);
  EXPECT_EQ(differences_in(t_.snapshot(), notice, 20, 19, 55, 24), "") << t_.screen_text();
  EXPECT_EQ(t_.dos_attr_at(25, 1), 0x07);
  EXPECT_EQ(wait_for_screen(&t_, menu()), "") << t_.screen_text();
  EXPECT_TRUE(t_.running());
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, FacilityFailure,
    ::testing::Values(FailCase{"EditorFoundNowhere", "e", 7, "", false, "Bad command or file name"},
                      FailCase{"ProgramFileNotExecutable", "g", 5, "#!/bin/sh\n", false, "Bad command or file name"},
                      FailCase{"ProgramNotForThisHost", "g", 5, "MZ\x90\x00 not for this host\n", true,
                               "Cannot execute program"}),
    [](const auto& p) { return std::string(p.param.name); });

// Module programs of our own that run on the launcher's machine: one moves
// the default drive and sets the keyboard flags, one reads the flags back.
TEST_F(LauncherLoop, DriveIsPutBackAndTogglesAreSetAgainAfterTheEditorOnly) {
  const std::string child = "'" + bin_path("tests/machine_child") + "'";
  const std::string flags = dir_.file("flags");
  dir_.make_dir("DDRIVE");
  dir_.write_script("TREBIOS.EXE", module_script("TREBIOS", "exec " + child + " check drive 3 poke 40 17 90"));
  dir_.write_script("GLOK.EXE", module_script("GLOK", "exec " + child + " check save 40 17 '" + flags + "'"));
  dir_.write_script("PIRNU.EXE", module_script("PIRNU", "exec " + child + " check poke 40 17 91"));
  start({{"KALVIR_DRIVES", "D=" + dir_.file("DDRIVE")}});
  size_t runs = 0;
  for (const char* key : {"u", "g", "e", "g"}) {
    t_.type(key);
    ASSERT_TRUE(wait_for_runs(++runs)) << key;
    ASSERT_EQ(wait_for_screen(&t_, menu()), "") << key << "\n" << t_.screen_text();
  }
  // GLOK was found in C: after TREBIOS had moved to D:, and saw the flags
  // TREBIOS left, then those the launcher set again after the editor.
  EXPECT_EQ(log_lines(dir_), (std::vector<std::string>{line("TREBIOS"), line("GLOK"), line("PIRNU"), line("GLOK")}));
  EXPECT_EQ(dir_.read("flags"), "90\n60\n");
}

// A child that shows the cursor, moves it, switches to monochrome and goes
// into a subfolder: the launcher is back in its mode with its cursor hidden,
// and finds the next program where it found the first.
TEST_F(LauncherLoop, CursorModeAndDirectoryOfTheChildAreUndone) {
  const std::string child = "'" + bin_path("tests/machine_child") + "'";
  dir_.make_dir("SUB");
  dir_.write_script("GLOK.EXE",
                    module_script("GLOK", "exec " + child + " check mode 7 cursor 3 4 shape 6 7 chdir SUB"));
  start();
  for (int run = 1; run <= 2; ++run) {
    t_.type("g");
    ASSERT_TRUE(wait_for_runs(size_t(run)));
    ASSERT_EQ(wait_for_screen(&t_, menu()), "") << run << "\n" << t_.screen_text();
    EXPECT_FALSE(t_.cursor_visible()) << run;
  }
  EXPECT_EQ(log_lines(dir_), (std::vector<std::string>{line("GLOK"), line("GLOK")}));
  EXPECT_TRUE(t_.running());
}

// GLOK carries the identifier "GLOK.EXE" and runs a second launcher through
// the swap facility: that launcher will not start GLOK again.
TEST_F(LauncherLoop, ActiveModuleIsNotStartedAgain) {
  const std::string child = "'" + bin_path("tests/machine_child") + "'";
  dir_.write_script("GLOK.EXE", module_script("GLOK", "exec " + child + " check carry GLOK.EXE run KALVIR.EXE"));
  ASSERT_EQ(symlink(bin_path("kalvir").c_str(), dir_.file("KALVIR.EXE").c_str()), 0);
  start();
  t_.type("g");
  ASSERT_TRUE(wait_for_runs(1));
  ASSERT_TRUE(t_.wait_for([&](const PtyScreen&) { return !child_pids(t_.pid()).empty(); }));
  // The inner launcher starts on the same machine: its console's starting
  // attribute is that of the cell under the cursor, which the outer one left
  // behind its loading notice, on the notice's frame.
  ScreenModel inner = menu();
  inner.fill(1, 25, 80, 25, ' ', scheme(kScheme).title & 0x7F);
  ASSERT_EQ(wait_for_screen(&t_, inner), "") << t_.screen_text();

  t_.clear_output();
  t_.type("g");
  t_.settle(300);
  EXPECT_EQ(wait_for_screen(&t_, inner), "") << t_.screen_text();
  EXPECT_EQ(t_.output().find(dos_to_utf8("U~itavam")), std::string::npos) << "the loading notice was shown";
  EXPECT_EQ(log_lines(dir_), std::vector<std::string>{line("GLOK")});

  // "DA" ends the inner launcher; the outer one shows its menu again.
  t_.press(PtyScreen::Key::Escape);
  ScreenModel inner_dialog = inner;
  add_exit_dialog(&inner_dialog, kScheme);
  ASSERT_EQ(wait_for_screen(&t_, inner_dialog), "") << t_.screen_text();
  t_.press(PtyScreen::Key::Enter);
  ASSERT_TRUE(t_.wait_for([&](const PtyScreen&) { return child_pids(t_.pid()).empty(); }));
  EXPECT_EQ(wait_for_screen(&t_, menu()), "") << t_.screen_text();
  EXPECT_TRUE(t_.running());

  ASSERT_EQ(leave_through_exit_dialog(&t_, menu(), kScheme), "");
  EXPECT_EQ(t_.modes_difference(), "");
  EXPECT_FALSE(t_.altscreen());
}

// SIGTERM for the launcher while a module runs goes to the module first;
// the launcher ends by it once the module has gone, the terminal given back.
TEST_F(LauncherLoop, EndRequestedWhileAModuleRunsEndsTheModuleToo) {
  const std::string child = "'" + bin_path("tests/machine_child") + "'";
  dir_.write_script("GLOK.EXE",
                    module_script("GLOK", "exec " + child + " check pid '" + dir_.file("pid") + "' sleep 30000"));
  start();
  t_.type("g");
  ASSERT_TRUE(t_.wait_for([&](const PtyScreen&) { return !dir_.read("pid").empty(); }));
  const pid_t module = static_cast<pid_t>(std::stoi(dir_.read("pid")));
  t_.send_signal(SIGTERM);
  ASSERT_TRUE(t_.wait_exit());
  EXPECT_EQ(t_.exit_code(), -SIGTERM);
  EXPECT_EQ(kill(module, 0), -1) << "the module runs on";
  EXPECT_EQ(t_.modes_difference(), "");
  EXPECT_FALSE(t_.altscreen());
}

struct AnswerCase {
  const char* name;
  std::vector<PtyScreen::Key> keys;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ExitDialogAnswer : public LauncherLoop, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ExitDialogAnswer, MenuComesBackOnTheFirstEntry) {
  start();
  t_.press(PtyScreen::Key::Down);
  t_.press(PtyScreen::Key::Down);
  ASSERT_EQ(wait_for_screen(&t_, menu(3)), "") << t_.screen_text();
  t_.press(PtyScreen::Key::Escape);
  ScreenModel dialog = menu(3);
  add_exit_dialog(&dialog, kScheme);
  ASSERT_EQ(wait_for_screen(&t_, dialog), "") << t_.screen_text();
  for (PtyScreen::Key k : GetParam().keys) {
    t_.press(k);
    t_.settle(100);
  }
  EXPECT_EQ(wait_for_screen(&t_, menu(1)), "") << t_.screen_text();
  EXPECT_TRUE(t_.running());
  EXPECT_TRUE(log_lines(dir_).empty());
}

INSTANTIATE_TEST_SUITE_P(Launcher, ExitDialogAnswer,
                         ::testing::Values(AnswerCase{"Escape", {PtyScreen::Key::Escape}},
                                           AnswerCase{"No", {PtyScreen::Key::Down, PtyScreen::Key::Enter}}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace e2e
