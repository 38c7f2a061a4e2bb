// Many launchers at once, as the clerks of one firm run them on one server:
// N launchers in N pseudo-terminals, started together. Figures: start-up of
// the last one, CPU while all wait for a key, proportional set size (PSS)
// per launcher, and key-to-screen latency while 50 of them are typed into
// at once. Each launcher gets its own terminal emulator (libvterm), which
// also answers the terminal queries.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench.h"
#include "tests/support/launcher_screens.h"

extern char** environ;

using namespace e2e;

namespace bench {

namespace {

const char kFirm[] = "KALVIR d.o.o. Zagreb";
const int kScheme = 2;
const int kTypists = 50;
const int kRounds = 20;
const int kKeyTimeoutMs = 2000;
const int kQuietMs = 10;  // no output for so long: a launcher is done for now

struct Launcher {
  int master = -1;
  pid_t pid = -1;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  uint64_t bytes = 0;
  std::string held;  // output not yet given to the emulator
  double spawned_ms = 0, ready_ms = -1;
  double read_ms = 0;  // when output last came
  // While a key is out: where each read ended in held, and when it came, so
  // that the read that completed the screen is found afterwards.
  bool timing = false;
  std::vector<std::pair<size_t, double>> reads;
  double key_ms = -1, done_ms = -1;
  bool closed = false;
};

void answer(const char* s, size_t len, void* user) {
  const int fd = *static_cast<int*>(user);
  while (len > 0 && fd >= 0) {
    const ssize_t n = ::write(fd, s, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    s += n;
    len -= size_t(n);
  }
}

// The emulator's screen as the pty harness reads one: characters and colours.
PtyScreen::Snapshot snapshot(const Launcher& l) {
  PtyScreen::Snapshot s;
  s.rows = 25;
  s.cols = 80;
  s.cells.reserve(25 * 80);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) s.cells.push_back(vterm_cell(l.screen, r, c));
  return s;
}

// Whether the emulator shows the model, characters and colours. Colours are
// worked out only where they change from the cell before.
bool shows_all(const Launcher& l, const ScreenModel& model) {
  PtyScreen::Snapshot one;
  one.rows = one.cols = 1;
  one.cells.resize(1);
  VTermColor fg{}, bg{};
  int flags = -1, attr = 0;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      VTermScreenCell vc;
      vterm_screen_get_cell(l.screen, VTermPos{r, c}, &vc);
      const ScreenModel::Cell& want = model.at(r + 1, c + 1);
      if ((vc.chars[0] ? vc.chars[0] : ' ') != dos_char_code_point(want.ch)) return false;
      const int f = int(vc.attrs.bold) | int(vc.attrs.blink) << 1 | int(vc.attrs.reverse) << 2;
      if (f != flags || !vterm_color_is_equal(&vc.fg, &fg) || !vterm_color_is_equal(&vc.bg, &bg)) {
        flags = f;
        fg = vc.fg;
        bg = vc.bg;
        one.cells[0] = vterm_cell(l.screen, r + 1, c + 1);
        attr = one.dos_attr_at(1, 1);
      }
      if (attr != want.attr) return false;
    }
  return true;
}

class Crowd {
 public:
  explicit Crowd(const TempDir& dir) : dir_(dir) {
    ep_ = epoll_create1(EPOLL_CLOEXEC);
    for (char** e = environ; *e; ++e) {
      const std::string s = *e;
      const std::string name = s.substr(0, s.find('='));
      if (name == "COLORTERM" || name == "LINES" || name == "COLUMNS" || name == "TERM" ||
          name.rfind("KALVIR_", 0) == 0)
        continue;
      env_.push_back(s);
    }
    env_.push_back("TERM=xterm-256color");
    for (auto& s : env_) envp_.push_back(s.data());
    envp_.push_back(nullptr);
    program_ = bin_path("kalvir");
  }
  ~Crowd() { end_all(); }

  std::vector<Launcher>& all() { return l_; }

  bool spawn(size_t count) {
    l_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      if (!spawn_one()) return false;
      pump(0, false);
    }
    return true;
  }

