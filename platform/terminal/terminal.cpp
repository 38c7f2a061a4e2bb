// The terminal front end: raw mode, alternate screen, keyboard protocols,
// damage-tracked output, and the terminal given back on every way out.
//
// Start-up: the front end asks the terminal what it is (DECRQM for
// metaSendsEscape, kitty's CSI ? u, XTVERSION, DA2, then DA1 as a fence), and
// enters the alternate screen and terminfo's keypad transmit mode (smkx).
// Where DECRQM reports metaSendsEscape reset, it sets it, so that Meta comes
// as an Esc prefix (a terminal that does not know the mode is not asked, and
// one that has it on keeps it). When the fence comes without kitty's reply,
// it enables xterm's modifyOtherKeys level 1 (followed by SGR 0, so a
// terminal that misreads it as SGR is left harmless). Nothing is asked for
// that the terminal might log as unknown.
//
// When kitty's reply comes it pushes kitty's flags: disambiguate, event
// types, every key as an escape code and the text of the key (1 + 2 + 8 +
// 16), and asks back which the terminal took. With all of them the modifier
// keys' presses and releases arrive, and the shift flags at 0040:0017/0018
// follow the keys held; with fewer it keeps flag 1 alone. The Linux console
// gets none of the questions and protocols: there the shift flags are read
// from the console when the program reads them. Elsewhere the flags come with
// each key and go when the program next waits for a key.
//
// Every mode asked for is given back on every way out, and taken again after
// a stop or a child. The decoder understands every form either way.
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>

#include "platform/pc/handover.h"

