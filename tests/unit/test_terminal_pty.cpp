// The terminal front end on a pseudo-terminal: modes, output, input, and the
// terminal given back on exit and on signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/pc/bios.h"
#include "platform/pc/boot.h"
#include "platform/pc/machine.h"
#include "platform/pc/machine_state.h"
#include "platform/pc/restart.h"
#include "platform/terminal/terminal.h"

namespace {

// A forked process that holds a terminal front end on term_fd and runs
// body; body writes a byte to note_fd when it is ready (notify).
pid_t fork_front_end(int term_fd, int* note_fd, void (*body)(int term_fd, int note_fd)) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    setpgid(0, 0);  // a group of its own, which a stop signal really stops
    body(term_fd, fds[1]);
    _exit(0);
  }
  close(fds[1]);
  *note_fd = fds[0];
  return pid;
}

void notify(int fd) {
  char c = 'r';
  if (write(fd, &c, 1) != 1) _exit(4);
}

// Waits (up to 5 s) until pid has stopped.
bool wait_stopped(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WUNTRACED | WNOHANG);
    if (r == pid) return WIFSTOPPED(status);
    if (r < 0) return false;
    usleep(10000);
  }
  return false;
}

// Waits (up to 5 s) for a byte from notify().
bool wait_note(int fd) {
  pollfd pfd{fd, POLLIN, 0};
  char c = 0;
  return poll(&pfd, 1, 5000) == 1 && read(fd, &c, 1) == 1;
}

// Drops the bytes that notify() wrote so far.
void drop_notes(int fd) {
  pollfd pfd{fd, POLLIN, 0};
  char buf[256];
  while (poll(&pfd, 1, 0) == 1 && read(fd, buf, sizeof buf) > 0) {
  }
}

void boot_on(int term_fd) {
  auto fe = pc::make_terminal_front_end(term_fd, term_fd);
  if (!fe) _exit(3);
  pc::BootOptions opts;
  opts.share_with_children = false;
  pc::boot(std::move(fe), pc::make_real_time_base(), opts);
}

class TerminalPty : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COLORTERM");
    winsize ws{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(tcgetattr(slave, &found), 0);
  }
  void TearDown() override {
    if (pc::booted()) pc::shutdown_machine();
    close(master);
    close(slave);
  }

  // What the program wrote, until marker shows up (or 2 s pass).
  std::string read_until(const std::string& marker) {
    std::string got;
    for (int i = 0; i < 200 && got.find(marker) == std::string::npos; ++i) {
      pollfd pfd{master, POLLIN, 0};
      if (poll(&pfd, 1, 10) <= 0) continue;
      char buf[8192];
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) got.append(buf, size_t(n));
    }
    return got;
  }
  void type(const std::string& s) { ASSERT_EQ(write(master, s.data(), s.size()), ssize_t(s.size())); }

  // A front end on the pty of a terminal that answers without kitty's
  // protocol, and the machine booted on it.
  bool boot_here() {
    auto fe = pc::make_terminal_front_end(slave, slave);
    if (!fe) return false;
    type("\x1b[?62c");
    boot(std::move(fe));
    return true;
  }
  void boot(std::unique_ptr<pc::FrontEnd> fe) {
    pc::BootOptions opts;
    opts.share_with_children = false;
    pc::boot(std::move(fe), pc::make_real_time_base(), opts);
  }
  // Waits (up to 2 s) until count keys are in the buffer.
  void wait_keys(int count) {
    const int64_t until = pc::time_base().mono_us() + 2000000;
    while (pc::kbd_count() < count && pc::time_base().mono_us() < until)
      pc::front_end().wait_input(until, pc::WaitKind::Key);
  }

  // What the program wrote until it has been quiet for 100 ms.
  std::string drain() {
    std::string got;
    for (;;) {
      pollfd pfd{master, POLLIN, 0};
      if (poll(&pfd, 1, 100) <= 0) return got;
      char buf[8192];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return got;
      got.append(buf, size_t(n));
    }
  }

  bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
  }

  int master = -1, slave = -1;
  termios found{};
};

