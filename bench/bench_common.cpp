// Clocks, statistics, process figures and the table.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench.h"

namespace bench {

namespace {

// One line of the printed table, either a figure or, with heading set, a section title held in
// what.
struct Row {
  std::string what, value, aim, verdict;
  bool heading = false;
};
// Rows in the order they were added; print_table reads them without clearing them.
std::vector<Row> table;

}  // namespace

// The steady clock does not jump when the system time is set, so only differences between two
// calls mean anything. Microseconds stay as the fraction: 1234567 us gives 1234.567.
double now_ms() {
  using namespace std::chrono;
  return double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
}

double median(std::vector<double> v) { return percentile(std::move(v), 50); }

double percentile(std::vector<double> v, double p) {
  // No samples give -1, which add shows as "n/a".
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  if (p >= 100) return v.back();
  // The nearest rank.
  size_t rank = size_t(std::ceil(p / 100.0 * double(v.size())));
  // p = 0 gives rank 0, and rank - 1 would wrap around.
  if (rank == 0) rank = 1;
  // An even count has two middle values: 1, 2, 3, 10 give 2.5, where the nearest rank alone would
  // give 2.
  if (p == 50 && v.size() % 2 == 0) return (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  return v[rank - 1];
}

// From the scheduler's nanosecond count, else from utime and stime.
double cpu_ms(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  if (sched >> ns) return double(ns) / 1e6;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The name in parentheses may itself hold spaces or ")", so fields are counted from the last
  // one.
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
  // Clock ticks are coarse: at 100 per second, 3 ticks make 30 ms.
  return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double rollup_kb(pid_t pid, const char* wanted) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  double kb = 0;
  std::string unit;
  while (f >> key) {
    if (key == wanted) {
      f >> kb >> unit;
      return kb;
    }
    // Skips the rest of the line, so that the next word read is again a key.
    f.ignore(1 << 12, '\n');
  }
  return -1;
}

void add(const std::string& what, double value, const char* unit, const std::string& aim, int met, int decimals) {
  char buf[64];
  if (value < 0) {
    std::snprintf(buf, sizeof buf, "n/a");
    // A failed measurement overrides the caller's verdict: -1 would pass a test such as "value <=
    // limit", yet with an aim it counts as missed.
    met = aim.empty() ? -1 : 0;
  } else {
    std::snprintf(buf, sizeof buf, "%.*f %s", decimals, value, unit);
  }
  table.push_back({what, buf, aim, met < 0 ? "" : met ? "met" : "MISSED"});
  std::fprintf(stderr, "  %s: %s\n", what.c_str(), buf);
}

void add_heading(const std::string& title) { table.push_back({title, "", "", "", true}); }

void print_table() {
  // The starting widths fit the column titles "value" and "aim".
  size_t w = 0, wv = 5, wa = 3;
  for (const Row& r : table)
    if (!r.heading) {
      w = std::max(w, r.what.size());
      wv = std::max(wv, r.value.size());
      wa = std::max(wa, r.aim.size());
    }
  std::printf("%-*s  %-*s  %-*s  %s\n", int(w), "KALVIR launcher, 80x25 pty, xterm-256color", int(wv), "value",
              int(wa), "aim", "");
  for (const Row& r : table) {
    if (r.heading) {
      std::printf("\n%s\n%s\n", r.what.c_str(), std::string(r.what.size(), '-').c_str());
      continue;
    }
    std::printf("%-*s  %-*s  %-*s  %s\n", int(w), r.what.c_str(), int(wv), r.value.c_str(), int(wa), r.aim.c_str(),
                r.verdict.c_str());
  }
}

bool same_screen(const e2e::PtyScreen& t, const e2e::PtyScreen::Snapshot& ref) {
  // Sizes must agree first, since the loops index both screens by ref's rows and columns, counted
  // from 1.
  if (ref.rows != t.rows() || ref.cols != t.cols()) return false;
  for (int r = 1; r <= ref.rows; ++r)
    for (int c = 1; c <= ref.cols; ++c) {
      const e2e::Cell cell = t.cell(r, c);
      if (cell.utf8 != ref.at(r, c).utf8) return false;
      if (t.dos_attr_at(r, c) != ref.dos_attr_at(r, c)) return false;
    }
  return true;
}

}  // namespace bench