namespace pc {

namespace {

// ------------------------------------------------ state for signal handlers

constexpr size_t kSeqMax = 128;

// Time constants of the front end.
constexpr int64_t kWriteGiveUpUs = 1000000;      // a terminal that takes no byte for this long is gone
constexpr long kWriteRetryPauseNs = 5000000;     // pause before writing again to a full terminal
constexpr int64_t kPollPresentEveryUs = 20000;   // a program that only polls is shown 50 times a second
constexpr int64_t kAnswerWaitUs = 150000;        // how long the start-up questions' fence is waited for
constexpr int64_t kConsoleShiftEveryUs = 50000;  // the console's shift state read again while one waits for it
constexpr int kMaxPollMs = 3600000;              // the longest single poll; longer waits poll again

// Kitty's enhancement flags: disambiguate, event types, all keys as escape
// codes, associated text. Without the last three the modifier keys cannot
// be followed.
constexpr int kKittyEventFlags = 2 | 8 | 16;
constexpr const char* kKittyPush = "\x1b[>27u";
constexpr const char* kKittyPushLean = "\x1b[>1u";

struct Seq {
  char bytes[kSeqMax];
  size_t len;
};

struct Emergency {
  volatile sig_atomic_t active;        // the terminal is ours and altered
  volatile sig_atomic_t kitty_pushed;  // kitty's flags pushed (CSI > flags u)
  volatile sig_atomic_t kitty_known;   // the terminal answered CSI ? u
  volatile sig_atomic_t kitty_lean;    // it keeps flag 1 only
  volatile sig_atomic_t other_keys;    // modifyOtherKeys on
  volatile sig_atomic_t other_keys_wanted;  // the terminal answered, not as kitty
  volatile sig_atomic_t keypad_set;    // terminfo's smkx sent
  volatile sig_atomic_t meta_set;      // metaSendsEscape set
  volatile sig_atomic_t meta_wanted;   // DECRQM reported it reset: set it
  volatile sig_atomic_t shape_set;     // cursor shape changed
  volatile sig_atomic_t released;      // a child program has the terminal
  int in_fd, out_fd;
  int wake_w;                          // self-pipe, write end
  termios found, raw;
  Seq reset;   // SGR 0, cursor shown
  Seq leave;   // the main screen
  Seq orphan_leave;  // a swap child's way to the main screen once its parent is gone
  pid_t parent;      // a swap child's parent
  Seq enter;   // the alternate screen
  Seq reenter; // the alternate screen again, the saved cursor kept
  Seq keys_on; // modifyOtherKeys on (empty: none)
  Seq keypad_on, keypad_off;  // terminfo's smkx and rmkx
  Seq shape_reset;
};

Emergency g_em = {};

void set_seq(Seq& s, const std::string& v) {
  s.len = v.size() < kSeqMax ? v.size() : 0;
  std::memcpy(s.bytes, v.data(), s.len);
}

int64_t clock_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// False when not all bytes went out: the terminal is gone, or a
// non-blocking descriptor took nothing for a second. Async-signal-safe.
bool raw_write(int fd, const char* p, size_t n) {
  int64_t give_up = -1;
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= size_t(w);
      give_up = -1;
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const int64_t now = clock_us();
    if (give_up < 0) {
      give_up = now + kWriteGiveUpUs;
    } else if (now >= give_up) {
      return false;
    }
    pollfd pfd{fd, POLLOUT, 0};
    if (::poll(&pfd, 1, int((give_up - now) / 1000) + 1) > 0) {
      // A pty may report room that the write then does not find: no spinning.
      timespec pause{0, kWriteRetryPauseNs};
      nanosleep(&pause, nullptr);
    }
  }
  return true;
}

void write_seq(const Seq& s) { raw_write(g_em.out_fd, s.bytes, s.len); }

void write_lit(const char* s) { raw_write(g_em.out_fd, s, std::strlen(s)); }

// Protocols off, pen and cursor as found; the alternate screen left when
// leave_screen. Async-signal-safe.
void give_back(bool leave_screen) {
  if (g_em.kitty_pushed) write_lit("\x1b[<u");  // kitty: pop the keyboard flags
  if (g_em.other_keys) write_lit("\x1b[>4m");   // XTMODKEYS: modifyOtherKeys back to its default
  if (g_em.meta_set) write_lit("\x1b[?1036l");  // metaSendsEscape reset
  if (g_em.keypad_set) write_seq(g_em.keypad_off);
  g_em.kitty_pushed = 0;
  g_em.other_keys = 0;
  g_em.meta_set = 0;
  g_em.keypad_set = 0;
  write_seq(g_em.reset);
  if (g_em.shape_set) write_seq(g_em.shape_reset);
  g_em.shape_set = 0;
  if (leave_screen) write_seq(g_em.leave);
  if (leave_screen && g_em.parent > 0 && getppid() != g_em.parent) write_seq(g_em.orphan_leave);
  tcsetattr(g_em.in_fd, TCSANOW, &g_em.found);  // never wait for a drain here
}

// Raw mode and protocols again (start, after a child, after a stop). After
// a child the terminal may still be on the alternate screen: entering it
// again must not save the cursor a second time.
void take_over(bool after_child = false) {
  // Marked before each change, so that a signal in between gives it back.
  g_em.active = 1;
  tcsetattr(g_em.in_fd, TCSANOW, &g_em.raw);
  write_seq(after_child ? g_em.reenter : g_em.enter);
  // Each mode is marked before it is asked for: a signal in between gives
  // back one more mode, never one fewer.
  if (g_em.keypad_on.len) {
    g_em.keypad_set = 1;
    write_seq(g_em.keypad_on);
  }
  if (g_em.meta_wanted) {
    g_em.meta_set = 1;
    write_lit("\x1b[?1036h");  // metaSendsEscape: Alt+letter as Esc and the letter
  }
  if (g_em.keys_on.len && g_em.other_keys_wanted) {
    g_em.other_keys = 1;
    write_seq(g_em.keys_on);
  }
  if (g_em.kitty_known) {
    g_em.kitty_pushed = 1;
    write_lit(g_em.kitty_lean ? kKittyPushLean : kKittyPush);  // kitty: push its flags
  }
}

void wake(char why) {
  if (g_em.wake_w >= 0) {
    ssize_t r = ::write(g_em.wake_w, &why, 1);
    (void)r;
  }
}

// ---------------------------------------------------------- signal handlers

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kOtherSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kMaxSignal = 32;

// Keys kept for the BIOS buffer at the most. When as many wait, the front
// end reads no more from the terminal, whose own buffers hold the rest,
// until the program takes keys. A read of n bytes gives at most n keys
// besides those of the bytes that the decoder held back (an unfinished
// sequence); the room left for those keeps every waiting key within the
// machine's hand-over to the next program.
constexpr size_t kHandOverKeys = kTypeaheadCapacity;
constexpr size_t kRoomForHeldBack = 64;
constexpr size_t kMaxWaitingKeys = kHandOverKeys - kRoomForHeldBack;

struct sigaction g_old_action[kMaxSignal];
bool g_installed[kMaxSignal] = {};

void on_end_signal(int sig) {
  restore_terminal_now();
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

void on_crash_signal(int sig) {
  restore_terminal_now();
  // The handler that was there before (a sanitizer's, or the default).
  sigaction(sig, &g_old_action[sig], nullptr);
  raise(sig);
}

void on_winch(int) {
  int e = errno;
  wake('w');
  errno = e;
}

void on_cont(int) {
  int e = errno;
  if (g_em.active && !g_em.released) tcsetattr(g_em.in_fd, TCSANOW, &g_em.raw);
  wake('c');
  errno = e;
}

void on_stop(int sig) {
  int e = errno;
  // While a child program has the terminal, it is the child's to give back
  // and take again; the swap facility stops this program only once the
  // child has stopped. Leaving the alternate screen is for the program that
  // entered it, whichever program of ours or not had the terminal: it shows
  // the shell its main screen, and goes back to it on continue.
  const bool was_active = g_em.active && !g_em.released;
  if (was_active) restore_terminal_now();
  const bool child_has_it = g_em.active && g_em.released && g_em.leave.len;
  if (child_has_it) write_seq(g_em.leave);
  struct sigaction dfl = {}, ours = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);  // stops here until SIGCONT
  sigaction(sig, &ours, nullptr);
  if (was_active) take_over();
  // Entered afresh: the cursor saved for the way out is where the shell
  // left it meanwhile.
  if (child_has_it) write_seq(g_em.enter);
  wake('c');
  errno = e;
}

void install(int sig, void (*handler)(int), int flags, bool keep_ignored) {
  if (sig >= kMaxSignal || g_installed[sig]) return;
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) != 0) return;
  if (keep_ignored && old.sa_handler == SIG_IGN && !(old.sa_flags & SA_SIGINFO)) return;
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  if (sigaction(sig, &sa, &g_old_action[sig]) == 0) g_installed[sig] = true;
}