TEST_F(TerminalPty, NeedsATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(pc::make_terminal_front_end(fds[0], fds[1]), nullptr);
  EXPECT_EQ(pc::make_terminal_front_end(slave, fds[1]), nullptr);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(TerminalPty, RawModeScreenKeysAndGivingBack) {
  auto fe = pc::make_terminal_front_end(slave, slave);
  ASSERT_NE(fe, nullptr);
  termios now;
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_EQ(now.c_lflag & (ICANON | ISIG | ECHO | IEXTEN), 0u);
  EXPECT_EQ(now.c_iflag & (IXON | ICRNL), 0u);
  std::string start = read_until("\x1b[?1h\x1b=");
  EXPECT_NE(start.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(start.find("\x1b[?u"), std::string::npos);
  EXPECT_NE(start.find("\x1b[?1h\x1b="), std::string::npos);  // terminfo's smkx
  // modifyOtherKeys waits for the answer: kitty would log it as an error.
  EXPECT_EQ(start.find("\x1b[>4;1m"), std::string::npos);
  // The terminal speaks kitty's protocol.
  type("\x1b[?0u\x1b[?62;22c");

  boot(std::move(fe));
  pc::poke(pc::kColourVideoSeg, 0, 0x5E);  // Č, yellow on blue
  pc::poke(pc::kColourVideoSeg, 1, 0x1E);
  pc::front_end().present();
  std::string screen = read_until("\x1b[?25h");
  EXPECT_NE(screen.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(screen.find("38;5;227;48;5;19mČ"), std::string::npos);

  type("\x1b[1;5D");
  wait_keys(1);
  EXPECT_EQ(pc::peek(pc::kBiosDataSeg, pc::kBdaKbdFlags0) & 0x0F, pc::kFlagCtrl);
  uint16_t key = 0;
  ASSERT_TRUE(pc::kbd_pop(&key));
  EXPECT_EQ(key, 0x7300);
  // The held Ctrl bit goes when the program waits with an empty buffer.
  pc::front_end().wait_input(pc::time_base().mono_us() + 1000, pc::WaitKind::Key);
  EXPECT_EQ(pc::peek(pc::kBiosDataSeg, pc::kBdaKbdFlags0) & 0x0F, 0);
  const std::string replied = read_until("\x1b[>1u");
  EXPECT_NE(replied.find("\x1b[>1u"), std::string::npos);
  EXPECT_EQ(replied.find("\x1b[>4;1m"), std::string::npos);

  type("\x03\x1b[99;5u");  // Ctrl+C is a key, in both forms
  wait_keys(2);
  ASSERT_TRUE(pc::kbd_pop(&key));
  EXPECT_EQ(key, 0x2E03);
  ASSERT_TRUE(pc::kbd_pop(&key));
  EXPECT_EQ(key, 0x2E03);

  pc::front_end().shutdown();
  std::string end = read_until("\x1b[?1049l");
  EXPECT_NE(end.find("\x1b[<u"), std::string::npos);
  EXPECT_EQ(end.find("\x1b[>4m"), std::string::npos);  // never asked for
  EXPECT_NE(end.find("\x1b[?1l\x1b>"), std::string::npos);
  EXPECT_EQ(end.find("\x1b[?1036"), std::string::npos);  // DECRQM had no answer
  EXPECT_NE(end.find("\x1b[?1049l"), std::string::npos);
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_TRUE(same_modes(now, found));
}

TEST_F(TerminalPty, ChildGetsNormalModesAndTheScreenIsRepaintedAfter) {
  auto fe = pc::make_terminal_front_end(slave, slave);
  ASSERT_NE(fe, nullptr);
  type("\x1b[?62c");  // no kitty
  boot(std::move(fe));
  pc::front_end().present();
  read_until("\x1b[?25h");
  pc::front_end().release_for_child();
  std::string out = read_until("\x1b[0 q");
  EXPECT_EQ(out.find("\x1b[?1049l"), std::string::npos);  // still on the alternate screen
  termios now;
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_TRUE(same_modes(now, found));

  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);  // cursor shown
  EXPECT_NE(out.find("\x1b[0 q"), std::string::npos);   // in the terminal's own shape

  pc::front_end().reclaim_after_child();
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_EQ(now.c_lflag & (ICANON | ISIG | ECHO), 0u);
  pc::front_end().present();
  out = read_until("\x1b[?25h");
  EXPECT_NE(out.find("\x1b[>4;1m"), std::string::npos);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("\x1b[3 q"), std::string::npos);
  // Back on the alternate screen (the child may have left it) without
  // saving the cursor again: the saved one is the main screen's.
  EXPECT_NE(out.find("\x1b[?1047h"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos);
  pc::front_end().shutdown();
  EXPECT_NE(read_until("\x1b[?1049l").find("\x1b[?1049l"), std::string::npos);
}

// Keys that come together beyond what the BIOS buffer holds are kept and
// go in as the program takes keys: none is lost, none changes place.
TEST_F(TerminalPty, KeysBeyondTheBufferWaitTheirTurn) {
  ASSERT_TRUE(boot_here());
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123456789";
  type(typed);
  wait_keys(pc::kKbdCapacity);
  EXPECT_EQ(pc::kbd_count(), pc::kKbdCapacity);
  std::string got;
  uint16_t key = 0;
  while (got.size() < typed.size()) {
    pc::front_end().poll_input();
    wait_keys(1);
    if (!pc::kbd_pop(&key)) break;
    got.push_back(char(key & 0xFF));
  }
  EXPECT_EQ(got, typed);
  EXPECT_EQ(pc::kbd_count(), 0);
  pc::front_end().shutdown();
}

// Keys beyond the buffer when a child starts are kept in the machine for
// the next program that reads: the child, or this one again after it.
TEST_F(TerminalPty, KeysBeyondTheBufferPassToTheChildAndBack) {
  ASSERT_TRUE(boot_here());
  type("abcdefghijklmnopqrst");
  wait_keys(pc::kKbdCapacity);
  for (int i = 0; i < 10; ++i) pc::front_end().poll_input();  // all read from the terminal
  pc::front_end().release_for_child();
  ASSERT_EQ(pc::state()->typeahead_count, 5);
  EXPECT_EQ(pc::state()->typeahead[0].word & 0xFF, 'p');
  uint16_t key = 0;
  for (int i = 0; i < pc::kKbdCapacity; ++i) ASSERT_TRUE(pc::kbd_pop(&key));  // the child reads these
  EXPECT_EQ(key & 0xFF, 'o');
  pc::front_end().reclaim_after_child();
  pc::front_end().poll_input();
  std::string got;
  while (pc::kbd_pop(&key)) got.push_back(char(key & 0xFF));
  EXPECT_EQ(got, "pqrst");
  // Keys left unread when a program ends go on to the next one.
  type("uvwxyzABCDEFGHIJKL");
  wait_keys(pc::kKbdCapacity);
  for (int i = 0; i < 10; ++i) pc::front_end().poll_input();
  pc::front_end().shutdown();
  ASSERT_EQ(pc::state()->typeahead_count, 3);
  EXPECT_EQ(pc::state()->typeahead[2].word & 0xFF, 'L');
}

// An Esc typed just before a child starts is a key for the child, not the
// start of a sequence that never ends.
TEST_F(TerminalPty, EscTypedAheadOfAChildReachesTheBuffer) {
  ASSERT_TRUE(boot_here());
  pc::front_end().present();
  read_until("\x1b[?25h");
  type("g\x1b");
  wait_keys(1);
  pc::front_end().poll_input();
  pc::front_end().release_for_child();
  uint16_t key = 0;
  ASSERT_TRUE(pc::kbd_pop(&key));
  EXPECT_EQ(key, 0x2267);
  ASSERT_TRUE(pc::kbd_pop(&key));
  EXPECT_EQ(key, 0x011B);
  pc::front_end().reclaim_after_child();
  pc::front_end().shutdown();
}

// The child's own output starts where the program's cursor stands.
TEST_F(TerminalPty, ChildStartsAtTheProgramsCursor) {
  ASSERT_TRUE(boot_here());
  bios_set_cursor_pos(0, 20, 52);
  bios_set_cursor_type(0x20, 0x00);  // hidden
  pc::front_end().present();
  read_until("\x1b[?25l");
  drain();
  pc::front_end().release_for_child();
  EXPECT_NE(drain().find("\x1b[21;53H"), std::string::npos);
  pc::front_end().reclaim_after_child();
  pc::front_end().shutdown();
}

// A program that the swap facility started is on its parent's alternate
// screen: it neither enters nor leaves it.
TEST_F(TerminalPty, ChildProgramStaysOnItsParentsScreen) {
  setenv(pc::kMachineEnv, "99", 1);
  auto fe = pc::make_terminal_front_end(slave, slave);
  unsetenv(pc::kMachineEnv);
  ASSERT_NE(fe, nullptr);
  std::string out = read_until("\x1b[?1h\x1b=");
  type("\x1b[?62c");
  boot(std::move(fe));
  pc::front_end().present();
  out += read_until("\x1b[?25h");
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  pc::front_end().shutdown();
  out += read_until("\x1b[>4m");
  EXPECT_NE(out.find("\x1b[>4;1m"), std::string::npos);  // once the terminal answered
  EXPECT_NE(out.find("\x1b[>4m"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[?1049"), std::string::npos);
  termios now;
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_TRUE(same_modes(now, found));
}

// The terminal never answers the start-up query: the program still ends,
// and gives everything back.
TEST_F(TerminalPty, SilentTerminalStillGetsEverythingBack) {
  auto fe = pc::make_terminal_front_end(slave, slave);
  ASSERT_NE(fe, nullptr);
  boot(std::move(fe));
  pc::front_end().present();
  read_until("\x1b[?25h");
  pc::front_end().shutdown();
  std::string end = read_until("\x1b[?1049l");
  EXPECT_NE(end.find("\x1b[?1l\x1b>"), std::string::npos);
  // Neither keyboard protocol nor metaSendsEscape was asked for without an
  // answer.
  EXPECT_EQ(end.find("\x1b[?1036"), std::string::npos);
  EXPECT_EQ(end.find("\x1b[<u"), std::string::npos);
  EXPECT_EQ(end.find("\x1b[>4"), std::string::npos);
  termios now;
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_TRUE(same_modes(now, found));
}

// Output that cannot get out (a blocked non-blocking terminal) is painted
// again in full once the terminal takes bytes again.
TEST_F(TerminalPty, LostOutputIsPaintedAgain) {
  ASSERT_TRUE(boot_here());
  pc::front_end().present();
  read_until("\x1b[?25h");
  const int flags = fcntl(slave, F_GETFL);
  ASSERT_EQ(fcntl(slave, F_SETFL, flags | O_NONBLOCK), 0);
  // Fill the pty until it takes nothing more, also after the kernel has
  // moved what it could to the reading side.
  const std::string fill(4096, 'f');
  for (int round = 0; round < 50; ++round) {
    size_t wrote = 0;
    for (size_t chunk : {size_t(4096), size_t(1)})
      for (ssize_t n; (n = write(slave, fill.data(), chunk)) > 0;) wrote += size_t(n);
    if (round > 0 && wrote == 0) break;
    usleep(20000);
  }
  pc::poke(pc::kColourVideoSeg, 0, 'Q');
  pc::front_end().present();  // gives up after a second
  drain();
  ASSERT_EQ(fcntl(slave, F_SETFL, flags), 0);
  pc::front_end().present();
  std::string out = read_until("\x1b[?25h");
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("Q"), std::string::npos);
  pc::front_end().shutdown();
}

// A program that only asks whether a key waits, and never waits, is shown
// all the same.
TEST_F(TerminalPty, ProgramThatPollsForKeysIsShown) {
  ASSERT_TRUE(boot_here());
  pc::front_end().present();
  read_until("\x1b[?25h");
  drain();
  pc::poke(pc::kColourVideoSeg, 0, 'P');
  const int64_t until = pc::time_base().mono_us() + 200000;
  uint16_t word = 0;
  while (pc::time_base().mono_us() < until) {
    EXPECT_EQ(bios_key_ready(&word), 0);
    usleep(1000);
  }
  EXPECT_NE(drain().find('P'), std::string::npos);
  pc::front_end().shutdown();
}

void present_and_wait(int term_fd, int note_fd) {
  boot_on(term_fd);
  pc::poke(pc::kColourVideoSeg, 0, 'W');
  pc::front_end().present();
  notify(note_fd);
  for (;;) pc::front_end().wait_input(-1, pc::WaitKind::Key);
}

// SIGTSTP from outside: the terminal is given back while the program is
// stopped, and taken and repainted when it goes on.
TEST_F(TerminalPty, StopGivesTheTerminalBackAndContinueRepaints) {
  int note = -1;
  pid_t pid = fork_front_end(slave, &note, present_and_wait);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_note(note));
  read_until("\x1b[?25h");
  kill(pid, SIGTSTP);
  int status = 0;
  ASSERT_TRUE(wait_stopped(pid));
  std::string out = read_until("\x1b[?1049l");
  EXPECT_NE(out.find("\x1b[?1l\x1b>"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0 q"), std::string::npos);
  termios now;
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_TRUE(same_modes(now, found));

  kill(pid, SIGCONT);
  out = read_until("\x1b[?25h");
  EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?1h\x1b="), std::string::npos);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("\x1b[3 q"), std::string::npos);  // the cursor's shape again
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_EQ(now.c_lflag & (ICANON | ISIG | ECHO), 0u);
  kill(pid, SIGTERM);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  close(note);
}

// Hands the terminal to a (pretend) child, then notifies every 20 ms: a
// note that comes after a continue was written after the handlers ran.
void release_and_tick(int term_fd, int note_fd, bool child_of_ours) {
  boot_on(term_fd);
  pc::front_end().present();
  pc::front_end().release_for_child();
  if (child_of_ours) pc::state()->terminal_owner = getpid() + 1;  // its front end has taken it
  for (;;) {
    notify(note_fd);
    usleep(20000);
  }
}

// Stopped and continued while a child program has the terminal: the
// terminal stays the child's, in its modes. A child of ours gives its
// screen back itself; for any other child this program leaves the
// alternate screen while stopped and goes back to it on continue.
TEST_F(TerminalPty, StopWhileAChildRunsLeavesTheTerminalToTheChild) {
  for (bool child_of_ours : {true, false}) {
    SCOPED_TRACE(child_of_ours ? "child of ours" : "other child");
    int note = -1;
    pid_t pid = fork_front_end(slave, &note,
                               child_of_ours ? +[](int t, int n) { release_and_tick(t, n, true); }
                                             : +[](int t, int n) { release_and_tick(t, n, false); });
    ASSERT_GT(pid, 0);
    type("\x1b[?62c");
    ASSERT_TRUE(wait_note(note));
    read_until("\x1b[>4m");
    drain();
    kill(pid, SIGTSTP);
    int status = 0;
    ASSERT_TRUE(wait_stopped(pid));
    const std::string stopped = drain();
    drop_notes(note);
    kill(pid, SIGCONT);
    ASSERT_TRUE(wait_note(note));  // went on, after its handlers ran
    const std::string out = drain();
    if (child_of_ours) {
      EXPECT_EQ((stopped + out).find("\x1b[?104"), std::string::npos);
    } else {
      EXPECT_NE(stopped.find("\x1b[?1049l"), std::string::npos);
      EXPECT_NE(out.find("\x1b[?1047h"), std::string::npos);
    }
    EXPECT_EQ(out.find("\x1b[>4;1m"), std::string::npos);
    termios now;
    ASSERT_EQ(tcgetattr(slave, &now), 0);
    EXPECT_TRUE(same_modes(now, found));
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(note);
  }
}

TEST_F(TerminalPty, SmallWindowShowsANoticeUntilItGrows) {
  winsize small{20, 60, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &small), 0);
  ASSERT_TRUE(boot_here());
  pc::poke(pc::kColourVideoSeg, 0, 0xC9);  // ╔
  pc::front_end().present();
  std::string out = read_until(pc::kTooSmallNotice);
  EXPECT_NE(out.find(pc::kTooSmallNotice), std::string::npos);
  EXPECT_EQ(out.find("╔"), std::string::npos);

  winsize big{25, 80, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &big), 0);
  raise(SIGWINCH);
  pc::front_end().present();
  out = read_until("\x1b[?25h");
  EXPECT_NE(out.find("╔"), std::string::npos);
  pc::front_end().shutdown();
}

// In a window narrower than the notice it is wrapped between words.
TEST_F(TerminalPty, NarrowWindowGetsTheNoticeWrapped) {
  winsize narrow{8, 30, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &narrow), 0);
  ASSERT_TRUE(boot_here());
  pc::front_end().present();
  const std::string out = read_until("znakova");
  EXPECT_NE(out.find("\x1b[1;1HKALVIR treba prozor od\x1b[2;1Hnajmanje 80 x 25 znakova"), std::string::npos) << out;
  pc::front_end().shutdown();
}

// A program killed by a signal gives the terminal back first, and dies of it.
TEST_F(TerminalPty, SignalsRestoreTheTerminalAndKeepTheExitStatus) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGILL}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      auto fe = pc::make_terminal_front_end(slave, slave);
      if (!fe) _exit(3);
      char c = 'r';
      if (write(ready[1], &c, 1) != 1) _exit(4);
      for (;;) pause();
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    read_until("\x1b[c");
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_NE(read_until("\x1b[?1049l").find("\x1b[?1049l"), std::string::npos) << sig;
    termios now;
    ASSERT_EQ(tcgetattr(slave, &now), 0);
    EXPECT_TRUE(same_modes(now, found)) << sig;
  }
}

