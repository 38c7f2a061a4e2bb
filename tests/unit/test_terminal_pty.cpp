// The terminal front end on a pseudo-terminal: modes, output, input, and the
// terminal given back on exit and on signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "extension/system_routines.h"
#include "handed_machine.h"
#include "platform/pc/bios.h"
#include "platform/pc/boot.h"
#include "platform/pc/handover.h"
#include "platform/pc/machine.h"
#include "platform/pc/machine_state.h"
#include "platform/pc/restart.h"
#include "platform/terminal/terminal.h"
#include "tests/unit/pty_pair.h"
#include "platform/xbase/xbase.h"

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

class TerminalPty : public ::testing::Test, protected pty_test::PtyPair {
 protected:
  void SetUp() override {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COLORTERM");
    ASSERT_TRUE(open_pty());
  }
  void TearDown() override {
    pc::set_console_shift_reader(nullptr);
    if (pc::booted()) pc::shutdown_machine();
    close_pty();
  }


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


  // What the program wrote until marker shows up (or 2 s pass), the front
  // end taking its input meanwhile.
  std::string read_polling(const std::string& marker) {
    std::string got;
    for (int i = 0; i < 200 && got.find(marker) == std::string::npos; ++i) {
      pc::front_end().poll_input();
      pollfd pfd{master, POLLIN, 0};
      if (poll(&pfd, 1, 10) <= 0) continue;
      char buf[8192];
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) got.append(buf, size_t(n));
    }
    return got;
  }
  // The shift bits that the program reads once they are want (or 2 s pass).
  uint8_t shift_bits_become(uint8_t want) {
    uint8_t got = 0;
    for (int i = 0; i < 1000; ++i) {
      got = bios_shift_flags() & 0x0F;
      if (got == want) break;
      usleep(2000);
    }
    return got;
  }
  static int alt_key() {
    pc::xbase_clear_symbols();
    pc::xbase_register("ALT_KEY", ALT_KEY);
    return int(pc::xbase_call("ALT_KEY").number);
  }

  bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
  }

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
  // Kitty's flags pushed, and the terminal asked which it took: until it
  // says, the flags come with the keys. No modifyOtherKeys for kitty.
  const std::string replied = read_until("\x1b[>27u\x1b[?u");
  EXPECT_NE(replied.find("\x1b[>27u\x1b[?u"), std::string::npos);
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
  ASSERT_EQ(pc::state()->handover.typeahead_count, 5);
  EXPECT_EQ(pc::state()->handover.typeahead[0].word & 0xFF, 'p');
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
  ASSERT_EQ(pc::state()->handover.typeahead_count, 3);
  EXPECT_EQ(pc::state()->handover.typeahead[2].word & 0xFF, 'L');
}

// The key a paste of n keys has at place i.
char pasted(size_t i) { return char('a' + i % 26); }

// A paste far longer than the front end's queue: while the program takes
// no keys the front end stops reading (the terminal holds the rest, the
// writer waits), without spinning; then every key comes, in order.
TEST_F(TerminalPty, PasteOfManyKeysIsTakenWhole) {
  ASSERT_TRUE(boot_here());
  pc::front_end().present();
  read_until("\x1b[?25h");
  const size_t total = 100000;
  std::string paste(total, ' ');
  for (size_t i = 0; i < total; ++i) paste[i] = pasted(i);
  ASSERT_EQ(fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK), 0);
  size_t written = 0;
  auto pump = [&] {
    while (written < total) {
      ssize_t n = write(master, paste.data() + written, total - written);
      if (n <= 0) break;
      written += size_t(n);
    }
    char sink[4096];
    while (read(master, sink, sizeof sink) > 0) {
    }
  };
  auto cpu_us = [] {
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return int64_t(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000 + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
  };
  for (int i = 0; i < 10; ++i) {
    pump();
    pc::front_end().wait_input(pc::time_base().mono_us() + 30000, pc::WaitKind::Delay);
  }
  const int64_t cpu_before = cpu_us();
  pc::front_end().wait_input(pc::time_base().mono_us() + 300000, pc::WaitKind::Delay);
  EXPECT_LT(cpu_us() - cpu_before, 100000) << "the wait with a full queue spins";
  pump();
  EXPECT_LT(written, total / 2) << "the front end read on without taking keys";

  size_t got = 0;
  bool in_order = true;
  const int64_t give_up = pc::time_base().mono_us() + 10000000;
  while (got < total && pc::time_base().mono_us() < give_up) {
    pump();
    if (pc::kbd_count() == 0) pc::front_end().wait_input(pc::time_base().mono_us() + 50000, pc::WaitKind::Key);
    uint16_t key = 0;
    while (pc::kbd_pop(&key)) {
      if (char(key & 0xFF) != pasted(got)) in_order = false;
      ++got;
    }
    pc::front_end().poll_input();
  }
  EXPECT_EQ(got, total);
  EXPECT_TRUE(in_order);
  pc::front_end().shutdown();
}

