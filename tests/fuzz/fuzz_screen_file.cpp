// The screen-file loader on any file: a file of a whole screen or more
// shows its first 4,000 bytes, a shorter one leaves the screen as it was;
// dumping the screen again writes exactly what is shown.
//
// Input: the file's bytes.
#include <cstring>
#include <fstream>
#include <iterator>

#include "fuzz_support.h"
#include "toolkit/screen_toolkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::KeepWorkingDirectory keep;
  constexpr size_t kScreen = 4000;
  const fuzz::fs::path dir = fuzz::fresh_folder(fuzz::scratch() / "c");
  fuzz::put_file(dir / "SCREEN.SCR", std::string(reinterpret_cast<const char*>(data), size));
  fuzz::boot_in(dir);
  uint8_t* video = pc::video_page0();
  for (size_t i = 0; i < kScreen; i += 2) {
    video[i] = 'x';
    video[i + 1] = 0x1E;
  }
  uint8_t before[kScreen];
  std::memcpy(before, video, kScreen);

  fuzz::run([] { load_screen_from_file("screen.scr"); });
  if (std::memcmp(video, size >= kScreen ? data : before, kScreen) != 0) fuzz::fail("screen differs from the file");
  if (!fuzz::handles_closed("SCREEN.SCR")) fuzz::fail("file left open");

  fuzz::run([] { dump_screen_to_file("OUT.SCR"); });
  std::ifstream dumped(dir / "OUT.SCR", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(dumped)), std::istreambuf_iterator<char>());
  if (bytes.size() != kScreen || std::memcmp(bytes.data(), video, kScreen) != 0) fuzz::fail("dump differs from the screen");
  pc::shutdown_machine();
  return 0;
}
