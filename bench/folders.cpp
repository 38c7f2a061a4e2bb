// Folders of many files: the launcher's first screen and the hot letter to
// the module's screen in a folder of 10,000 long names beside one of 10
// names, and the file picker's first page over 10,000 long names beside
// 10,000 8.3 names.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench.h"
#include "platform/headless/headless.h"
#include "platform/pc/machine.h"
#include "tests/support/launcher_screens.h"
#include "toolkit/file_picker.h"

using namespace e2e;

namespace bench {

namespace {

const char kFirm[] = "KALVIR d.o.o. Zagreb";
const int kScheme = 2;
const int kMany = 10000;

// count empty files: long host names that share their first words (so that
// every alias has the same name part), or 8.3 names.
bool fill(const TempDir& dir, int count, bool long_names) {
  char name[128];
  for (int i = 0; i < count; ++i) {
    if (long_names)
      std::snprintf(name, sizeof name, "Izvje\xC5\xA1taj o prometu za razdoblje %05d.txt", i);
    else
      std::snprintf(name, sizeof name, "F%07d.TXT", i);
    const int fd = ::open(dir.file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
  }
  return true;
}

// The file picker in this process over a folder: the time from the call to
// its first wait for a key, the first page shown; cold lists the folder
// afresh each time (its time is moved, as a change would move it).
double picker_first_page(const TempDir& dir, bool cold, int rounds, double* heap_kb = nullptr) {
  char here[PATH_MAX];
  if (!::getcwd(here, sizeof here) || ::chdir(dir.path().c_str()) != 0) return -1;
  const char* drives = std::getenv("KALVIR_DRIVES");
  const std::string saved = drives ? drives : "";
  ::unsetenv("KALVIR_DRIVES");
  std::vector<double> times;
  pc::Headless& m = pc::boot_headless();
  const size_t heap0 = mallinfo2().uordblks;
  for (int i = 0; i <= rounds; ++i) {
    if (cold) {
      timespec t[2];
      t[0].tv_nsec = UTIME_OMIT;
      clock_gettime(CLOCK_REALTIME, &t[1]);
      t[1].tv_sec -= 10 + i;
      ::utimensat(AT_FDCWD, dir.path().c_str(), t, 0);
    }
    double shown = -1;
    m.queue_step([&] { shown = now_ms(); });
    m.queue_key(0x011B);
    char dest[14];
    const double t0 = now_ms();
    pick_file(dest, "*.*", 2, 10, 20, 30, 0x1F, 0x70);
    if (i > 0 && shown >= 0) times.push_back(shown - t0);  // the first warms the caches
    // What the folder's view and the search kept take.
    if (i == 0 && heap_kb) *heap_kb = double(mallinfo2().uordblks - heap0) / 1024.0;
  }
  pc::shutdown_machine();
  // Booting wrote the drives for children; the launchers started later
  // must not inherit them.
  if (drives) {
    ::setenv("KALVIR_DRIVES", saved.c_str(), 1);
  } else {
    ::unsetenv("KALVIR_DRIVES");
  }
  if (::chdir(here) != 0) return -1;
  return times.size() == size_t(rounds) ? median(times) : -1;
}

std::string within(double base, double plus) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "<= %.2f ms (10 names + %.0f)", base + plus, plus);
  return buf;
}

std::string times_of(double base, double factor) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "<= %.2f ms (%.0fx 8.3 names)", base * factor, factor);
  return buf;
}

}  // namespace

bool run_folders() {
  add_heading("Folders: 10 names beside 10,000 long names (medians)");
  TempDir few, many, short_names;
  if (!prepare_module_folder(few, kScheme, kFirm) || !prepare_module_folder(many, kScheme, kFirm) ||
      !fill(few, 8, true) || !fill(many, kMany - 2, true) || !fill(short_names, kMany, false)) {
    std::fprintf(stderr, "kalvir_bench: the folders could not be made\n");
    return false;
  }
  UserWaits a, b;
  std::vector<double> first_a, first_b;
  for (int i = 0; i < 5; ++i) {
    UserWaits wa, wb;
    if (!measure_user_waits(few, kScheme, kFirm, true, i == 0 ? 10 : 0, &wa) ||
        !measure_user_waits(many, kScheme, kFirm, true, i == 0 ? 10 : 0, &wb)) {
      std::fprintf(stderr, "kalvir_bench: the launcher did not come up in the folders\n");
      return false;
    }
    first_a.push_back(wa.first_screen_ms);
    first_b.push_back(wb.first_screen_ms);
    if (i == 0) {
      a = wa;
      b = wb;
    }
  }
  const double fa = median(first_a), fb = median(first_b);
  add("launcher's first complete screen, 10 names", fa, "ms");
  add("launcher's first complete screen, 10,000 long names", fb, "ms", within(fa, 2), fb <= fa + 2);
  const double ma = median(a.to_module_ms), mb = median(b.to_module_ms);
  add("hot letter to the module's complete screen, 10 names", ma, "ms");
  add("hot letter to the module's complete screen, 10,000 long names", mb, "ms", within(ma, 2), mb <= ma + 2);
  const double ea = median(a.to_menu_ms), eb = median(b.to_menu_ms);
  add("Esc in the module to the complete menu, 10 names", ea, "ms");
  add("Esc in the module to the complete menu, 10,000 long names", eb, "ms", within(ea, 2), eb <= ea + 2);

  const double p_short = picker_first_page(short_names, true, 10);
  double heap_long = -1;
  const double p_long = picker_first_page(many, true, 10, &heap_long);
  const double p_short_warm = picker_first_page(short_names, false, 10);
  const double p_long_warm = picker_first_page(many, false, 10);
  const double p_few = picker_first_page(few, true, 10);
  add("file picker's first page, 10 names, folder listed afresh", p_few, "ms", "", -1, 3);
  add("file picker's first page, 10,000 8.3 names, folder listed afresh", p_short, "ms", "", -1, 3);
  add("file picker's first page, 10,000 long names, folder listed afresh", p_long, "ms", times_of(p_short, 3),
      p_long >= 0 && p_long <= 3 * p_short, 3);
  add("heap the kept view and search of 10,000 long names take", heap_long, "kB", "", -1, 0);
  add("file picker's first page, 10,000 8.3 names, folder unchanged", p_short_warm, "ms", "", -1, 3);
  add("file picker's first page, 10,000 long names, folder unchanged", p_long_warm, "ms", times_of(p_short_warm, 3),
      p_long_warm >= 0 && p_long_warm <= 3 * p_short_warm, 3);
  return true;
}

}  // namespace bench
