// The terminal front end on a pseudo-terminal: modes, output, input, and the
// terminal given back on exit and on signals.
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

#include "platform/machine.h"
#include "platform/terminal.h"

namespace {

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
  std::string start = read_until("\x1b[c");
  EXPECT_NE(start.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(start.find("\x1b[>4;1m"), std::string::npos);
  EXPECT_NE(start.find("\x1b[?u"), std::string::npos);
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
  EXPECT_NE(read_until("\x1b[>1u").find("\x1b[>1u"), std::string::npos);

  type("\x03\x1b[99;5u");  // Ctrl+C is a key, in both forms
  wait_keys(2);
  ASSERT_TRUE(pc::kbd_pop(&key));
  EXPECT_EQ(key, 0x2E03);
  ASSERT_TRUE(pc::kbd_pop(&key));
  EXPECT_EQ(key, 0x2E03);

  pc::front_end().shutdown();
  std::string end = read_until("\x1b[?1049l");
  EXPECT_NE(end.find("\x1b[<u"), std::string::npos);
  EXPECT_NE(end.find("\x1b[>4m"), std::string::npos);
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
  std::string out = read_until("\x1b[>4m");
  EXPECT_EQ(out.find("\x1b[?1049l"), std::string::npos);  // still on the alternate screen
  termios now;
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_TRUE(same_modes(now, found));

  pc::front_end().reclaim_after_child();
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_EQ(now.c_lflag & (ICANON | ISIG | ECHO), 0u);
  pc::front_end().present();
  out = read_until("\x1b[?25h");
  EXPECT_NE(out.find("\x1b[>4;1m"), std::string::npos);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  pc::front_end().shutdown();
}

TEST_F(TerminalPty, SmallWindowShowsANoticeUntilItGrows) {
  winsize small{20, 60, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &small), 0);
  auto fe = pc::make_terminal_front_end(slave, slave);
  ASSERT_NE(fe, nullptr);
  type("\x1b[?62c");
  boot(std::move(fe));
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

// A program killed by a signal gives the terminal back first, and dies of it.
TEST_F(TerminalPty, SignalsRestoreTheTerminalAndKeepTheExitStatus) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGABRT, SIGILL}) {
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

}  // namespace