// Every key waiting when a child starts goes to it: those in the BIOS
// buffer, those handed over through the machine, then those the terminal
// still holds, which the child reads itself.
TEST_F(TerminalPty, HandOverCarriesEveryWaitingKey) {
  ASSERT_TRUE(boot_here());
  const size_t total = 1000;
  std::string typed(total, ' ');
  for (size_t i = 0; i < total; ++i) typed[i] = pasted(i);
  type(typed);
  wait_keys(pc::kKbdCapacity);
  for (int i = 0; i < 20; ++i) {
    pc::front_end().wait_input(pc::time_base().mono_us() + 5000, pc::WaitKind::Delay);
    pc::front_end().poll_input();
  }
  pc::front_end().release_for_child();
  std::string got;
  uint16_t key = 0;
  while (pc::kbd_pop(&key)) got.push_back(char(key & 0xFF));
  for (const pc::TypedKey& k : pc::take_handed_keys()) got.push_back(char(k.word & 0xFF));
  ASSERT_EQ(fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK), 0);
  char buf[4096];
  for (ssize_t n; (n = read(slave, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  EXPECT_EQ(got, typed);
  pc::front_end().reclaim_after_child();
  pc::front_end().shutdown();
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
// screen: it neither enters nor leaves it, and it ends with its parent.
TEST_F(TerminalPty, ChildProgramStaysOnItsParentsScreen) {
  const int parent = handed::memory_file(*handed::booted_block());
  ASSERT_GE(parent, 0);
  setenv(pc::kMachineEnv, std::to_string(parent).c_str(), 1);
  auto fe = pc::make_terminal_front_end(slave, slave);
  unsetenv(pc::kMachineEnv);
  ASSERT_NE(fe, nullptr);
  int death = 0;
  prctl(PR_GET_PDEATHSIG, &death);
  prctl(PR_SET_PDEATHSIG, 0);
  EXPECT_EQ(death, SIGHUP);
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
  close(parent);
}

// A value that names no parent's machine makes a program of its own in
// every respect: it says so on standard error before it takes the screen,
// takes the alternate screen and gives it back, and does not end with the
// program that started it.
TEST_F(TerminalPty, ValueThatNamesNoMachineMakesAProgramOfItsOwn) {
  int closed = 1000;
  while (fcntl(closed, F_GETFD) != -1) ++closed;
  FILE* text = std::tmpfile();
  ASSERT_NE(text, nullptr);
  std::fputs("not a machine\n", text);
  std::fflush(text);
  const int short_block = handed::memory_file(*handed::booted_block(), 100);
  ASSERT_GE(short_block, 0);
  for (const std::string& value :
       {std::to_string(closed), std::string("abc"), std::to_string(fileno(text)), std::to_string(short_block)}) {
    SCOPED_TRACE(value);
    setenv(pc::kMachineEnv, value.c_str(), 1);
    ::testing::internal::CaptureStderr();
    auto fe = pc::make_terminal_front_end(slave, slave);
    const std::string said = ::testing::internal::GetCapturedStderr();
    unsetenv(pc::kMachineEnv);
    ASSERT_NE(fe, nullptr);
    EXPECT_EQ(said.rfind("kalvir: KALVIR_MACHINE_FD=" + value + ": ", 0), 0u) << said;
    EXPECT_NE(said.find("; starting a fresh machine\n"), std::string::npos) << said;
    int death = -1;
    prctl(PR_GET_PDEATHSIG, &death);
    EXPECT_EQ(death, 0);
    std::string out = read_until("\x1b[?1049h");  // the questions, then the screen
    EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos);
    type("\x1b[?62c");
    boot(std::move(fe));
    pc::front_end().present();
    pc::front_end().shutdown();
    out += read_until("\x1b[?1049l");
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);
    pc::shutdown_machine();
    drain();
  }
  prctl(PR_SET_PDEATHSIG, 0);
  close(short_block);
  std::fclose(text);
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

// A time base that moves only when the test moves it.
class SteppedTime final : public pc::TimeBase {
 public:
  int64_t mono_us() override { return now_us; }
  int64_t host_wall_us() override { return 819453600LL * 1000000 + now_us; }
  int64_t now_us = 1000000;
};

// The front end on a pty, on a machine whose time moves by steps.
class SteppedPty : public TerminalPty {
 protected:
  void SetUp() override {
    TerminalPty::SetUp();
    auto fe = pc::make_terminal_front_end(slave, slave);
    ASSERT_NE(fe, nullptr);
    type("\x1b[?62c");
    auto time_base = std::make_unique<SteppedTime>();
    time = time_base.get();
    pc::BootOptions opts;
    opts.share_with_children = false;
    pc::boot(std::move(fe), std::move(time_base), opts);
    pc::front_end().present();
    read_until("\x1b[?25h");
    drain();
  }
  void TearDown() override {
    if (pc::booted()) pc::front_end().shutdown();
    TerminalPty::TearDown();
  }

  SteppedTime* time = nullptr;
};

// A program that only asks whether a key waits is shown at most every 20 ms,
// and not while a key waits for it to handle.
TEST_F(SteppedPty, ProgramThatPollsIsShownEveryTwentyMilliseconds) {
  pc::poke(pc::kColourVideoSeg, 0, 0xC9);  // ╔
  pc::front_end().poll_input();
  EXPECT_NE(drain().find("╔"), std::string::npos);

  pc::poke(pc::kColourVideoSeg, 0, 0xBB);  // ╗
  time->now_us += 19999;
  pc::front_end().poll_input();
  EXPECT_EQ(drain().find("╗"), std::string::npos);
  time->now_us += 1;
  pc::front_end().poll_input();
  EXPECT_NE(drain().find("╗"), std::string::npos);
  pc::poke(pc::kColourVideoSeg, 0, 0xBC);  // ╝: the 20 ms count from the last showing
  time->now_us += 10000;
  pc::front_end().poll_input();
  EXPECT_EQ(drain().find("╝"), std::string::npos);
  time->now_us += 10000;
  pc::front_end().poll_input();
  EXPECT_NE(drain().find("╝"), std::string::npos);

  pc::poke(pc::kColourVideoSeg, 0, 0xC8);  // ╚
  ASSERT_TRUE(pc::kbd_push(0x1E61));
  time->now_us += 40000;
  pc::front_end().poll_input();
  EXPECT_EQ(drain().find("╚"), std::string::npos);
  uint16_t key = 0;
  ASSERT_TRUE(pc::kbd_pop(&key));
  pc::front_end().poll_input();
  EXPECT_NE(drain().find("╚"), std::string::npos);
}

// A tone rings the terminal's bell when it starts; tones that start within
// 200 ms of that bell ring none.
TEST_F(SteppedPty, ToneRingsTheBellAtMostEveryTwoHundredMilliseconds) {
  auto bells = [this] {
    int n = 0;
    for (char c : drain()) n += c == '\a';
    return n;
  };
  pc::front_end().tone(440);
  EXPECT_EQ(bells(), 1);
  time->now_us += 300000;
  pc::front_end().tone(880);  // still sounding: no new start
  EXPECT_EQ(bells(), 0);
  pc::front_end().tone(0);
  pc::front_end().tone(440);
  EXPECT_EQ(bells(), 1);
  pc::front_end().tone(0);
  time->now_us += 199999;
  pc::front_end().tone(440);
  EXPECT_EQ(bells(), 0);
  pc::front_end().tone(0);
  time->now_us += 1;
  pc::front_end().tone(440);
  EXPECT_EQ(bells(), 1);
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
  if (child_of_ours) pc::state()->handover.terminal_owner = getpid() + 1;  // its front end has taken it
  for (;;) {
    notify(note_fd);
    usleep(20000);
  }
}

// Stopped and continued while a child program has the terminal: the
// terminal stays the child's, in its modes. Whoever the child is, this
// program, which entered the alternate screen, leaves it while stopped (a
// child of ours does not leave it) and enters it afresh on continue.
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
    EXPECT_NE(stopped.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos);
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

// Keys typed while the notice stands are not the program's: they are
// refused with a bell, and keys reach it again once the window is large.
TEST_F(TerminalPty, KeysTypedWhileTheWindowIsTooSmallAreRefused) {
  winsize small{20, 60, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &small), 0);
  ASSERT_TRUE(boot_here());
  pc::front_end().present();
  read_until(pc::kTooSmallNotice);
  type("\x1b\rq");
  for (int i = 0; i < 5; ++i) pc::front_end().wait_input(pc::time_base().mono_us() + 40000, pc::WaitKind::Key);
  EXPECT_EQ(pc::kbd_count(), 0);
  EXPECT_NE(drain().find('\a'), std::string::npos);

  winsize big{25, 80, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &big), 0);
  raise(SIGWINCH);
  pc::front_end().present();
  type("x");
  wait_keys(1);
  uint16_t key = 0;
  ASSERT_TRUE(pc::kbd_pop(&key));
  EXPECT_EQ(key & 0xFF, 'x');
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

// 80 x 24, the size most terminals open at, is one row short: the notice, as
// for one column short. 80 x 25 and more show the screen.
TEST_F(TerminalPty, WindowOfEightyByTwentyFourShowsTheNotice) {
  winsize common{24, 80, 0, 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &common), 0);
  ASSERT_TRUE(boot_here());
  pc::poke(pc::kColourVideoSeg, 0, 0xC9);  // ╔
  pc::front_end().present();
  std::string out = read_until(pc::kTooSmallNotice);
  out += drain();
  EXPECT_NE(out.find(pc::kTooSmallNotice), std::string::npos);
  EXPECT_EQ(out.find("╔"), std::string::npos);

  const struct {
    unsigned short rows, cols;
    bool fits;
  } sizes[] = {{25, 79, false}, {25, 80, true}, {24, 80, false}, {50, 132, true}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.cols) + " x " + std::to_string(size.rows));
    winsize ws{size.rows, size.cols, 0, 0};
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
    raise(SIGWINCH);
    pc::front_end().present();
    out = read_until(size.fits ? "╔" : pc::kTooSmallNotice);
    out += drain();
    EXPECT_EQ(out.find(pc::kTooSmallNotice) != std::string::npos, !size.fits);
    EXPECT_EQ(out.find("╔") != std::string::npos, size.fits);
  }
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

