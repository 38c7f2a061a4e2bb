// The sequences the terminal front end writes at start and on the ways out,
// for the terminfo entries of real terminals: every mode asked for at start
// is given back at exit, after a crash and around a stop.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pc/bios.h"
#include "platform/pc/boot.h"
#include "platform/pc/machine.h"
#include "platform/terminal/terminal.h"
#include "tests/unit/pty_pair.h"

namespace {

// The questions, in the order they go out.
constexpr char kQuestions[] = "\x1b[?1036$p\x1b[?u\x1b[>0q\x1b[>c\x1b[c";

struct Terminal {
  const char* term;
  const char* answers;  // what the terminal says to the questions
  std::string smcup, rmcup, cnorm;
  bool meta;  // DECRQM reports metaSendsEscape reset: it is set while the program runs
};

const Terminal kTerminals[] = {
    {"xterm-256color", "\x1b[?1036;2$y\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
     "\x1b[?1049h\x1b[22;0;0t", "\x1b[?1049l\x1b[23;0;0t", "\x1b[?12l\x1b[?25h", true},
    // st answers neither DECRQM nor XTVERSION nor DA2.
    {"st-256color", "\x1b[?6c", "\x1b[?1049h", "\x1b[?1049l", "\x1b[?25h", false},
    // xterm with metaSendsEscape set in its resources: left as it is.
    {"xterm-256color", "\x1b[?1036;1$y\x1b[?64;1;2c", "\x1b[?1049h\x1b[22;0;0t", "\x1b[?1049l\x1b[23;0;0t",
     "\x1b[?12l\x1b[?25h", false},
};

// What the front end writes when it takes the terminal (before the answers:
// the screen and the keypad), what it asks for once the terminal has
// answered, and what it writes when it gives the terminal back (protocols
// off, pen and cursor as found, the main screen).
std::string take(const Terminal& t) { return t.smcup + "\x1b[?1h\x1b="; }
std::string answered(const Terminal& t) {
  return std::string(t.meta ? "\x1b[?1036h" : "") + "\x1b[>4;1m\x1b[0m";
}
std::string take_again(const Terminal& t) {
  return take(t) + (t.meta ? "\x1b[?1036h" : "") + "\x1b[>4;1m\x1b[0m";
}
std::string give_back(const Terminal& t) {
  return std::string("\x1b[>4m") + (t.meta ? "\x1b[?1036l" : "") + "\x1b[?1l\x1b>" + "\x1b[0m" + t.cnorm +
         "\x1b[0 q" + t.rmcup;
}

using pty_test::show;

enum class WayOut { Exit, Crash, Stop };

class TerminalSequences : public ::testing::TestWithParam<std::tuple<int, WayOut>>, protected pty_test::PtyPair {
 protected:
  TerminalSequences() : PtyPair(5000) {}
  void SetUp() override { ASSERT_TRUE(open_pty()); }
  void TearDown() override { close_pty(); }
};

// The same pty, the front end in this process.
class TerminalColoursByAnswer : public TerminalSequences {
 protected:
  // The front end on the pty for TERM=term, the machine booted on it, and a
  // screen of one attribute shown.
  bool boot_showing(const char* term, uint8_t attribute) {
    setenv("TERM", term, 1);
    unsetenv("COLORTERM");
    auto fe = pc::make_terminal_front_end(slave, slave);
    if (!fe) return false;
    pc::BootOptions opts;
    opts.share_with_children = false;
    pc::boot(std::move(fe), pc::make_real_time_base(), opts);
    for (uint16_t i = 0; i < 80 * 25; ++i) pc::poke(pc::kColourVideoSeg, uint16_t(i * 2 + 1), attribute);
    pc::front_end().present();
    return true;
  }
  void TearDown() override {
    if (pc::booted()) pc::shutdown_machine();
    TerminalSequences::TearDown();
  }
};

// A program on the pty that shows its screen and waits for keys; 'q' ends
// it through exit_program().
pid_t start_program(int slave, const char* term) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);  // a group of its own, which a stop signal really stops
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  setenv("TERM", term, 1);
  unsetenv("COLORTERM");
  auto fe = pc::make_terminal_front_end(slave, slave);
  if (!fe) _exit(3);
  pc::BootOptions opts;
  opts.share_with_children = false;
  pc::boot(std::move(fe), pc::make_real_time_base(), opts);
  pc::front_end().present();
  for (;;) {
    uint16_t key = 0;
    pc::front_end().wait_input(-1, pc::WaitKind::Key);
    while (pc::kbd_pop(&key)) {
      if ((key & 0xFF) == 'q') pc::exit_program(0);
    }
  }
}

