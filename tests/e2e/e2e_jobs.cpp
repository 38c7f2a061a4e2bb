// The launcher's children as jobs on the terminal, the way a shell runs
// them: a process group each, the terminal's foreground while it runs, the
// ending and stopping signals for the whole job, in a job-control shell too.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <sstream>

#include "tests/support/launcher_screens.h"

namespace e2e {
namespace {

const char kFirm[] = "KALVIR d.o.o. Zagreb";
const int kScheme = 1;

std::string read_binary(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Fields of /proc/PID/stat after the command's name: state is the first.
std::vector<std::string> stat_fields(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(f, line);
  std::vector<std::string> fields;
  const size_t paren = line.rfind(')');
  if (paren == std::string::npos) return fields;
  std::istringstream in(line.substr(paren + 2));
  for (std::string s; in >> s;) fields.push_back(s);
  return fields;
}

bool gone(pid_t pid) {
  const std::vector<std::string> f = stat_fields(pid);
  return f.empty() || f[0] == "Z";
}

// The foreground process group of the terminal that pid runs on.
pid_t foreground_of(pid_t pid) {
  const std::vector<std::string> f = stat_fields(pid);
  return f.size() > 5 ? pid_t(std::stoi(f[5])) : -1;
}

bool shows(const PtyScreen& t, int row, const std::string& yuscii) {
  return t.row_text(row).find(dos_to_utf8(yuscii)) != std::string::npos;
}

bool shows_menu(const PtyScreen& t) { return t.altscreen() && shows(t, 24, kFirm) && shows(t, 13, "GLAVNA KNJIGA"); }

class Jobs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("PARAM.MEM", param_mem('0' + kScheme, kFirm));
    const std::string glok = read_binary(bin_path("modules/GLOK.EXE"));
    ASSERT_FALSE(glok.empty());
    dir_.write("GLOK.EXE", glok, true);
  }
  // The launcher below a shell that keeps the terminal's group: no job
  // control above it, as from a script or a terminal's own command.
  void start_below_a_script() {
    StartOptions o;
    o.cwd = dir_.path();
    ASSERT_TRUE(t_.start({"/bin/sh", "-c", "'" + bin_path("kalvir") + "'; sleep 30"}, o));
    ASSERT_TRUE(t_.wait_for([](const PtyScreen& s) { return s.altscreen(); })) << t_.screen_text();
    t_.settle();
    const std::vector<int> kids = child_pids(t_.pid());
    ASSERT_EQ(kids.size(), 1u);
    launcher_ = kids[0];
  }
  // A script module that runs cat on the terminal; its pid and cat's.
  void start_cat_module(pid_t* script, pid_t* cat) {
    dir_.write_script("TREBIOS.EXE", "echo $$ > '" + dir_.file("pid") + "'\ncat\n");
    t_.type("u");
    ASSERT_TRUE(t_.wait_for([&](const PtyScreen&) { return !dir_.read("pid").empty(); }));
    *script = pid_t(std::stoi(dir_.read("pid")));
    ASSERT_TRUE(t_.wait_for([&](const PtyScreen&) { return child_pids(*script).size() == 1; }));
    *cat = child_pids(*script)[0];
  }

  TempDir dir_;
  PtyScreen t_;
  pid_t launcher_ = -1;
};

class EndingSignal : public Jobs, public ::testing::WithParamInterface<int> {};

// A module is a job of its own, in the terminal's foreground while it
// runs; ended from outside, the launcher ends the whole job first, and the
// terminal goes back to the group that had it.
TEST_P(EndingSignal, EndsTheWholeJobOfTheModule) {
  start_below_a_script();
  pid_t script = -1, cat = -1;
  start_cat_module(&script, &cat);
  EXPECT_EQ(getpgid(script), script);
  EXPECT_EQ(getpgid(cat), script);
  EXPECT_EQ(foreground_of(cat), script);
  EXPECT_EQ(getpgid(launcher_), t_.pid());

  ASSERT_EQ(kill(launcher_, GetParam()), 0);
  ASSERT_TRUE(t_.wait_for([&](const PtyScreen&) { return gone(launcher_); })) << "the launcher runs on";
  EXPECT_TRUE(t_.wait_for([&](const PtyScreen&) { return gone(cat) && gone(script); })) << "cat is left";
  EXPECT_EQ(foreground_of(t_.pid()), t_.pid());
  t_.settle();
  EXPECT_FALSE(t_.altscreen());
  EXPECT_EQ(t_.modes_difference(), "");
}

INSTANTIATE_TEST_SUITE_P(Launcher, EndingSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& p) { return std::string(p.param == SIGTERM ? "Term" : "HangUp"); });

