// What the fuzz targets share: a scratch folder of their own for the files
// they write, a fresh headless machine per input, and random keys.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pc/dos.h"
#include "platform/headless/headless.h"
#include "platform/pc/machine.h"

namespace fuzz {

namespace fs = std::filesystem;

// The process's own scratch folder, made once and emptied on exit.
inline const fs::path& scratch() {
  static const fs::path dir = [] {
    char tmpl[] = "/tmp/kalvir-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    fs::path made = fs::canonical(tmpl);
    static const fs::path keep = made;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(keep, ec);
    });
    return made;
  }();
  return dir;
}

// Puts the working directory back at the end of an input: the routines
// change it, and libFuzzer's own paths may be relative.
class KeepWorkingDirectory {
 public:
  KeepWorkingDirectory() {
    if (!::getcwd(dir_, sizeof dir_)) std::abort();
  }
  ~KeepWorkingDirectory() {
    if (::chdir(dir_) != 0) std::abort();
  }
  KeepWorkingDirectory(const KeepWorkingDirectory&) = delete;
  KeepWorkingDirectory& operator=(const KeepWorkingDirectory&) = delete;

 private:
  char dir_[4096];
};

// Empties a folder (made when missing) and returns it.
inline fs::path fresh_folder(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir;
}

inline void put_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh machine whose drive C: is dir (nothing else mapped).
inline pc::Headless& boot_in(const fs::path& dir) {
  if (::chdir(dir.c_str()) != 0) std::abort();
  ::unsetenv("KALVIR_DRIVES");
  return pc::boot_headless();
}

// A key word: mostly the keys that the routines act on, sometimes any.
inline uint16_t any_key(FuzzedDataProvider& in) {
  static const uint16_t kKeys[] = {
      pc::kKeyEnter, pc::kKeyEsc,  pc::kKeyBackspace, pc::kKeyTab,    pc::kKeyF1,     pc::kKeyHome,
      pc::kKeyUp,    pc::kKeyPgUp, pc::kKeyLeft,      pc::kKeyRight,  pc::kKeyEnd,    pc::kKeyDown,
      pc::kKeyPgDn,  pc::kKeyIns,  pc::kKeyDel,       pc::kKeyCtrlPgDn, pc::kKeyCtrlPgUp, 0x3920,
  };
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return kKeys[in.ConsumeIntegralInRange<size_t>(0, sizeof kKeys / sizeof kKeys[0] - 1)];
    case 1:
      return pc::key_char(in.ConsumeIntegralInRange<uint8_t>(0x20, 0x7E));
    case 2:
      return uint16_t(in.ConsumeIntegral<uint8_t>());  // a character without a scan code
    default:
      return in.ConsumeIntegral<uint16_t>();
  }
}

// Queues up to max random keys, then Esc (and more Esc) so that a routine
// that waits for a key comes to an end.
inline void queue_keys(pc::Headless& machine, FuzzedDataProvider& in, int max) {
  const int n = in.ConsumeIntegralInRange<int>(0, max);
  for (int i = 0; i < n && in.remaining_bytes() > 0; ++i) machine.queue_key(any_key(in));
  for (int i = 0; i < 4; ++i) machine.queue_key(pc::kKeyEsc);
}

// Runs a routine that may wait for more keys than were queued (the headless
// front end then throws) or end the program.
template <typename Fn>
void run(Fn&& fn) {
  try {
    fn();
  } catch (const pc::NoMoreInput&) {
  } catch (const pc::ProgramExit&) {
  }
}

// Stops the input: a fault the oracle found.
[[noreturn]] inline void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz oracle: %s %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace fuzz

namespace fuzz {

// Whether every DOS file the routine opened is closed again: the next open
// takes the first handle.
inline bool handles_closed(const char* existing_name) {
  const int h = dos_open(existing_name, kOpenRead);
  if (h >= 0) dos_close(h);
  return h == pc::kDosFirstHandle;
}

}  // namespace fuzz
