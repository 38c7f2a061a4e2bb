// Shared helpers of the benchmarks: clocks, statistics, process figures and
// the table of figures printed with their aims.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/pty_screen.h"

namespace bench {

double now_ms();
double median(std::vector<double> v);
double percentile(std::vector<double> v, double p);  // p in 0..100
// CPU time of a process so far, in milliseconds; -1 when unknown.
double cpu_ms(pid_t pid);
// A figure of a process's smaps_rollup in kB ("Pss:", "Rss:", ...); -1
// when unknown.
double rollup_kb(pid_t pid, const char* key);

// One figure and its aim. met: 1 met, 0 missed, -1 no aim to judge.
void add(const std::string& what, double value, const char* unit, const std::string& aim = "", int met = -1,
         int decimals = 2);
void add_heading(const std::string& title);
void print_table();

// Whether the terminal shows exactly the snapshot (characters and colours).
bool same_screen(const e2e::PtyScreen& t, const e2e::PtyScreen::Snapshot& ref);

// Sections; each returns false when it could not measure.
bool run_basic();
bool run_user_waits();
bool run_folders();
bool run_crowd(const std::vector<int>& sizes);

}  // namespace bench

namespace bench {

// What a user waits for around a module, in a folder that holds PARAM.MEM
// and GLOK.EXE: the launcher's first complete screen, the hot letter "g" to
// the module's complete screen, and Esc in the module to the complete menu
// again. kitty: the terminal answers the kitty keyboard query (and Esc is
// then sent as kitty sends it).
struct UserWaits {
  double first_screen_ms = -1;
  std::vector<double> to_module_ms, to_menu_ms;
  int kitty_escs = 0;  // Esc keys sent in kitty's form
};
bool measure_user_waits(const e2e::TempDir& dir, int scheme, const char* firm, bool kitty, int rounds,
                        UserWaits* out);
// A folder ready for measure_user_waits: PARAM.MEM and a copy of GLOK.EXE.
bool prepare_module_folder(const e2e::TempDir& dir, int scheme, const char* firm);

}  // namespace bench
