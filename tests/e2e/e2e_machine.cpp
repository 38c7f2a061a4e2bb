// A program started with a value of KALVIR_MACHINE_FD that names no machine
// of a parent: a program of its own, which takes the alternate screen and
// gives the shell's screen back as it found it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "tests/support/launcher_screens.h"

namespace e2e {
namespace {

const char kFirm[] = "Bez roditelja d.o.o.";
const int kScheme = 2;

struct ValueCase {
  const char* name;
  std::string value;
  std::string shell_first;  // run by the shell before the launcher
  const char* why;
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class NoParentsMachine : public ::testing::TestWithParam<ValueCase> {};

TEST_P(NoParentsMachine, LauncherTakesAndGivesBackTheScreenOfItsOwn) {
  TempDir dir;
  dir.write("PARAM.MEM", param_mem('0' + kScheme, kFirm));
  dir.write("NOTES.TXT", "not a machine\n");
  PtyScreen t;
  StartOptions o;
  o.cwd = dir.path();
  o.env["KALVIR_MACHINE_FD"] = GetParam().value;
  ASSERT_TRUE(t.start({"/bin/sh", "-c",
                       GetParam().shell_first + "printf 'shell\\n'; exec '" + bin_path("kalvir") + "'"},
                      o));
  std::string date = weekday_date_now();
  const auto menu = [&](const std::string& d) { return menu_screen(kScheme, kFirm, d); };
  ASSERT_EQ(wait_for_first_screen(&t, &date, menu), "") << t.screen_text();
  EXPECT_TRUE(t.altscreen());
  // One line on the shell's screen, before the launcher took the terminal.
  const std::string line = "kalvir: KALVIR_MACHINE_FD=" + GetParam().value + ": " + GetParam().why;
  const size_t said = t.output().find(line + "; starting a fresh machine");
  const size_t screen = t.output().find("\x1b[?1049h");
  ASSERT_NE(said, std::string::npos) << t.output();
  ASSERT_NE(screen, std::string::npos);
  EXPECT_LT(said, screen);

  ASSERT_EQ(leave_through_exit_dialog(&t, menu(date), kScheme), "");
  EXPECT_FALSE(t.altscreen());
  EXPECT_EQ(t.modes_difference(), "");
  EXPECT_EQ(t.row_text(1, 1, 5), "shell");
  EXPECT_EQ(t.row_text(2, 1, int(line.size())), line);
  EXPECT_EQ(t.row_text(3), std::string(80, ' '));
}

// A memory file of another size, open in the shell that starts the launcher.
std::string short_memory_file() {
  static const int fd = [] {
    const int f = memfd_create("short-machine", 0);
    return f >= 0 && ftruncate(f, 4096) == 0 ? f : -1;
  }();
  return std::to_string(fd);
}

INSTANTIATE_TEST_SUITE_P(Launcher, NoParentsMachine,
                         ::testing::Values(ValueCase{"NotOpen", "99", "", "no open file"},
                                           ValueCase{"NotANumber", "abc", "", "not a file descriptor"},
                                           ValueCase{"RegularFile", "7", "exec 7<NOTES.TXT; ", "a file of another size"},
                                           ValueCase{"MemoryFileOfAnotherSize", short_memory_file(), "",
                                                     "a file of another size"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace e2e