// The ways out that are not signals: the program's exit, a plain exit()
// that skips the front end, and the immediate end of a restart.
TEST_F(TerminalPty, EveryWayOutGivesTheTerminalBack) {
  const struct {
    const char* name;
    void (*end)();
  } cases[] = {
      {"exit_program", [] { pc::exit_program(0); }},
      {"exit", [] { std::exit(0); }},
      {"end_program_now", [] { pc::end_program_now(0); }},
  };
  for (auto& c : cases) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      boot_on(slave);
      pc::front_end().present();
      c.end();
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    const std::string out = read_until("\x1b[?1049l");
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << c.name;
    EXPECT_NE(out.find("\x1b[?1l\x1b>"), std::string::npos) << c.name;
    EXPECT_NE(out.find("\x1b[0 q"), std::string::npos) << c.name;
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << c.name;
    termios now;
    ASSERT_EQ(tcgetattr(slave, &now), 0);
    EXPECT_TRUE(same_modes(now, found)) << c.name;
  }
}

// Many resizes at once while the program waits: one repaint.
TEST_F(TerminalPty, ResizeStormRepaintsOnce) {
  ASSERT_TRUE(boot_here());
  pc::front_end().present();
  read_until("\x1b[?25h");
  for (int i = 0; i < 5000; ++i) raise(SIGWINCH);
  pc::front_end().wait_input(pc::time_base().mono_us() + 20000, pc::WaitKind::Delay);
  pc::front_end().present();
  const std::string out = drain();
  size_t repaints = 0;
  for (size_t at = out.find("\x1b[2J"); at != std::string::npos; at = out.find("\x1b[2J", at + 1)) ++repaints;
  EXPECT_EQ(repaints, 1u);
  pc::front_end().shutdown();
}

}  // namespace