// A terminal that speaks kitty's protocol and takes its flags: the shift
// flags follow the modifier keys held, with no other key pressed.
TEST_F(TerminalPty, KittyModifierKeysAreTheShiftFlags) {
  auto fe = pc::make_terminal_front_end(slave, slave);
  ASSERT_NE(fe, nullptr);
  read_until("\x1b[c");
  type("\x1b[?0u\x1b[?62;22c");
  boot(std::move(fe));
  ASSERT_NE(read_polling("\x1b[>27u\x1b[?u").find("\x1b[>27u\x1b[?u"), std::string::npos);
  type("\x1b[?27u");  // all of them taken

  const struct {
    const char* bytes;
    uint8_t flags0, flags1;
    int alt_key;
  } steps[] = {
      {"\x1b[57441;2u", pc::kFlagLeftShift, 0, 3},
      {"\x1b[57441;1:3u", 0, 0, 0},
      {"\x1b[57447;2u", pc::kFlagRightShift, 0, 4},
      {"\x1b[57441;2u", pc::kFlagLeftShift | pc::kFlagRightShift, 0, 3},
      {"\x1b[57447;2:3u\x1b[57441;1:3u", 0, 0, 0},
      {"\x1b[57448;5u", pc::kFlagCtrl, 0, 1},
      {"\x1b[57443;7u", pc::kFlagCtrl | pc::kFlagAlt, pc::kFlag1LeftAlt, 1},
      {"\x1b[57448;3:3u", pc::kFlagAlt, pc::kFlag1LeftAlt, 2},
      {"\x1b[57443;1:3u\x1b[57442;5u", pc::kFlagCtrl, pc::kFlag1LeftCtrl, 1},
      {"\x1b[57442;1:3u", 0, 0, 0},
  };
  for (const auto& st : steps) {
    type(st.bytes);
    EXPECT_EQ(shift_bits_become(st.flags0), st.flags0) << st.bytes + 1;
    EXPECT_EQ(pc::peek(pc::kBiosDataSeg, pc::kBdaKbdFlags1) & 0x03, st.flags1) << st.bytes + 1;
    EXPECT_EQ(alt_key(), st.alt_key) << st.bytes + 1;
    EXPECT_EQ(pc::kbd_count(), 0) << st.bytes + 1;
  }

  // Shift with a letter, its repeat and its release: two keys, and Shift
  // still held while the program waits for more.
  pc::poke(pc::kBiosDataSeg, pc::kBdaKbdFlags0, pc::kFlagInsert);
  type("\x1b[57441;2u\x1b[97;2;65u\x1b[97;2:2;65u\x1b[97;2:3u");
  wait_keys(2);
  EXPECT_EQ(shift_bits_become(pc::kFlagLeftShift), pc::kFlagLeftShift);
  uint16_t key = 0;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(pc::kbd_pop(&key));
    EXPECT_EQ(key, 0x1E41);
  }
  pc::front_end().wait_input(pc::time_base().mono_us() + 1000, pc::WaitKind::Key);
  EXPECT_EQ(pc::peek(pc::kBiosDataSeg, pc::kBdaKbdFlags0), pc::kFlagInsert | pc::kFlagLeftShift);
  EXPECT_EQ(pc::kbd_count(), 0);

  // A child has the keyboard: what it left is not what this program holds.
  pc::front_end().release_for_child();
  EXPECT_NE(read_until("\x1b[<u").find("\x1b[<u"), std::string::npos);
  pc::front_end().reclaim_after_child();
  EXPECT_EQ(pc::peek(pc::kBiosDataSeg, pc::kBdaKbdFlags0), pc::kFlagInsert);
  EXPECT_NE(read_until("\x1b[>27u").find("\x1b[>27u"), std::string::npos);
  type("\x1b[57449;3u");
  EXPECT_EQ(shift_bits_become(pc::kFlagAlt), pc::kFlagAlt);
  EXPECT_EQ(alt_key(), 2);

  pc::front_end().shutdown();
  EXPECT_NE(read_until("\x1b[<u").find("\x1b[<u"), std::string::npos);
}