void install_handlers() {
  for (int s : kEndSignals) install(s, on_end_signal, SA_NODEFER, true);
  for (int s : kCrashSignals) install(s, on_crash_signal, SA_NODEFER, false);
  install(SIGWINCH, on_winch, SA_RESTART, false);
  install(SIGTSTP, on_stop, SA_RESTART, true);
  install(SIGCONT, on_cont, SA_RESTART, false);
}

void remove_handlers() {
  auto undo = [](int s) {
    if (s < kMaxSignal && g_installed[s]) {
      sigaction(s, &g_old_action[s], nullptr);
      g_installed[s] = false;
    }
  };
  for (int s : kEndSignals) undo(s);
  for (int s : kCrashSignals) undo(s);
  for (int s : kOtherSignals) undo(s);
}

void at_exit_restore() { restore_terminal_now(); }

// --------------------------------------------------- the console's shift keys

bool read_console_shift(int fd, uint8_t* state) {
  char arg = TIOCL_GETSHIFTSTATE;
  if (ioctl(fd, TIOCLINUX, &arg) != 0) return false;
  *state = uint8_t(arg);
  return true;
}

ConsoleShiftReader g_console_shift = read_console_shift;

// Writes the held-key bits: Shift, Ctrl and Alt in 0040:0017 (low byte),
// left Ctrl and left Alt in 0040:0018 (high byte).
void put_held(uint16_t held) {
  if (!booted()) return;
  poke(kBiosDataSeg, kBdaKbdFlags0, uint8_t((peek(kBiosDataSeg, kBdaKbdFlags0) & ~0x0F) | (held & 0x0F)));
  poke(kBiosDataSeg, kBdaKbdFlags1, uint8_t((peek(kBiosDataSeg, kBdaKbdFlags1) & ~0x03) | ((held >> 8) & 0x03)));
}

// ----------------------------------------------------------------- front end

// The start-up questions: DECRQM for metaSendsEscape, kitty's keyboard flags
// (CSI ? u), XTVERSION (CSI > 0 q), DA2 (CSI > c), and DA1 (CSI c) as the
// fence that every terminal answers.
constexpr char kQuestions[] = "\x1b[?1036$p\x1b[?u\x1b[>0q\x1b[>c\x1b[c";

