// The launcher's start-up on any PARAM.MEM: read_parameters and the title
// screen it paints from the file's colour scheme and status text.
//
// Input: the file's bytes. An empty input leaves the file out.
#include <algorithm>
#include <cstring>

#include "launcher/launcher.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::KeepWorkingDirectory keep;
  const fuzz::fs::path dir = fuzz::fresh_folder(fuzz::scratch() / "c");
  if (size > 0) fuzz::put_file(dir / "PARAM.MEM", std::string(reinterpret_cast<const char*>(data), size));
  fuzz::boot_in(dir);
  // A fresh program's status text.
  std::memset(status_text, ' ', 30);
  status_text[30] = 0;

  const int scheme = read_parameters("PARAM.MEM");
  const int expected = size <= 32 ? (size == 0 ? 1 : 0) : data[32] >= '1' && data[32] <= '5' ? data[32] - '0' : data[32];
  if (scheme != expected) fuzz::fail("read_parameters gave", std::to_string(scheme));
  if (status_text[30] != 0) fuzz::fail("status text lost its end");
  // The 30 bytes at offset 99, as far as the file reaches.
  for (size_t i = 0; i < 30; ++i) {
    const char want = 99 + i < size ? char(data[99 + i]) : ' ';
    if (status_text[i] != want) fuzz::fail("status text byte", std::to_string(i));
  }

  fuzz::run([] { launcher_start_up(); });
  // Every scheme paints a readable title row. Line feeds in the status text
  // act as line feeds: from row 25 on, each scrolls the screen.
  const int line_feeds = int(std::count(status_text, status_text + std::strlen(status_text), '\n'));
  if (line_feeds <= 1) {
    const uint8_t title = pc::cell_attr(1, 2);
    if ((title & 0x0F) == (title >> 4 & 0x07)) fuzz::fail("title drawn in one colour on itself");
    if (pc::cell_char(1, 1) != 0xC4) fuzz::fail("title row not drawn");
  }
  pc::shutdown_machine();
  return 0;
}