// Kitty's flags are popped on the ways out that are signals too, and pushed
// again after a stop.
TEST_F(TerminalPty, KittyFlagsArePoppedByStopAndEndSignals) {
  int note = -1;
  pid_t pid = fork_front_end(slave, &note, [](int term_fd, int note_fd) {
    boot_on(term_fd);
    notify(note_fd);
    for (;;) {
      pc::wait_for_key();
      uint16_t key = 0;
      pc::kbd_pop(&key);
    }
  });
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_note(note));
  read_until("\x1b[c");
  type("\x1b[?0u\x1b[?62;22c");
  ASSERT_NE(read_until("\x1b[>27u\x1b[?u").find("\x1b[>27u\x1b[?u"), std::string::npos);
  type("\x1b[?27u\x1b[57441;2u");
  drain();
  kill(pid, SIGTSTP);
  ASSERT_TRUE(wait_stopped(pid));
  std::string out = drain();
  EXPECT_NE(out.find("\x1b[<u"), std::string::npos);
  kill(pid, SIGCONT);
  EXPECT_NE(read_until("\x1b[>27u").find("\x1b[>27u"), std::string::npos);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  out = read_until("\x1b[?1049l");
  const size_t pop = out.find("\x1b[<u");
  ASSERT_NE(pop, std::string::npos);
  EXPECT_LT(pop, out.find("\x1b[?1049l"));
  close(note);
}