class TerminalFrontEnd final : public FrontEnd {
 public:
  TerminalFrontEnd(int in_fd, int out_fd, int wake_r, const TerminalCaps& caps)
      : in_fd_(in_fd), out_fd_(out_fd), wake_r_(wake_r), caps_(caps),
        decoder_(caps.backspace_is_del, caps.lf_is_enter), painter_(caps.colours, caps.cursor_style) {
    query_size();
    uint8_t shift_state = 0;
    console_shift_ = g_console_shift(in_fd_, &shift_state);
    query_pending_ = caps_.protocols;  // the questions went out with the take-over
  }
  ~TerminalFrontEnd() override { shutdown(); }

  void present() override;
  void wait_input(int64_t deadline_us, WaitKind kind) override;
  void poll_input() override;
  void tone(int hz) override;
  void bell() override;
  void release_for_child() override;
  void reclaim_after_child() override;
  void shutdown() override;
  void refresh_shift_state() override;
  int64_t shift_read_every_us() const override { return console_shift_ && !released_ ? kConsoleShiftEveryUs : -1; }

 private:
  int64_t now_us() const { return booted() ? time_base().mono_us() : clock_us(); }
  bool write_out(const std::string& s) { return s.empty() || raw_write(out_fd_, s.data(), s.size()); }
  void query_size();
  void take_wakeups();
  // Reads what is waiting; false at end of input (the terminal is gone).
  bool read_input(bool* got);
  // Keys go to the BIOS buffer as it has room; the rest wait here, so that
  // a paste or keys that arrive together are not lost.
  void deliver(const std::vector<KeyEvent>& keys);
  void feed();
  // Bytes that may be read now: as many as keys fit in the queue.
  size_t read_room() const { return waiting_.size() < kMaxWaitingKeys ? kMaxWaitingKeys - waiting_.size() : 0; }
  bool too_small() const { return cols_ < kScreenCols || rows_ < kScreenRows; }
  // The terminal's bell, at most once in kBellGapUs.
  void ring();
  // Keys still waiting go to the machine for the program that reads next.
  void hand_on_typeahead();
  void handle_replies();
  // The fence of the start-up questions came: what they told is known.
  void answers_complete();
  // The terminal's answer to the push of kitty's flags.
  void take_kitty_flags(int flags);
  // Where the terminal tells the modifier keys held, the shift flags follow
  // them instead of the keys that arrive.
  bool live_shift() const { return kitty_live_ || console_shift_; }
  void show_held_modifiers();
  void settle_query();
  [[noreturn]] void hang_up();

  int in_fd_, out_fd_, wake_r_;
  TerminalCaps caps_;
  KeyDecoder decoder_;
  ScreenPainter painter_;
  bool done_ = false;
  bool released_ = false;
  bool query_pending_ = false;
  bool kitty_asked_back_ = false;  // flags pushed, the terminal asked which it took
  bool kitty_live_ = false;        // it took them: modifier keys are reported
  bool console_shift_ = false;     // the Linux console, which tells its shift state
  int kitty_seen_ = 0, da_seen_ = 0;
  int cols_ = 80, rows_ = 25;
  bool notice_shown_ = false;
  bool held_ = false;  // shift-flag bits set for the last key
  uint64_t delivered_ = 0;
  std::deque<KeyEvent> waiting_;
  int tone_hz_ = 0;
  static constexpr int64_t kBellGapUs = 200000;
  int64_t last_bel_us_ = -1000000000;
  int64_t last_poll_present_us_ = 0;
};

void TerminalFrontEnd::query_size() {
  winsize ws;
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols_ = ws.ws_col;
    rows_ = ws.ws_row;
  } else {
    cols_ = kScreenCols;
    rows_ = kScreenRows;
  }
}

void TerminalFrontEnd::take_wakeups() {
  char buf[64];
  bool any = false;
  for (;;) {
    ssize_t n = ::read(wake_r_, buf, sizeof buf);
    if (n <= 0) break;
    any = true;
  }
  if (!any) return;
  // A resize or a return from a stop: the screen may hold anything.
  query_size();
  painter_.forget();
  notice_shown_ = false;
}

