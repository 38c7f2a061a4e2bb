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

// Plays the terminal's part of the kitty keyboard protocol over what the
// programs write: answers each query (CSI ? u) with flags 0, and follows
// whether a program has pushed flags (CSI > 1 u) or popped them (CSI < u).
class KittyTerminal {
 public:
  KittyTerminal(PtyScreen* t, bool speaks) : t_(t), speaks_(speaks) {}

  void step() {
    if (!speaks_) return;
    const std::string& o = t_->output();
    while (find("\x1b[?u", &query_at_, o)) t_->type("\x1b[?0u");
    while (find("\x1b[>1u", &push_at_, o)) last_push_ = push_at_;
    while (find("\x1b[<u", &pop_at_, o)) last_pop_ = pop_at_;
    scanned_ = o.size();
  }
  bool on() const { return speaks_ && last_push_ > last_pop_; }
  // The Esc key as this terminal sends it now.
  std::string esc() const { return on() ? "\x1b[27u" : "\x1b"; }

 private:
  // The next occurrence at or after *at (only new output is searched).
  bool find(const char* what, size_t* at, const std::string& o) const {
    const size_t len = std::strlen(what);
    const size_t from = std::max(*at, scanned_ >= len ? scanned_ - len + 1 : 0);
    const size_t hit = o.find(what, from);
    if (hit == std::string::npos) return false;
    *at = hit + len;
    return true;
  }

  PtyScreen* t_;
  bool speaks_;
  size_t scanned_ = 0;
  size_t query_at_ = 0, push_at_ = 0, pop_at_ = 0;
  size_t last_push_ = 0, last_pop_ = 0;
};

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Time from t0 to the read that made pred hold; -1 on timeout.
double until(PtyScreen* t, KittyTerminal* k, double t0, const std::function<bool(const PtyScreen&)>& pred,
             int timeout_ms = 10000) {
  const bool ok = t->wait_for(
      [&](const PtyScreen& p) {
        k->step();
        return pred(p);
      },
      timeout_ms);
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
  KittyTerminal k(&t, kitty);
  const double t0 = now_ms();
  if (!start_launcher(&t, dir)) return false;
  out->first_screen_ms = until(&t, &k, t0, menu_shown);
  if (out->first_screen_ms < 0) return false;
  t.settle(100);
  k.step();

  // The module's complete screen, taken once it has settled.
  t.type("g");
  if (until(&t, &k, 0, [](const PtyScreen& p) {
        return p.row_text(6).find("Zamjena za pravi modul") != std::string::npos;
      }) < 0)
    return false;
  t.settle(300);
  k.step();
  const PtyScreen::Snapshot module = t.snapshot();
  t.type(k.esc());
  if (until(&t, &k, 0, menu_shown) < 0) return false;
  t.settle(100);
  k.step();

  for (int i = 0; i < rounds; ++i) {
    double s = now_ms();
    t.type("g");
    const double in = until(&t, &k, s, [&](const PtyScreen& p) { return same_screen(p, module); });
    if (in < 0) return false;
    out->to_module_ms.push_back(in);
    t.settle(50);
    k.step();
    s = now_ms();
    if (k.on()) ++out->kitty_escs;
    t.type(k.esc());
    const double back = until(&t, &k, s, menu_shown);
    if (back < 0) return false;
    out->to_menu_ms.push_back(back);
    t.settle(50);
    k.step();
  }
  return true;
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
  add("Esc in the module to the complete menu, other terminal", back_p, "ms", "lone-Esc wait 50 ms + kitty's",
      back_p < 50 + back_k + 2);
  return true;
}

}  // namespace bench