TEST_P(TerminalSequences, ModesAskedForAtStartAreGivenBack) {
  const Terminal& t = kTerminals[std::get<0>(GetParam())];
  const WayOut way = std::get<1>(GetParam());
  const std::string what = std::string(t.term) + " " + t.answers;
  const pid_t pid = start_program(slave, t.term);
  ASSERT_GT(pid, 0);

  // The questions, then the terminal taken: no keyboard protocol before the
  // answers.
  std::string out = read_until("\x1b[?25h");  // up to the first frame
  EXPECT_EQ(out.substr(0, sizeof kQuestions - 1 + take(t).size()), kQuestions + take(t)) << what << ": " << show(out);
  EXPECT_EQ(out.find("\x1b[>4"), std::string::npos) << what << ": " << show(out);
  EXPECT_EQ(out.find("\x1b[?1036h"), std::string::npos) << what << ": " << show(out);
  type(t.answers);
  out = read_until(answered(t));
  EXPECT_EQ(out, answered(t)) << what << ": " << show(out);  // modifyOtherKeys: not kitty

  int status = 0;
  if (way == WayOut::Stop) {
    kill(pid, SIGTSTP);
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    out = read_until(t.rmcup);
    const size_t at = out.find("\x1b[>4m");
    ASSERT_NE(at, std::string::npos) << what << ": " << show(out);
    EXPECT_EQ(out.substr(at), give_back(t)) << what << " stopped: " << show(out);
    EXPECT_TRUE(modes_as_found()) << what;
    kill(pid, SIGCONT);
    out = read_until(take_again(t));
    EXPECT_EQ(out.substr(0, take_again(t).size()), take_again(t)) << what << " continued: " << show(out);
  }
  if (way == WayOut::Crash) {
    kill(pid, SIGABRT);  // a crash (the sanitizers keep SIGSEGV for themselves)
  } else {
    type("q");
  }
  out = read_until(t.rmcup);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  if (way == WayOut::Crash) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << what;
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
  }
  const size_t at = out.rfind("\x1b[>4m");
  ASSERT_NE(at, std::string::npos) << what << ": " << show(out);
  EXPECT_EQ(out.substr(at), give_back(t)) << what << ": " << show(out);
  EXPECT_TRUE(modes_as_found()) << what;
}

// A terminfo entry of 8 colours on a terminal that can do more and says so
// (xterm answers XTVERSION): the screen is painted again in the VGA colours.
// The Linux console's 8 colours are the VGA ones: it is asked nothing.
TEST_F(TerminalColoursByAnswer, BrownIsBrownWhereTheTerminalHasIt) {
  const struct {
    const char* term;
    const char* answers;
    const char* first;  // brown on brown as the first frame paints it
    const char* then;   // and after the answers ("" : no second frame)
  } cases[] = {
      {"xterm", "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?64;1;2c", "33;43m", "38;2;170;85;0;48;2;170;85;0m"},
      {"mlterm", "\x1b[>24;279;0c\x1b[?63;1;2c", ";33;43m", "38;2;170;85;0;48;2;170;85;0m"},
      {"xterm", "\x1b[>41;300;0c\x1b[?64;1;2c", "33;43m", ""},  // no XTVERSION: as terminfo says
      {"linux", "", "33;43m", ""},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(boot_showing(c.term, 0x66)) << c.term;
    std::string out = read_until("\x1b[?25h");
    EXPECT_NE(out.find(c.first), std::string::npos) << c.term << ": " << show(out.substr(0, 200));
    if (std::string(c.term) == "linux") {
      EXPECT_EQ(out.find("\x1b[c"), std::string::npos);  // asked nothing
    }
    type(c.answers);
    pc::front_end().wait_input(pc::time_base().mono_us() + 100000, pc::WaitKind::Delay);
    pc::front_end().present();
    out = *c.then ? read_until(c.then) : drain();
    if (*c.then) {
      EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << c.term;
      EXPECT_NE(out.find(c.then), std::string::npos) << c.term << ": " << show(out.substr(0, 200));
    } else {
      EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << c.term << ": " << show(out.substr(0, 200));
    }
    pc::shutdown_machine();
    drain();
  }
}

// modifyOtherKeys goes out with an SGR 0 once the terminal has answered,
// after frames were painted: the next cell sets its colours again.
TEST_F(TerminalColoursByAnswer, PenIsSetAgainAfterTheLateKeyboardRequest) {
  ASSERT_TRUE(boot_showing("xterm-256color", 0x1E));
  read_until("\x1b[?25h");
  type("\x1b[?64;1;2c");
  pc::front_end().wait_input(pc::time_base().mono_us() + 100000, pc::WaitKind::Delay);
  EXPECT_NE(drain().find("\x1b[>4;1m\x1b[0m"), std::string::npos);
  pc::poke(pc::kColourVideoSeg, 0, 'X');  // same colours as the cells around it
  pc::front_end().present();
  const std::string out = drain();
  const size_t x = out.find('X');
  ASSERT_NE(x, std::string::npos) << show(out);
  EXPECT_NE(out.substr(0, x).find("38;5;227;48;5;19m"), std::string::npos) << show(out);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalSequences,
                         ::testing::Combine(::testing::Range(0, int(std::size(kTerminals))),
                                            ::testing::Values(WayOut::Exit, WayOut::Crash, WayOut::Stop)));

}  // namespace