void TerminalFrontEnd::present() {
  if (done_ || released_) return;
  note_terminal_taken();
  take_wakeups();
  std::string out;
  if (too_small()) {
    if (!notice_shown_) {
      out = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";  // SGR 0, cursor hidden, home, erase the display
      // Word-wrapped to the width there is, so that the size stays readable.
      std::string_view rest = kTooSmallNotice;
      for (int row = 1; !rest.empty() && row <= rows_; ++row) {
        size_t take = rest.size() <= size_t(cols_) ? rest.size() : rest.rfind(' ', size_t(cols_));
        if (take == std::string_view::npos || take == 0) take = size_t(cols_);
        out += "\x1b[" + std::to_string(row) + ";1H";  // CUP: the row's first column
        out.append(rest.substr(0, take));
        rest.remove_prefix(take);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      }
      painter_.forget();
      notice_shown_ = true;
    }
  } else {
    if (notice_shown_) {
      painter_.forget();
      notice_shown_ = false;
    }
    if (!booted()) return;
    CursorView cursor;
    cursor.col = peek(kBiosDataSeg, kBdaCursorPos);
    cursor.row = peek(kBiosDataSeg, kBdaCursorPos + 1);
    cursor.shape = peekw(kBiosDataSeg, kBdaCursorShape);
    painter_.frame(video_page0(), video_segment() == kMonoVideoSeg, cursor, out);
    if (caps_.cursor_style != CursorStyle::None) g_em.shape_set = 1;
  }
  // Bytes that did not reach the terminal leave it unknown: paint it all
  // next time.
  if (!write_out(out)) {
    painter_.forget();
    notice_shown_ = false;
  }
}

void TerminalFrontEnd::deliver(const std::vector<KeyEvent>& keys) {
  show_held_modifiers();
  if (keys.empty()) return;
  // Keys typed while the window is too small for the screen are not the
  // program's: the user cannot see what they would do.
  query_size();
  if (too_small()) {
    ring();
    return;
  }
  waiting_.insert(waiting_.end(), keys.begin(), keys.end());
  feed();
}

void TerminalFrontEnd::feed() {
  if (released_) return;
  // Typed before the terminal came to this program: older than any here.
  const std::vector<TypedKey> handed = take_handed_keys();
  for (auto k = handed.rbegin(); k != handed.rend(); ++k) waiting_.push_front({k->word, k->mods});
  while (!waiting_.empty() && kbd_count() < kKbdCapacity) {
    const KeyEvent k = waiting_.front();
    waiting_.pop_front();
    deliver_key(k.word);
    ++delivered_;
    if (booted() && !live_shift()) {
      poke(kBiosDataSeg, kBdaKbdFlags0, uint8_t((peek(kBiosDataSeg, kBdaKbdFlags0) & ~0x0F) | (k.mods & 0x0F)));
      held_ = (k.mods & 0x0F) != 0;
    }
  }
}

void TerminalFrontEnd::handle_replies() {
  // The replies come in the order of the questions, the fence last.
  // DECRPM: metaSendsEscape known and reset (2). Set (1, 3), unknown (0)
  // or reset for good (4): left alone.
  if (!g_em.meta_wanted && decoder_.meta_escape_report() == 2) {
    g_em.meta_wanted = 1;
    if (!released_ && !done_) {
      g_em.meta_set = 1;
      write_out("\x1b[?1036h");  // metaSendsEscape: Alt+letter as Esc and the letter
    }
  }
  if (decoder_.kitty_replies() != kitty_seen_) {
    kitty_seen_ = decoder_.kitty_replies();
    if (!g_em.kitty_known) {
      g_em.kitty_known = 1;
      if (!released_ && !done_) {
        g_em.kitty_pushed = 1;
        write_out(std::string(kKittyPush) + "\x1b[?u");  // kitty: push its flags, ask which it took
        kitty_asked_back_ = true;
      }
    } else if (kitty_asked_back_) {
      kitty_asked_back_ = false;
      take_kitty_flags(decoder_.kitty_flags());
    }
  }
  if (decoder_.attribute_replies() != da_seen_) {
    da_seen_ = decoder_.attribute_replies();
    query_pending_ = false;
    answers_complete();
    // The fence without kitty's reply: modifyOtherKeys is safe to ask for.
    if (!g_em.kitty_known && !g_em.other_keys_wanted && g_em.keys_on.len) {
      g_em.other_keys_wanted = 1;
      if (!released_ && !done_) {
        g_em.other_keys = 1;
        write_seq(g_em.keys_on);
        painter_.forget_pen();  // its SGR 0
      }
    }
  }
}