// Ctrl+C typed while a module runs reaches the module's job alone.
TEST_F(Jobs, InterruptTypedEndsOnlyTheModulesJob) {
  start_below_a_script();
  pid_t script = -1, cat = -1;
  start_cat_module(&script, &cat);
  t_.type("\x03");
  ASSERT_TRUE(t_.wait_for([&](const PtyScreen&) { return gone(cat) && gone(script); }));
  // The menu stood behind cat all along: the terminal back with the
  // launcher's group is the sign that the launcher goes on.
  EXPECT_TRUE(t_.wait_for([&](const PtyScreen&) { return foreground_of(launcher_) == t_.pid(); }));
  t_.settle();
  EXPECT_TRUE(shows_menu(t_)) << t_.screen_text();
  EXPECT_FALSE(gone(launcher_));
}

struct StopCase {
  const char* name;
  bool nested;          // GLOK started by a launcher that a module started
  bool to_foreground;   // the stop sent to the terminal's foreground group, as Ctrl+Z would be
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopInShell : public Jobs, public ::testing::WithParamInterface<StopCase> {};

// In an interactive shell: the launcher's job stopped while GLOK runs shows
// the shell its main screen and prompt; fg brings GLOK's screen back whole.
TEST_P(StopInShell, StoppedJobShowsTheShellAndComesBackWhole) {
  const StopCase& c = GetParam();
  if (c.nested) dir_.write_script("SOLVARK.EXE", "exec '" + bin_path("kalvir") + "'\n");
  StartOptions o;
  o.cwd = dir_.path();
  o.env["PS1"] = "$ ";
  o.env["HISTFILE"] = "/dev/null";
  ASSERT_TRUE(t_.start({"/bin/bash", "--norc", "--noprofile", "-i"}, o));
  ASSERT_TRUE(t_.wait_for([](const PtyScreen& s) { return s.row_text(1).find("$") != std::string::npos; }))
      << t_.screen_text();
  t_.type("'" + bin_path("kalvir") + "'\r");
  ASSERT_TRUE(t_.wait_for(shows_menu))
      << t_.screen_text();
  t_.settle();
  const std::vector<int> kids = child_pids(t_.pid());
  ASSERT_EQ(kids.size(), 1u);
  launcher_ = kids[0];
  if (c.nested) {
    t_.type("\r");
    ASSERT_TRUE(t_.wait_for([&](const PtyScreen&) { return child_pids(launcher_).size() == 1; }));
    t_.settle(300);
  }
  t_.type("g");
  ASSERT_TRUE(t_.wait_for([](const PtyScreen& s) { return shows(s, 1, "GLOK  -  Glavna knjiga"); }))
      << t_.screen_text();
  t_.type("abc");
  ASSERT_TRUE(t_.wait_for([](const PtyScreen& s) { return shows(s, 12, "UPPER:      ABC"); })) << t_.screen_text();
  t_.settle(300);
  const std::string glok_screen = t_.screen_text();

  const pid_t job = getpgid(launcher_);
  ASSERT_EQ(job, launcher_);  // the shell's job
  ASSERT_EQ(kill(-(c.to_foreground ? foreground_of(launcher_) : job), SIGTSTP), 0);
  ASSERT_TRUE(t_.wait_for([](const PtyScreen& s) {
    return !s.altscreen() && s.screen_text().find("Stopped") != std::string::npos;
  })) << t_.screen_text();
  t_.settle();
  EXPECT_EQ(foreground_of(launcher_), t_.pid());
  EXPECT_NE(t_.screen_text().find("$ "), std::string::npos);

  t_.type("fg\r");
  EXPECT_TRUE(t_.wait_for([&](const PtyScreen& s) { return s.altscreen() && s.screen_text() == glok_screen; }))
      << t_.screen_text();
  // GLOK goes on taking keys.
  t_.type("d");
  EXPECT_TRUE(t_.wait_for([](const PtyScreen& s) { return shows(s, 12, "UPPER:      ABCD"); }))
      << t_.screen_text();

  ASSERT_EQ(kill(launcher_, SIGTERM), 0);
  EXPECT_TRUE(t_.wait_for([&](const PtyScreen& s) { return gone(launcher_) && !s.altscreen(); }));
  t_.type("exit\r");
  EXPECT_TRUE(t_.wait_exit());
}

INSTANTIATE_TEST_SUITE_P(Launcher, StopInShell,
                         ::testing::Values(StopCase{"JobStopped", false, false},
                                           StopCase{"ForegroundStopped", false, true},
                                           StopCase{"NestedJobStopped", true, false},
                                           StopCase{"NestedForegroundStopped", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace e2e
