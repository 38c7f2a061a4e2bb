// Figures of the launcher on a pseudo-terminal: start-up, bytes written,
// key latency, idle CPU, what a user waits for around a module, folders of
// many files, and many launchers at once.
//
//   kalvir_bench [basic] [waits] [folders] [crowd[=N,N,...]]
// Without arguments every section runs; the crowd with 10, 100 and 500.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench.h"
#include "launcher/launcher.h"
#include "platform/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/terminal/terminal.h"
#include "tests/support/launcher_screens.h"

using namespace e2e;

namespace bench {

namespace {

const char kFirm[] = "KALVIR d.o.o. Zagreb";
const int kScheme = 2;

bool started(PtyScreen* t, const TempDir& dir, const ScreenModel& menu) {
  if (!start_launcher(t, dir)) return false;
  return wait_for_screen(t, menu).empty();
}

}  // namespace

bool run_basic() {
  add_heading("The launcher alone");
  TempDir dir;
  dir.write("PARAM.MEM", param_mem('0' + kScheme, kFirm));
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
    // When the read that completed the screen was done.
    const double t1 = double(t.last_output_us()) / 1000.0;
    if (!ok) {
      std::fprintf(stderr, "kalvir_bench: the first screen did not come:\n%s", differences(t, menu).c_str());
      return false;
    }
    startup.push_back(t1 - t0);
    t.settle(100);
    if (i == 0) title_bytes = double(t.bytes_received());
  }
  add("start-up to the first complete screen (median of 10)", median(startup), "ms");
  add("bytes for the whole first screen", title_bytes, "B", "", -1, 0);

  PtyScreen t;
  if (!started(&t, dir, menu)) {
    std::fprintf(stderr, "kalvir_bench: the launcher did not start\n");
    return false;
  }

  // One Down: two entries and the description change.
  {
    const uint64_t before = t.bytes_received();
    t.press(PtyScreen::Key::Down);
    t.settle(100);
    add("bytes for one Down in the menu", double(t.bytes_received() - before), "B", "", -1, 0);
    t.press(PtyScreen::Key::Up);
    t.settle(100);
  }

  // Key to the first byte of output it causes.
  {
    std::vector<double> latency, complete;
    const double cpu0 = cpu_ms(t.pid());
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
    const double cpu1 = cpu_ms(t.pid());
    add("CPU of the launcher per Down", cpu0 < 0 || cpu1 < 0 ? -1 : (cpu1 - cpu0) / 50, "ms", "", -1, 3);
    t.press(PtyScreen::Key::Home);
    t.settle(100);
  }

  // CPU while the launcher waits 5 s for a key.
  {
    t.settle(100);
    const double c0 = cpu_ms(t.pid());
    t.wait_for([](const PtyScreen&) { return false; }, 5000);
    const double c1 = cpu_ms(t.pid());
    const double used = c0 < 0 || c1 < 0 ? -1 : c1 - c0;
    add("CPU time while waiting 5 s for a key", used, "ms", "0 ms", used >= 0 && used < 0.001, 3);
  }

  // The painter alone: the title screen, then one cell changed, in each
  // colour mode of the terminal front end.
  {
    const char* drives = std::getenv("KALVIR_DRIVES");
    const std::string saved = drives ? drives : "";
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
      add(std::string("painter, ") + m.name + ": title screen", double(whole), "B", "", -1, 0);
      std::vector<uint8_t> changed = screen;
      changed[(12 * 80 + 40) * 2] = 'X';
      out.clear();
      painter.frame(changed.data(), false, cursor, out);
      add(std::string("painter, ") + m.name + ": one cell, new character", double(out.size()), "B", "", -1, 0);
      changed[(12 * 80 + 40) * 2 + 1] = 0x4E;
      out.clear();
      painter.frame(changed.data(), false, cursor, out);
      add(std::string("painter, ") + m.name + ": one cell, new colours", double(out.size()), "B", "", -1, 0);
    }
    pc::shutdown_machine();
    // Booting wrote the drives for children; the launchers started later
    // must not inherit them.
    if (drives) {
      ::setenv("KALVIR_DRIVES", saved.c_str(), 1);
    } else {
      ::unsetenv("KALVIR_DRIVES");
    }
  }

  return true;
}

}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  if (access(bin_path("kalvir").c_str(), X_OK) != 0) {
    std::fprintf(stderr, "kalvir_bench: %s is missing\n", bin_path("kalvir").c_str());
    return 1;
  }
  bool basic = argc < 2, waits = argc < 2, folders = argc < 2, crowd = argc < 2;
  std::vector<int> sizes = {10, 100, 500};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "basic") {
      basic = true;
    } else if (a == "waits") {
      waits = true;
    } else if (a == "folders") {
      folders = true;
    } else if (a.rfind("crowd", 0) == 0) {
      crowd = true;
      if (a.size() > 6 && a[5] == '=') {
        sizes.clear();
        for (const char* p = a.c_str() + 6; *p;) {
          char* end = nullptr;
          const long n = std::strtol(p, &end, 10);
          if (end == p || n < 1 || n > 2000) break;
          sizes.push_back(int(n));
          p = *end == ',' ? end + 1 : end;
        }
      }
    } else {
      std::fprintf(stderr, "usage: kalvir_bench [basic] [waits] [folders] [crowd[=N,N,...]]\n");
      return 2;
    }
  }
  bool ok = true;
  if (basic) ok = run_basic() && ok;
  if (waits) ok = run_user_waits() && ok;
  if (folders) ok = run_folders() && ok;
  if (crowd) ok = run_crowd(sizes) && ok;
  print_table();
  return ok ? 0 : 1;
}