void TerminalFrontEnd::answers_complete() {
  if (!caps_.colours_may_grow) return;
  caps_.colours_may_grow = false;
  const char* term = std::getenv("TERM");
  const ColourMode colours = colours_for_answers(caps_.colours, term ? term : "", decoder_.version_reply(),
                                                 decoder_.secondary_kind());
  if (colours != caps_.colours) {
    caps_.colours = colours;
    painter_ = ScreenPainter(caps_.colours, caps_.cursor_style);  // all painted again
  }
}

void TerminalFrontEnd::take_kitty_flags(int flags) {
  if (flags >= 0 && (flags & kKittyEventFlags) == kKittyEventFlags) {
    kitty_live_ = true;
    held_ = false;
    show_held_modifiers();
    return;
  }
  // Part of them only: flag 1 alone, on the entry pushed.
  g_em.kitty_lean = 1;
  if (!released_ && !done_) write_out("\x1b[=1u");  // kitty: the flags of the pushed entry set to 1
}

void TerminalFrontEnd::show_held_modifiers() {
  if (kitty_live_ && !released_ && !done_) put_held(decoder_.held_modifiers());
}

void TerminalFrontEnd::refresh_shift_state() {
  if (done_ || released_) return;
  if (kitty_live_ || kitty_asked_back_) {
    // Key events that came since the program last looked (the keyboard
    // interrupt of the PC, late), or the answer that makes them count.
    poll_input();
  } else if (console_shift_) {
    uint8_t shift_state = 0;
    if (g_console_shift(in_fd_, &shift_state)) put_held(console_shift_flags(shift_state));
  }
}

bool TerminalFrontEnd::read_input(bool* got) {
  *got = false;
  char buf[4096];
  for (;;) {
    const size_t room = read_room();
    if (room == 0) return true;  // the terminal keeps the rest meanwhile
    pollfd pfd{in_fd_, POLLIN, 0};
    int r = ::poll(&pfd, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return true;
    if (!(pfd.revents & POLLIN)) return !(pfd.revents & (POLLHUP | POLLERR | POLLNVAL));
    const size_t want = room < sizeof buf ? room : sizeof buf;
    ssize_t n = ::read(in_fd_, buf, want);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    std::vector<KeyEvent> keys;
    decoder_.feed(buf, size_t(n), now_us(), keys);
    handle_replies();
    deliver(keys);
    *got = true;
    if (size_t(n) < want) return true;
  }
}

void TerminalFrontEnd::hang_up() {
  restore_terminal_now();
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  _exit(128 + SIGHUP);
}

void TerminalFrontEnd::hand_on_typeahead() {
  while (!waiting_.empty() && hand_on_key({waiting_.front().word, waiting_.front().mods})) waiting_.pop_front();
  waiting_.clear();
}

void TerminalFrontEnd::poll_input() {
  if (done_ || released_) return;
  feed();
  bool got = false;
  if (!read_input(&got)) hang_up();
  const int64_t now = now_us();
  if (!got) {
    std::vector<KeyEvent> keys;
    if (decoder_.flush(now, keys)) deliver(keys);
  }
  // A program that asks for keys without ever waiting still shows its
  // screen, at most 50 times a second; with a key to handle it soon waits.
  if (kbd_count() == 0 && now - last_poll_present_us_ >= kPollPresentEveryUs) {
    last_poll_present_us_ = now;
    present();
  }
}

void TerminalFrontEnd::wait_input(int64_t deadline_us, WaitKind kind) {
  if (done_) return;
  if (kind == WaitKind::Key && held_ && kbd_count() == 0) {
    if (booted()) poke(kBiosDataSeg, kBdaKbdFlags0, uint8_t(peek(kBiosDataSeg, kBdaKbdFlags0) & ~0x0F));
    held_ = false;
  }
  const uint64_t start_count = delivered_;
  feed();
  if (delivered_ != start_count) return;
  // The modifier keys the terminal reports end a key wait when they change.
  auto held_bits = [] {
    return booted() ? (peek(kBiosDataSeg, kBdaKbdFlags0) & 0x0F) | (peek(kBiosDataSeg, kBdaKbdFlags1) & 0x03) << 8 : 0;
  };
  const int held_at_start = held_bits();
  for (;;) {
    int64_t now = now_us();
    if (deadline_us >= 0 && now >= deadline_us) return;
    int64_t wake_at = deadline_us;
    const int64_t esc = released_ ? -1 : decoder_.deadline();
    if (esc >= 0 && (wake_at < 0 || esc < wake_at)) wake_at = esc;
    int timeout_ms = -1;
    if (wake_at >= 0) {
      int64_t ms = (wake_at - now + 999) / 1000;
      timeout_ms = ms < 0 ? 0 : ms > kMaxPollMs ? kMaxPollMs : int(ms);
    }
    pollfd fds[2] = {{wake_r_, POLLIN, 0}, {in_fd_, POLLIN, 0}};
    const nfds_t nfds = released_ || read_room() == 0 ? 1 : 2;
    int r = ::poll(fds, nfds, timeout_ms);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) {  // resize or return from a stop
      take_wakeups();
      present();
    }
    if (released_) continue;
    bool got = false;
    if (fds[1].revents) {
      if (!read_input(&got)) hang_up();
    }
    if (!got) {
      std::vector<KeyEvent> keys;
      if (decoder_.flush(now_us(), keys)) deliver(keys);
    }
    if (delivered_ != start_count) return;
    if (kind == WaitKind::Key && held_bits() != held_at_start) return;
  }
}

