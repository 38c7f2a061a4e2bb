// The text-file pager on any file bytes and any keys, with page areas that
// keep to the screen.
//
// Input: the page area and pages, the keys, then the file's bytes.
#include "fuzz_support.h"
#include "toolkit/screen_toolkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::KeepWorkingDirectory keep;
  FuzzedDataProvider in(data, size);
  const int column = in.ConsumeIntegralInRange<int>(2, 80);
  const int row = in.ConsumeIntegralInRange<int>(1, 23);
  // Since row stops at 23, the upper bound 24 - row is at least 1, so the range is never reversed;
  // row 23 leaves exactly one line.
  const int lines_per_page = in.ConsumeIntegralInRange<int>(1, 24 - row);
  const int right = in.ConsumeIntegralInRange<int>(column - 1, 80);
  const int bottom = in.ConsumeIntegralInRange<int>(row, 25);
  const int first_page = in.ConsumeIntegralInRange<int>(1, 40);
  const int last_page = in.ConsumeIntegralInRange<int>(first_page, first_page + 40);
  const int effect = in.ConsumeIntegralInRange<int>(0, 3);
  const uint8_t key_count = in.ConsumeIntegral<uint8_t>();
  std::vector<uint16_t> keys;
  for (int i = 0; i < key_count && in.remaining_bytes() > 0; ++i) keys.push_back(fuzz::any_key(in));
  // Takes all the bytes that are left, so the keys have to be drawn before it.
  const std::string file = in.ConsumeRemainingBytesAsString();

  const fuzz::fs::path dir = fuzz::fresh_folder(fuzz::scratch() / "c");
  fuzz::put_file(dir / "TEXT.TXT", file);
  pc::Headless& machine = fuzz::boot_in(dir);
  for (uint16_t k : keys) machine.queue_key(k);
  machine.queue_key(pc::kKeyEsc);

  // Stays -1 when the pager runs out of keys or ends the program, because fuzz::run swallows both
  // exceptions; the check for 0 then catches either case.
  int result = -1;
  fuzz::run([&] {
    result = page_text_file("TEXT.TXT", column, row, right, bottom, lines_per_page, first_page, last_page, effect);
  });
  if (result != 0) fuzz::fail("pager did not return 0 after Esc");
  // Opens the file again on the running machine, so it has to come before shutdown_machine.
  if (!fuzz::handles_closed("TEXT.TXT")) fuzz::fail("file left open");
  pc::shutdown_machine();
  return 0;
}