// A terminal that answers kitty's query but keeps only some of the flags:
// flag 1 alone, and the flags come with each key as elsewhere.
TEST_F(TerminalPty, KittyWithoutEventTypesKeepsTheKeysRule) {
  auto fe = pc::make_terminal_front_end(slave, slave);
  ASSERT_NE(fe, nullptr);
  read_until("\x1b[c");
  type("\x1b[?0u\x1b[?62;22c");
  boot(std::move(fe));
  ASSERT_NE(read_polling("\x1b[?u").find("\x1b[>27u\x1b[?u"), std::string::npos);
  type("\x1b[?9u");  // no associated text
  EXPECT_NE(read_polling("\x1b[=1u").find("\x1b[=1u"), std::string::npos);
  type("\x1b[1;5D");
  wait_keys(1);
  EXPECT_EQ(bios_shift_flags() & 0x0F, pc::kFlagCtrl);
  uint16_t key = 0;
  ASSERT_TRUE(pc::kbd_pop(&key));
  pc::front_end().wait_input(pc::time_base().mono_us() + 1000, pc::WaitKind::Key);
  EXPECT_EQ(bios_shift_flags() & 0x0F, 0);
  // After a child the lean flags are pushed again.
  pc::front_end().release_for_child();
  read_until("\x1b[<u");
  pc::front_end().reclaim_after_child();
  EXPECT_NE(read_until("\x1b[>1u").find("\x1b[>1u"), std::string::npos);
  pc::front_end().shutdown();
  EXPECT_NE(read_until("\x1b[<u").find("\x1b[<u"), std::string::npos);
}

