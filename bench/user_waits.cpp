// What a user waits for: the hot letter to the module's complete screen and
// Esc in the module to the complete menu, on a terminal that speaks the
// kitty keyboard protocol and on one that does not.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "bench.h"
#include "tests/support/launcher_screens.h"

using namespace e2e;

namespace bench {

namespace {

const char kFirm[] = "KALVIR d.o.o. Zagreb";
const int kScheme = 2;

constexpr int kEsc = 27;

// A key (kEsc or a letter) as the terminal sends it under the kitty flags in
// force (press and, with event types, release), or as plain bytes without.
std::string key_bytes(const PtyScreen& t, int code) {
  const int flags = t.kitty_flags();
  const bool text = code != kEsc;
  if (!(flags & (text ? 8 : 1))) return std::string(1, char(code));
  std::string s = "\x1b[" + std::to_string(code);
  if (text && (flags & 16)) s += ";;" + std::to_string(code);
  s += 'u';
  if (flags & 2) s += "\x1b[" + std::to_string(code) + ";1:3u";
  return s;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Time from t0 to the read that made pred hold; -1 on timeout.
double until(PtyScreen* t, double t0, const std::function<bool(const PtyScreen&)>& pred, int timeout_ms = 10000) {
  const bool ok = t->wait_for(pred, timeout_ms);
  return ok ? double(t->last_output_us()) / 1000.0 - t0 : -1;
}

}  // namespace

bool prepare_module_folder(const TempDir& dir, int scheme, const char* firm) {
  dir.write("PARAM.MEM", param_mem(uint8_t('0' + scheme), firm));
  // A copy: the DOS layer does not follow links out of the drive's folder.
  const std::string image = read_file(bin_path("modules/GLOK.EXE"));
  if (image.empty()) return false;
  dir.write("GLOK.EXE", image, true);
  return true;
}

bool measure_user_waits(const TempDir& dir, int scheme, const char* firm, bool kitty, int rounds, UserWaits* out) {
  const std::string date = weekday_date_now();
  const ScreenModel menu = menu_screen(scheme, firm, date);
  auto menu_shown = [&](const PtyScreen& p) { return differences(p, menu).empty(); };
  PtyScreen t;
  StartOptions o;
  o.cwd = dir.path();
  o.kitty_keyboard = kitty;
  const double t0 = now_ms();
  if (!t.start({bin_path("kalvir")}, o)) return false;
  out->first_screen_ms = until(&t, t0, menu_shown);
  if (out->first_screen_ms < 0) return false;
  t.settle(100);

  // The module's complete screen, taken once it has settled.
  t.type(key_bytes(t, 'g'));
  if (until(&t, 0, [](const PtyScreen& p) {
        return p.row_text(6).find("Zamjena za pravi modul") != std::string::npos;
      }) < 0)
    return false;
  t.settle(300);
  const PtyScreen::Snapshot module = t.snapshot();
  t.type(key_bytes(t, kEsc));
  if (until(&t, 0, menu_shown) < 0) return false;
  t.settle(100);

  for (int i = 0; i < rounds; ++i) {
    double s = now_ms();
    t.type(key_bytes(t, 'g'));
    const double in = until(&t, s, [&](const PtyScreen& p) { return same_screen(p, module); });
    if (in < 0) return false;
    out->to_module_ms.push_back(in);
    t.settle(50);
    s = now_ms();
    if (t.kitty_flags() & 1) ++out->kitty_escs;
    t.type(key_bytes(t, kEsc));
    const double back = until(&t, s, menu_shown);
    if (back < 0) return false;
    out->to_menu_ms.push_back(back);
    t.settle(50);
  }
  return true;
}

// CPU of the module (and of the launcher waiting for it) while the module
// waits 5 s for a key. On the kitty terminal the module first shows a held
// Left Shift and its release, so that it is measured with the shift state
// live.
bool measure_module_idle(const TempDir& dir, bool kitty, double* module_ms, double* launcher_ms) {
  const std::string date = weekday_date_now();
  const ScreenModel menu = menu_screen(kScheme, kFirm, date);
  PtyScreen t;
  StartOptions o;
  o.cwd = dir.path();
  o.kitty_keyboard = kitty;
  if (!t.start({bin_path("kalvir")}, o)) return false;
  if (!t.wait_for([&](const PtyScreen& p) { return differences(p, menu).empty(); }, 10000)) return false;
  t.settle(100);
  t.type(key_bytes(t, 'g'));
  auto held_shown = [](const char* name) {
    return [name](const PtyScreen& p) { return p.row_text(8).find(name) != std::string::npos; };
  };
  if (!t.wait_for(held_shown("0  nijedna"), 10000)) return false;
  if (kitty) {
    if (!t.wait_for([](const PtyScreen& p) { return (p.kitty_flags() & 2) != 0; }, 5000)) return false;
    t.type("\x1b[57441;2u");
    if (!t.wait_for(held_shown("3  lijevi Shift"), 5000)) return false;
    t.type("\x1b[57441;1:3u");
    if (!t.wait_for(held_shown("0  nijedna"), 5000)) return false;
  }
  t.settle(300);
  const std::vector<int> children = child_pids(t.pid());
  if (children.size() != 1) return false;
  const double m0 = cpu_ms(children[0]), l0 = cpu_ms(t.pid());
  t.wait_for([](const PtyScreen&) { return false; }, 5000);
  const double m1 = cpu_ms(children[0]), l1 = cpu_ms(t.pid());
  *module_ms = m0 < 0 || m1 < 0 ? -1 : m1 - m0;
  *launcher_ms = l0 < 0 || l1 < 0 ? -1 : l1 - l0;
  t.type(key_bytes(t, kEsc));
  return t.wait_for([&](const PtyScreen& p) { return differences(p, menu).empty(); }, 5000);
}

bool run_user_waits() {
  add_heading("What a user waits for around a module (GLOK stand-in, median of 10)");
  TempDir dir;
  if (!prepare_module_folder(dir, kScheme, kFirm)) {
    std::fprintf(stderr, "kalvir_bench: modules/GLOK.EXE is missing\n");
    return false;
  }
  UserWaits with, without;
  if (!measure_user_waits(dir, kScheme, kFirm, true, 10, &with) ||
      !measure_user_waits(dir, kScheme, kFirm, false, 10, &without)) {
    std::fprintf(stderr, "kalvir_bench: the module round trip did not come\n");
    return false;
  }
  if (with.kitty_escs != 10 || without.kitty_escs != 0)
    std::fprintf(stderr, "kalvir_bench: Esc went in kitty's form %d times of 10 on the kitty terminal\n",
                 with.kitty_escs);
  const double in_k = median(with.to_module_ms), back_k = median(with.to_menu_ms);
  const double in_p = median(without.to_module_ms), back_p = median(without.to_menu_ms);
  add("hot letter to the module's complete screen, kitty terminal", in_k, "ms", "< 13 ms (an emulator)", in_k < 13);
  add("Esc in the module to the complete menu, kitty terminal", back_k, "ms", "< 13 ms, no Esc wait", back_k < 13);
  add("hot letter to the module's complete screen, other terminal", in_p, "ms", "< 13 ms (an emulator)", in_p < 13);
  add("Esc in the module to the complete menu, other terminal", back_p, "ms", "< 63 ms (lone-Esc wait 50 + 13)",
      back_p < 63);

  for (const bool kitty : {true, false}) {
    double module = -1, launcher = -1;
    if (!measure_module_idle(dir, kitty, &module, &launcher)) {
      std::fprintf(stderr, "kalvir_bench: the module's idle wait could not be measured\n");
      return false;
    }
    const std::string where = kitty ? "kitty terminal (shift state live)" : "other terminal";
    add("CPU of the module while waiting 5 s for a key, " + where, module, "ms", "0 ms", module >= 0 && module < 0.001,
        3);
    add("CPU of the launcher meanwhile, " + where, launcher, "ms", "0 ms", launcher >= 0 && launcher < 0.001, 3);
  }
  return true;
}

}  // namespace bench