  // Reads what came within timeout_ms; feed: give it to the emulators at once.
  void pump(int timeout_ms, bool feed) {
    epoll_event ev[128];
    const int n = epoll_wait(ep_, ev, 128, timeout_ms);
    const double at = now_ms();
    char buf[16384];
    for (int i = 0; i < n; ++i) {
      Launcher& l = l_[ev[i].data.u32];
      for (;;) {
        const ssize_t got = ::read(l.master, buf, sizeof buf);
        if (got > 0) {
          l.bytes += uint64_t(got);
          l.read_ms = at;
          l.held.append(buf, size_t(got));
          if (l.timing) l.reads.emplace_back(l.held.size(), at);
          continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) break;
        l.closed = true;
        epoll_ctl(ep_, EPOLL_CTL_DEL, l.master, nullptr);
        break;
      }
    }
    if (feed) feed_all();
  }

  void feed_all() {
    for (Launcher& l : l_) feed(l, nullptr);
  }

  // Gives the launcher's output to its emulator; with a model, read by read
  // until the emulator shows it, and done_ms becomes the time of that read.
  void feed(Launcher& l, const ScreenModel* model) {
    size_t from = 0;
    if (model) {
      for (const auto& [end, at] : l.reads) {
        vterm_input_write(l.vt, l.held.data() + from, end - from);
        from = end;
        if (l.done_ms < 0 && shows_all(l, *model)) l.done_ms = at;
      }
    }
    if (from < l.held.size()) vterm_input_write(l.vt, l.held.data() + from, l.held.size() - from);
    l.held.clear();
    l.reads.clear();
  }

  // Reads until nothing comes for quiet_ms (or until timeout_ms).
  void settle(int quiet_ms, int timeout_ms) {
    const double end = now_ms() + timeout_ms;
    uint64_t before = total_bytes();
    double quiet_since = now_ms();
    while (now_ms() < end) {
      pump(10, true);
      const uint64_t b = total_bytes();
      if (b != before) {
        before = b;
        quiet_since = now_ms();
      } else if (now_ms() - quiet_since >= quiet_ms) {
        break;
      }
    }
  }

  uint64_t total_bytes() const {
    uint64_t b = 0;
    for (const Launcher& l : l_) b += l.bytes;
    return b;
  }

  void key(Launcher& l, VTermKey k) { vterm_keyboard_key(l.vt, k, VTERM_MOD_NONE); }

  // Hangs every launcher up and reaps it; those that do not end in 3 s are killed.
  void end_all() {
    for (Launcher& l : l_) {
      if (l.master >= 0) ::close(l.master);
      l.master = -1;
    }
    const double end = now_ms() + 3000;
    for (Launcher& l : l_) {
      while (l.pid > 0) {
        const pid_t r = waitpid(l.pid, nullptr, WNOHANG);
        if (r == l.pid || (r < 0 && errno != EINTR)) {
          l.pid = -1;
        } else if (now_ms() > end) {
          kill(l.pid, SIGKILL);
          waitpid(l.pid, nullptr, 0);
          l.pid = -1;
        } else {
          usleep(1000);
        }
      }
      if (l.vt) vterm_free(l.vt);
      l.vt = nullptr;
    }
    l_.clear();
    if (ep_ >= 0) ::close(ep_);
    ep_ = -1;
  }