// The console's shift state, as TIOCLINUX gives it, in the BIOS bits.
TEST(ConsoleShiftFlags, KernelBitsBecomeTheBiosBits) {
  const struct {
    int kernel;  // bits of KG_SHIFT 0, KG_ALTGR 1, KG_CTRL 2, KG_ALT 3, KG_SHIFTL 4, KG_SHIFTR 5, KG_CTRLL 6, KG_CTRLR 7
    uint16_t flags;
  } cases[] = {
      {0x00, 0x0000}, {0x01, 0x0002}, {0x10, 0x0002}, {0x20, 0x0001}, {0x30, 0x0003},
      {0x04, 0x0104}, {0x40, 0x0104}, {0x80, 0x0004}, {0x08, 0x0208}, {0x02, 0x0008},
      {0x0A, 0x0208}, {0x0D, 0x030E}, {0x84, 0x0104},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::console_shift_flags(uint8_t(c.kernel)), c.flags) << c.kernel;
}

uint8_t g_console_state = 0;
int g_console_reads = 0;
bool stand_in_console(int, uint8_t* state) {
  ++g_console_reads;
  *state = g_console_state;
  return true;
}

// On the Linux console the shift flags are the console's, read when the
// program reads them.
TEST_F(TerminalPty, LinuxConsoleShiftStateIsReadWhenTheProgramLooks) {
  setenv("TERM", "linux", 1);
  pc::set_console_shift_reader(stand_in_console);
  g_console_state = 0;
  auto fe = pc::make_terminal_front_end(slave, slave);
  ASSERT_NE(fe, nullptr);
  boot(std::move(fe));
  pc::poke(pc::kBiosDataSeg, pc::kBdaKbdFlags0, pc::kFlagNumLock | pc::kFlagInsert);
  const struct {
    uint8_t kernel;
    uint8_t flags0, flags1;
    int alt_key;
  } cases[] = {
      {1 << 0, pc::kFlagLeftShift, 0, 3},                                  // Shift
      {1 << 5, pc::kFlagRightShift, 0, 4},                                 // ShiftR
      {1 << 2, pc::kFlagCtrl, pc::kFlag1LeftCtrl, 1},                      // Control
      {1 << 3, pc::kFlagAlt, pc::kFlag1LeftAlt, 2},                        // Alt
      {1 << 1, pc::kFlagAlt, 0, 2},                                        // AltGr
      {(1 << 2) | (1 << 3), pc::kFlagCtrl | pc::kFlagAlt, 0x03, 1},
      {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    g_console_state = c.kernel;
    const int reads = g_console_reads;
    EXPECT_EQ(bios_shift_flags(), pc::kFlagNumLock | pc::kFlagInsert | c.flags0) << int(c.kernel);
    EXPECT_GT(g_console_reads, reads);
    EXPECT_EQ(pc::peek(pc::kBiosDataSeg, pc::kBdaKbdFlags1), c.flags1) << int(c.kernel);
    EXPECT_EQ(alt_key(), c.alt_key) << int(c.kernel);
  }
  // A key with Ctrl: the console says what is held, not the key.
  type("\x1b[1;5D");
  wait_keys(1);
  EXPECT_EQ(bios_shift_flags() & 0x0F, 0);
  g_console_state = 1 << 2;
  pc::front_end().wait_input(pc::time_base().mono_us() + 1000, pc::WaitKind::Key);
  EXPECT_EQ(bios_shift_flags() & 0x0F, pc::kFlagCtrl);
  pc::front_end().shutdown();
}

// Types each text into the terminal after its delay, from a process of its
// own, while the program waits.
pid_t type_later(int master, const std::vector<std::pair<int, std::string>>& steps) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [ms, text] : steps) {
      usleep(useconds_t(ms) * 1000);
      if (write(master, text.data(), text.size()) != ssize_t(text.size())) _exit(1);
    }
    _exit(0);
  }
  return pid;
}