void TerminalFrontEnd::ring() {
  if (done_ || released_) return;
  const int64_t now = now_us();
  if (now - last_bel_us_ >= kBellGapUs) {
    write_out("\a");  // BEL
    last_bel_us_ = now;
  }
}

void TerminalFrontEnd::tone(int hz) {
  if (done_) return;
  if (hz > 0 && tone_hz_ == 0) ring();
  tone_hz_ = hz;
}

void TerminalFrontEnd::bell() {
  if (!done_ && !released_) write_out("\a");  // BEL
}

// Waits a little for the fence of the start-up query, so that no reply is
// left for whoever reads the terminal next.
void TerminalFrontEnd::settle_query() {
  const int64_t until = clock_us() + kAnswerWaitUs;
  while (query_pending_ || kitty_asked_back_) {
    int64_t left = until - clock_us();
    if (left <= 0) break;
    pollfd pfd{in_fd_, POLLIN, 0};
    int r = ::poll(&pfd, 1, int((left + 999) / 1000));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    bool got = false;
    if (!read_input(&got) || !got) break;
  }
  query_pending_ = false;
  kitty_asked_back_ = false;
}

void TerminalFrontEnd::release_for_child() {
  if (done_ || released_) return;
  settle_query();
  // An Esc still waiting for what may follow it is a key typed ahead for the
  // child, like the keys in the buffer and those waiting beyond it.
  std::vector<KeyEvent> keys;
  if (decoder_.deadline() >= 0 && decoder_.flush(decoder_.deadline(), keys)) deliver(keys);
  hand_on_typeahead();
  note_terminal_left();
  give_back(false);
  // The child's own output starts at the program's cursor, as on the PC.
  if (booted()) {
    const int col = peek(kBiosDataSeg, kBdaCursorPos), row = peek(kBiosDataSeg, kBdaCursorPos + 1);
    if (row < kScreenRows && col < kScreenCols)
      write_out("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H");  // CUP
  }
  g_em.released = 1;
  released_ = true;
}

void TerminalFrontEnd::reclaim_after_child() {
  if (done_ || !released_) return;
  released_ = false;
  g_em.released = 0;
  take_over(true);
  decoder_ = KeyDecoder(caps_.backspace_is_del, caps_.lf_is_enter);
  kitty_seen_ = da_seen_ = 0;
  // Keys held before the child ended are not known: none, until the next
  // key event says otherwise.
  show_held_modifiers();
  painter_ = ScreenPainter(caps_.colours, caps_.cursor_style);
  query_size();
  notice_shown_ = false;
}

