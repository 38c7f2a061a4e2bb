// Every extension routine through the run time's call by name, on arbitrary
// parameter frames, in any order, with the clock ticking between calls.
// Routines read what they expect and take 0 or no text for the rest; they
// never write past a text, leave memory or a frame behind, or reach a
// folder outside the drives.
//
// Input: a row of calls, each a routine, its frame and a wait.
#include <set>

#include "extension/extension_routines.h"
#include "platform/pc/restart.h"
#include "fuzz_support.h"
#include "xbase_frames.h"

namespace {

struct Routine {
  const char* name;
  xbase_routine entry;
  const char* signature;  // the parameters it reads: n a number, t a text
};

const Routine kRoutines[] = {
    {"SETTIME", SETTIME, "nnn"},    {"SETATTR", SETATTR, "nnnnn"},     {"SETDRIVE", SETDRIVE, "n"},
    {"ISDRIVE", ISDRIVE, "n"},      {"CURDRIVE", CURDRIVE, ""},        {"ALT_KEY", ALT_KEY, ""},
    {"KEYREADY", KEYREADY, ""},     {"MAKEDIR", MAKEDIR, "t"},         {"REMOVEDIR", REMOVEDIR, "t"},
    {"CHANGEDIR", CHANGEDIR, "t"},  {"PRTSCR", PRTSCR, ""},            {"GETDIR", GETDIR, "t"},
    {"REBOOT", REBOOT, "n"},        {"BIOSDATE", BIOSDATE, "t"},       {"SHOWCLOCK", SHOWCLOCK, "nnnn"},
    {"SYSYU", SYSYU, "nt"},
};
constexpr size_t kCount = sizeof kRoutines / sizeof kRoutines[0];

std::set<std::string> entries_of(const fuzz::fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fuzz::fs::recursive_directory_iterator(dir)) names.insert(e.path().string());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::KeepWorkingDirectory keep;
  static const bool registered = [] {
    for (const Routine& r : kRoutines) pc::xbase_register(r.name, r.entry);
    return true;
  }();
  (void)registered;
  FuzzedDataProvider in(data, size);
  const fuzz::fs::path base = fuzz::scratch();
  const fuzz::fs::path c = fuzz::fresh_folder(base / "c");
  const fuzz::fs::path d = fuzz::fresh_folder(base / "d");
  const fuzz::fs::path outside = fuzz::fresh_folder(base / "outside");
  fuzz::fs::create_directories(c / "sub" / "deeper");
  fuzz::put_file(outside / "keep.txt", "kept");
  const std::set<std::string> outside_before = entries_of(outside);
  ::setenv("KALVIR_PRINTER", (c / "PRN.TXT").c_str(), 1);
  if (::chdir(c.c_str()) != 0) std::abort();
  ::setenv("KALVIR_DRIVES", ("D=" + d.string()).c_str(), 1);
  pc::Headless& machine = pc::boot_headless();
  // A fresh program's clock is off.
  clock_saved_vector = 0;
  clock_row = clock_column = clock_attribute = 0;

  for (int call = 0; call < 24 && in.remaining_bytes() > 0; ++call) {
    const Routine& r = kRoutines[in.ConsumeIntegralInRange<size_t>(0, kCount - 1)];
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        machine.queue_key(fuzz::any_key(in));
        break;
      case 1:
        pc::poke(pc::kBiosDataSeg, pc::kBdaKbdFlags0, in.ConsumeIntegral<uint8_t>());
        break;
      case 2:
        pc::pokew(pc::kBiosDataSeg, pc::kBdaEquipment, in.ConsumeIntegral<uint16_t>());
        break;
      default:
        break;
    }
    std::vector<pc::XValue> frame = fuzz::frame_like(in, r.signature, 6);
    const std::vector<pc::XValue> before = frame;
    pc::XValue result;
    bool ended = false;
    try {
      result = pc::xbase_call(r.name, frame);
    } catch (const pc::ProgramExit& e) {
      if (std::string(r.name) != "REBOOT" || e.code != pc::kRestartExitCode) fuzz::fail(r.name, "ended the program");
      ended = true;
    }
    if (pc::xbase_call_depth() != 0 || pc::xbase_live_blocks() != 0) fuzz::fail(r.name, "left a frame or memory");
    if (!fuzz::texts_kept_their_size(before, frame)) fuzz::fail(r.name, "wrote past a text");
    if (ended) break;
    const std::string name = r.name;
    if ((name == "ISDRIVE" || name == "KEYREADY") && result.kind != pc::XKind::logical) fuzz::fail(r.name, "not logical");
    if (name == "CURDRIVE" && (result.kind != pc::XKind::number || result.number < 0 || result.number > 25))
      fuzz::fail(r.name, "no drive");
    if (name == "ALT_KEY" && (result.kind != pc::XKind::number || result.number < 0 || result.number > 4))
      fuzz::fail(r.name, "out of 0 to 4");
    if (name == "GETDIR" && (result.kind != pc::XKind::text || result.text.size() > 63)) fuzz::fail(r.name, "no path");
    if (name == "SYSYU" && result.kind != pc::XKind::text) fuzz::fail(r.name, "no text");
    // Time runs: the clock, when on, redraws at each tick.
    pc::wait_ms(in.ConsumeIntegralInRange<int>(0, 200));
  }

  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) fuzz::fail("working directory gone");
  const std::string here = cwd;
  auto inside = [&](const fuzz::fs::path& root) {
    return here == root.string() || here.rfind(root.string() + "/", 0) == 0;
  };
  if (!inside(c) && !inside(d)) fuzz::fail("working directory left the drives:", here);
  if (entries_of(outside) != outside_before) fuzz::fail("a folder outside the drives changed");
  pc::shutdown_machine();
  return 0;
}