void end_typist(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A wait for a key or the shift flags ends on a modifier key that the kitty
// terminal reports, with no key typed; the key typed seconds later only
// ends a wait that missed it.
TEST_F(TerminalPty, KittyModifierKeyEndsTheWaitForKeyOrShift) {
  auto fe = pc::make_terminal_front_end(slave, slave);
  ASSERT_NE(fe, nullptr);
  read_until("\x1b[c");
  type("\x1b[?0u\x1b[?62;22c");
  boot(std::move(fe));
  ASSERT_NE(read_polling("\x1b[>27u\x1b[?u").find("\x1b[>27u\x1b[?u"), std::string::npos);
  type("\x1b[?27u");
  EXPECT_EQ(shift_bits_become(0), 0);
  EXPECT_EQ(pc::front_end().shift_read_every_us(), -1);

  const struct {
    const char* bytes;
    uint8_t flags0;
  } steps[] = {{"\x1b[57441;2u", pc::kFlagLeftShift}, {"\x1b[57441;1:3u", 0}, {"\x1b[57442;5u", pc::kFlagCtrl}};
  for (const auto& st : steps) {
    const uint8_t seen = bios_shift_flags();
    const pid_t typist = type_later(master, {{100, st.bytes}, {3000, "x"}});
    pc::wait_for_key_or_shift(seen);
    end_typist(typist);
    EXPECT_EQ(pc::kbd_count(), 0) << st.bytes + 1;
    EXPECT_EQ(bios_shift_flags() & 0x0F, st.flags0) << st.bytes + 1;
    pc::kbd_clear();
  }
  // A key ends it as ever.
  const pid_t typist = type_later(master, {{50, "\x1b[120u"}});
  pc::wait_for_key_or_shift(bios_shift_flags());
  end_typist(typist);
  EXPECT_EQ(pc::kbd_count(), 1);
  pc::front_end().shutdown();
}

// A terminal that does not report them: only a key ends the wait.
TEST_F(TerminalPty, WithoutALiveShiftStateOnlyAKeyEndsTheWaitForKeyOrShift) {
  ASSERT_TRUE(boot_here());
  EXPECT_EQ(pc::front_end().shift_read_every_us(), -1);
  type("\x1b[1;5D");
  wait_keys(1);
  uint16_t key = 0;
  ASSERT_TRUE(pc::kbd_pop(&key));
  const uint8_t seen = bios_shift_flags();
  EXPECT_EQ(seen & 0x0F, pc::kFlagCtrl);
  const pid_t typist = type_later(master, {{100, "x"}});
  pc::wait_for_key_or_shift(seen);
  end_typist(typist);
  ASSERT_EQ(pc::kbd_count(), 1);
  ASSERT_TRUE(pc::kbd_pop(&key));
  EXPECT_EQ(key & 0xFF, 'x');
  pc::front_end().shutdown();
}

int g_reads_to_shift = 0;
bool console_shift_after_reads(int, uint8_t* state) {
  ++g_console_reads;
  *state = g_console_reads >= g_reads_to_shift ? 1 << 0 : 0;
  return true;
}

// On the console nothing arrives when a modifier key goes down: the wait
// reads the console again until the state changes.
TEST_F(TerminalPty, LinuxConsoleShiftStateIsReadAgainWhileTheWaitForKeyOrShiftLasts) {
  setenv("TERM", "linux", 1);
  g_console_reads = 0;
  g_reads_to_shift = 1000;
  pc::set_console_shift_reader(console_shift_after_reads);
  auto fe = pc::make_terminal_front_end(slave, slave);
  ASSERT_NE(fe, nullptr);
  boot(std::move(fe));
  EXPECT_GT(pc::front_end().shift_read_every_us(), 0);
  const uint8_t seen = bios_shift_flags();
  EXPECT_EQ(seen & 0x0F, 0);
  g_reads_to_shift = g_console_reads + 3;
  const pid_t typist = type_later(master, {{3000, "x"}});
  pc::wait_for_key_or_shift(seen);
  end_typist(typist);
  EXPECT_EQ(pc::kbd_count(), 0);
  EXPECT_GE(g_console_reads, g_reads_to_shift);
  EXPECT_EQ(pc::peek(pc::kBiosDataSeg, pc::kBdaKbdFlags0) & 0x0F, pc::kFlagLeftShift);
  pc::front_end().shutdown();
}

}  // namespace