void TerminalFrontEnd::shutdown() {
  if (done_) return;
  if (!released_) settle_query();
  hand_on_typeahead();
  note_terminal_left();
  done_ = true;
  restore_terminal_now();
  remove_handlers();
  const int w = g_em.wake_w;
  g_em.wake_w = -1;
  g_em.kitty_known = 0;
  ::close(w);
  ::close(wake_r_);
}

}  // namespace

void set_console_shift_reader(ConsoleShiftReader reader) {
  g_console_shift = reader ? reader : read_console_shift;
}

uint16_t console_shift_flags(uint8_t shift_state) {
  auto held = [shift_state](int bit) { return (shift_state >> bit) & 1; };
  // A keymap that names no side (Shift, Control) is taken as the left key.
  uint16_t f = 0;
  if (held(KG_SHIFTR)) f |= kFlagRightShift;
  if (held(KG_SHIFTL) || held(KG_SHIFT)) f |= kFlagLeftShift;
  if (held(KG_CTRL) || held(KG_CTRLL) || held(KG_CTRLR)) f |= kFlagCtrl;
  if (held(KG_ALT) || held(KG_ALTGR)) f |= kFlagAlt;
  if (held(KG_CTRL) || held(KG_CTRLL)) f |= kFlag1LeftCtrl << 8;
  if (held(KG_ALT)) f |= kFlag1LeftAlt << 8;
  return f;
}

void restore_terminal_now() {
  if (!g_em.active) return;
  g_em.active = 0;
  give_back(true);
}

std::unique_ptr<FrontEnd> make_terminal_front_end(int in_fd, int out_fd) {
  if (!isatty(in_fd) || !isatty(out_fd) || g_em.active) return nullptr;
  termios found;
  if (tcgetattr(in_fd, &found) != 0) return nullptr;
  const TerminalCaps caps = read_terminal_caps(out_fd);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return nullptr;

  termios raw = found;
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  g_em.in_fd = in_fd;
  g_em.out_fd = out_fd;
  g_em.found = found;
  g_em.raw = raw;
  g_em.wake_w = pipe_fds[1];
  g_em.kitty_pushed = 0;
  g_em.kitty_known = 0;
  g_em.kitty_lean = 0;
  g_em.other_keys = 0;
  g_em.other_keys_wanted = 0;
  g_em.keypad_set = 0;
  g_em.meta_set = 0;
  g_em.meta_wanted = 0;
  g_em.shape_set = 0;
  g_em.released = 0;
  set_seq(g_em.reset, "\x1b[0m" + caps.cnorm);  // SGR 0, terminfo's cursor shown
  // A program started by the swap facility runs on its parent's alternate
  // screen: it neither enters nor leaves it.
  const bool child = machine_inherited();
  set_seq(g_em.leave, child ? std::string() : caps.rmcup);
  set_seq(g_em.orphan_leave, child ? caps.rmcup : std::string());
  g_em.parent = child ? getppid() : 0;
  // A program on an inherited machine ends with the program above it, also
  // when a shell or another program stands between them.
  if (child) prctl(PR_SET_PDEATHSIG, SIGHUP);
  set_seq(g_em.enter, child ? std::string() : caps.smcup);
  // xterm's alternate screen without saving the cursor again (mode 1047).
  set_seq(g_em.reenter, caps.smcup.find("\x1b[?1049h") != std::string::npos ? "\x1b[?1047h" : caps.smcup);
  // XTMODKEYS modifyOtherKeys level 1, then SGR 0 for a terminal that reads
  // it as SGR.
  set_seq(g_em.keys_on, caps.protocols ? "\x1b[>4;1m\x1b[0m" : "");
  set_seq(g_em.keypad_on, caps.smkx);
  set_seq(g_em.keypad_off, caps.rmkx);
  set_seq(g_em.shape_reset, caps.shape_reset);

  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    std::atexit(at_exit_restore);
    at_exit_registered = true;
  }
  set_terminal_release(restore_terminal_now);
  install_handlers();
  if (caps.protocols) raw_write(out_fd, kQuestions, sizeof kQuestions - 1);
  take_over();
  return std::make_unique<TerminalFrontEnd>(in_fd, out_fd, pipe_fds[0], caps);
}

}  // namespace pc