 private:
  bool spawn_one() {
    Launcher l;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int slave = -1;
    if (openpty(&l.master, &slave, nullptr, nullptr, &ws) != 0) return false;
    fcntl(l.master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    char* argv[] = {program_.data(), nullptr};
    l.spawned_ms = now_ms();
    l.pid = fork();
    if (l.pid == 0) {
      if (login_tty(slave) != 0) _exit(126);
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      signal(SIGPIPE, SIG_DFL);
      execve(argv[0], argv, envp_.data());
      _exit(127);
    }
    ::close(slave);
    if (l.pid < 0) {
      ::close(l.master);
      return false;
    }
    fcntl(l.master, F_SETFL, fcntl(l.master, F_GETFL) | O_NONBLOCK);
    l_.push_back(l);
    Launcher& kept = l_.back();
    kept.vt = vterm_new(25, 80);
    vterm_set_utf8(kept.vt, 1);
    vterm_output_set_callback(kept.vt, answer, &kept.master);
    kept.screen = vterm_obtain_screen(kept.vt);
    vterm_screen_enable_altscreen(kept.screen, 1);
    vterm_screen_reset(kept.screen, 1);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = uint32_t(l_.size() - 1);
    epoll_ctl(ep_, EPOLL_CTL_ADD, kept.master, &ev);
    return true;
  }

  const TempDir& dir_;
  int ep_ = -1;
  std::vector<std::string> env_;
  std::vector<char*> envp_;
  std::string program_;
  std::vector<Launcher> l_;
};

void raise_limits(size_t count) {
  rlimit r;
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < count * 2 + 64) {
    r.rlim_cur = std::min<rlim_t>(r.rlim_max, rlim_t(count * 2 + 64));
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

std::string label(size_t n, const char* what) { return std::to_string(n) + " launchers: " + what; }

bool run_one(size_t count) {
  raise_limits(count);
  TempDir dir;
  dir.write("PARAM.MEM", param_mem('0' + kScheme, kFirm));
  const std::string date = weekday_date_now();
  const ScreenModel menu = menu_screen(kScheme, kFirm, date, 1);
  const ScreenModel second = menu_screen(kScheme, kFirm, date, 2);
  Crowd crowd(dir);
  std::vector<Launcher>& all = crowd.all();

  // Start-up: all at once, each timed from its fork to its first complete screen.
  const double t0 = now_ms();
  if (!crowd.spawn(count)) {
    std::fprintf(stderr, "kalvir_bench: could not start %zu launchers\n", count);
    return false;
  }
  const double deadline = now_ms() + 60000;
  size_t ready = 0;
  while (ready < count && now_ms() < deadline) {
    crowd.pump(20, false);
    for (Launcher& l : all) {
      if (l.held.empty()) continue;
      vterm_input_write(l.vt, l.held.data(), l.held.size());
      l.held.clear();
      if (l.ready_ms < 0 && shows_all(l, menu)) {
        l.ready_ms = l.read_ms;
        ++ready;
      }
    }
  }
  if (ready < count) {
    std::fprintf(stderr, "kalvir_bench: %zu of %zu launchers showed their menu in 60 s\n", ready, count);
    return false;
  }
  std::vector<double> start_cpu;
  for (const Launcher& l : all) start_cpu.push_back(cpu_ms(l.pid));
  add(label(count, "CPU of one launcher to its first screen, median"), median(start_cpu), "ms", "", -1, 3);
  double last_ready = 0;
  for (const Launcher& l : all) last_ready = std::max(last_ready, l.ready_ms);
  add(label(count, "start-up of the last one started"), all.back().ready_ms - all.back().spawned_ms, "ms");
  add(label(count, "all started, to the last complete screen"), last_ready - t0, "ms");

  // Idle: every launcher waits for a key.
  crowd.settle(300, 5000);
  double c0 = 0, c1 = 0;
  for (const Launcher& l : all) c0 += cpu_ms(l.pid);
  const uint64_t b0 = crowd.total_bytes();
  const double idle_end = now_ms() + 5000;
  while (now_ms() < idle_end) crowd.pump(int(std::max(1.0, idle_end - now_ms())), true);
  for (const Launcher& l : all) c1 += cpu_ms(l.pid);
  const double idle = c1 - c0;
  add(label(count, "CPU of all while idle for 5 s"), idle, "ms", "0 ms", idle < 0.001, 3);
  if (crowd.total_bytes() != b0) std::fprintf(stderr, "kalvir_bench: output came while idle\n");

  std::vector<double> pss, rss, dirty;
  for (const Launcher& l : all) {
    pss.push_back(rollup_kb(l.pid, "Pss:"));
    rss.push_back(rollup_kb(l.pid, "Rss:"));
    dirty.push_back(rollup_kb(l.pid, "Private_Dirty:"));
  }
  auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? -1 : s / double(v.size());
  };
  const double pss_mean = mean(pss);
  const double pss_max = *std::max_element(pss.begin(), pss.end());
  add(label(count, "PSS per launcher, mean"), pss_mean, "kB", "< 1024 kB", pss_mean < 1024, 0);
  add(label(count, "PSS per launcher, largest"), pss_max, "kB", "< 1024 kB", pss_max < 1024, 0);
  add(label(count, "private dirty memory per launcher, mean"), mean(dirty), "kB", "", -1, 0);
  add(label(count, "RSS per launcher (shared pages counted whole), mean"), mean(rss), "kB", "", -1, 0);

  // Typing into up to 50 at once: Down, then Up, each timed to the read
  // after which the launcher's emulator shows the whole screen that key
  // leads to. The output is given to the emulators only once every typed-into
  // launcher has been quiet for a while, so that looking at the screens
  // delays no read.
  const size_t typists = std::min<size_t>(count, kTypists);
  const VTermKey keys[2] = {VTERM_KEY_DOWN, VTERM_KEY_UP};
  const ScreenModel* after[2] = {&second, &menu};
  std::vector<double> latency;
  size_t incomplete = 0, wrong = 0;
  std::string first_wrong;
  for (int round = 0; round < kRounds && !incomplete && !wrong; ++round) {
    const int k = round % 2;
    const ScreenModel& want = *after[k];
    crowd.feed_all();
    for (size_t i = 0; i < typists; ++i) {
      Launcher& l = all[i];
      l.timing = true;
      l.done_ms = -1;
      l.key_ms = now_ms();
      crowd.key(l, keys[k]);
    }
    const double end = now_ms() + kKeyTimeoutMs;
    for (;;) {
      crowd.pump(5, false);
      const double t = now_ms();
      bool quiet = true, pending = false;
      for (size_t i = 0; i < typists; ++i) {
        const Launcher& l = all[i];
        if (l.done_ms >= 0) continue;
        pending = true;
        if (l.reads.empty() || t - l.read_ms < kQuietMs) quiet = false;
      }
      if (!pending) break;
      if (!quiet && t < end) continue;
      pending = false;
      for (size_t i = 0; i < typists; ++i) {
        Launcher& l = all[i];
        if (l.done_ms >= 0) continue;
        crowd.feed(l, &want);
        pending = pending || l.done_ms < 0;
      }
      if (!pending || t >= end) break;
    }
    for (size_t i = 0; i < typists; ++i) {
      Launcher& l = all[i];
      l.timing = false;
      crowd.feed(l, nullptr);
    }
    // The screens after the key, once all is quiet again.
    crowd.settle(10, 1000);
    for (size_t i = 0; i < typists; ++i) {
      Launcher& l = all[i];
      if (l.done_ms < 0) {
        ++incomplete;
      } else {
        latency.push_back(l.done_ms - l.key_ms);
      }
      const std::string d = differences(snapshot(l), want);
      if (d.empty()) continue;
      if (!wrong++) first_wrong = "launcher " + std::to_string(i) + ", key " + std::to_string(round + 1) + ":\n" + d;
    }
  }
  if (incomplete || wrong) {
    std::fprintf(stderr, "kalvir_bench: %zu keys had no complete screen in %d ms, %zu screens wrong after them\n%s",
                 incomplete, kKeyTimeoutMs, wrong, first_wrong.c_str());
  }
  const double med = median(latency), p99 = percentile(latency, 99);
  const std::string who = std::to_string(typists) + " typed into";
  add(label(count, ("key to complete screen, median, " + who).c_str()), med, "ms");
  add(label(count, ("key to complete screen, p99, " + who).c_str()), p99, "ms", "< 1 ms", p99 >= 0 && p99 < 1);
  crowd.end_all();
  return !incomplete && !wrong;
}

}  // namespace

bool run_crowd(const std::vector<int>& sizes) {
  add_heading("Many launchers at once, each in its own pty");
  bool ok = true;
  for (int n : sizes) ok = run_one(size_t(n)) && ok;
  return ok;
}

}  // namespace bench
