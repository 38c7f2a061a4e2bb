// Figures of the launcher on a pseudo-terminal: start-up time, bytes
// written, key latency, idle CPU and the time to start a module program.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "platform/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/terminal/terminal.h"
#include "tests/support/launcher_screens.h"

using namespace e2e;

namespace {

const char kFirm[] = "KALVIR d.o.o. Zagreb";
const int kScheme = 2;

double now_ms() {
  using namespace std::chrono;
  return double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// CPU time of a process so far, in milliseconds: from the scheduler's
// nanosecond count, else from utime and stime in clock ticks.
double cpu_ms(int pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  if (sched >> ns) return double(ns) / 1e6;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close = s.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream in(s.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // Fields after the name: state is field 3; utime and stime are 14 and 15.
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

struct Row {
  std::string what;
  std::string value;
};
std::vector<Row> table;

void add(const std::string& what, double value, const char* unit, int decimals = 2) {
  char buf[64];
  if (value < 0) std::snprintf(buf, sizeof buf, "n/a");
  else std::snprintf(buf, sizeof buf, "%.*f %s", decimals, value, unit);
  table.push_back({what, buf});
}

bool started(PtyScreen* t, const TempDir& dir, const ScreenModel& menu) {
  if (!start_launcher(t, dir)) return false;
  return wait_for_screen(t, menu).empty();
}

}  // namespace

int main() {
  if (access(bin_path("kalvir").c_str(), X_OK) != 0) {
    std::fprintf(stderr, "kalvir_bench: %s is missing\n", bin_path("kalvir").c_str());
    return 1;
  }
  TempDir dir;
  dir.write("PARAM.MEM", param_mem('0' + kScheme, kFirm));
  dir.write_script("GLOK.EXE", "printf '~'");
  const std::string date = weekday_date_now();
  const ScreenModel menu = menu_screen(kScheme, kFirm, date);

  // Start-up to the first complete screen (title and menu).
  std::vector<double> startup;
  double title_bytes = -1;
  for (int i = 0; i < 10; ++i) {
    PtyScreen t;
    const double t0 = now_ms();
    if (!start_launcher(&t, dir)) break;
    const bool ok = t.wait_for([&](const PtyScreen& p) { return differences(p, menu).empty(); }, 5000);
    const double t1 = now_ms();
    if (!ok) {
      std::fprintf(stderr, "kalvir_bench: the first screen did not come:\n%s", differences(t, menu).c_str());
      return 1;
    }
    startup.push_back(t1 - t0);
    t.settle(100);
    if (i == 0) title_bytes = double(t.bytes_received());
  }
  add("start-up to the first complete screen (median of 10)", median(startup), "ms");
  add("bytes for the whole first screen", title_bytes, "B", 0);

  PtyScreen t;
  if (!started(&t, dir, menu)) {
    std::fprintf(stderr, "kalvir_bench: the launcher did not start\n");
    return 1;
  }

  // One Down: two entries and the description change.
  {
    const uint64_t before = t.bytes_received();
    t.press(PtyScreen::Key::Down);
    t.settle(100);
    add("bytes for one Down in the menu", double(t.bytes_received() - before), "B", 0);
    t.press(PtyScreen::Key::Up);
    t.settle(100);
  }

  // Key to the first byte of output it causes.
  {
    std::vector<double> latency, complete;
    for (int i = 0; i < 50; ++i) {
      const uint64_t before = t.bytes_received();
      const double t0 = now_ms();
      t.press(PtyScreen::Key::Down);
      if (!t.wait_for([&](const PtyScreen& p) { return p.bytes_received() > before; }, 2000)) break;
      // When the read that brought the first bytes was done, not when the
      // wait noticed it.
      latency.push_back(double(t.last_output_us()) / 1000.0 - t0);
      t.settle(20);
      complete.push_back(double(t.last_output_us()) / 1000.0 - t0);
    }
    add("key to its first output byte (median of 50 Down)", median(latency), "ms");
    add("key to its complete output (median of 50 Down)", median(complete), "ms");
    t.press(PtyScreen::Key::Home);
    t.settle(100);
  }

  // CPU while the launcher waits 5 s for a key.
  {
    t.settle(100);
    const double c0 = cpu_ms(t.pid());
    t.wait_for([](const PtyScreen&) { return false; }, 5000);
    const double c1 = cpu_ms(t.pid());
    add("CPU time while waiting 5 s for a key", c0 < 0 || c1 < 0 ? -1 : c1 - c0, "ms", 3);
  }

  // The key that starts GLOK to the child's output.
  {
    std::vector<double> module;
    for (int i = 0; i < 10; ++i) {
      if (!wait_for_screen(&t, menu).empty()) break;
      t.clear_output();
      const double t0 = now_ms();
      t.type("g");
      if (!t.wait_for([](const PtyScreen& p) { return p.output().find('~') != std::string::npos; }, 5000)) break;
      module.push_back(now_ms() - t0);
    }
    add("key \"g\" to the module's first output (median of 10)", median(module), "ms");
  }

  // The painter alone: the title screen, then one cell changed, in each
  // colour mode of the terminal front end.
  {
    pc::boot_headless();
    launcher_start_up();
    std::vector<uint8_t> screen(pc::video_page0(), pc::video_page0() + 4000);
    const struct {
      pc::ColourMode mode;
      const char* name;
    } modes[] = {{pc::ColourMode::TrueColour, "24-bit"}, {pc::ColourMode::Palette256, "256-colour"},
                 {pc::ColourMode::Ansi16, "16-colour"}};
    for (auto& m : modes) {
      pc::ScreenPainter painter(m.mode);
      pc::CursorView cursor;
      cursor.shape = pc::kCursorHidden;
      std::string out;
      painter.frame(screen.data(), false, cursor, out);
      const size_t whole = out.size();
      add(std::string("painter, ") + m.name + ": title screen", double(whole), "B", 0);
      std::vector<uint8_t> changed = screen;
      changed[(12 * 80 + 40) * 2] = 'X';
      out.clear();
      painter.frame(changed.data(), false, cursor, out);
      add(std::string("painter, ") + m.name + ": one cell, new character", double(out.size()), "B", 0);
      changed[(12 * 80 + 40) * 2 + 1] = 0x4E;
      out.clear();
      painter.frame(changed.data(), false, cursor, out);
      add(std::string("painter, ") + m.name + ": one cell, new colours", double(out.size()), "B", 0);
    }
    pc::shutdown_machine();
  }

  size_t width = 0;
  for (const Row& r : table) width = std::max(width, r.what.size());
  std::printf("%-*s  %s\n", int(width), "KALVIR launcher, 80x25 pty, xterm-256color", "value");
  std::printf("%s\n", std::string(width + 14, '-').c_str());
  for (const Row& r : table) std::printf("%-*s  %s\n", int(width), r.what.c_str(), r.value.c_str());
  return 0;
}
