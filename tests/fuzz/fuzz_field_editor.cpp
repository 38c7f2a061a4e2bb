// The field editor fed random keys, with the Insert toggle and shift keys
// changing between keys. Fields keep to their row and their text is as
// long as the field. The oracle: the text keeps its length, nothing is
// written past the caller's buffer, and the cursor never leaves the field.
//
// Input: the field, then the keys with their shift states.
#include <cstring>

#include "fuzz_support.h"
#include "toolkit/screen_toolkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::KeepWorkingDirectory keep;
  FuzzedDataProvider in(data, size);
  const int row = in.ConsumeIntegralInRange<int>(1, 25);
  const std::string prompt = in.ConsumeRandomLengthString(20).c_str();
  const int col = in.ConsumeIntegralInRange<int>(1, 81 - int(prompt.size()));
  const int init = in.ConsumeIntegralInRange<int>(0, 3);
  const int room = 81 - col - int(prompt.size());
  const int width = in.ConsumeIntegralInRange<int>(init == 0 ? 0 : -2, room);
  const int colour = in.ConsumeIntegralInRange<int>(0, 255);
  const int mode = in.ConsumeIntegralInRange<int>(0, 2);

  char buffer[300];
  std::memset(buffer, 0x55, sizeof buffer);
  const int length = width > 0 ? width : 0;
  for (int i = 0; i < length; ++i) buffer[i] = char(in.ConsumeIntegralInRange<int>(1, 255));
  buffer[length] = 0;
  const int first_cell = col + int(prompt.size());

  const fuzz::fs::path dir = fuzz::fresh_folder(fuzz::scratch() / "c");
  pc::Headless& machine = fuzz::boot_in(dir);
  const int keys = in.ConsumeIntegralInRange<int>(0, 64);
  bool left_field = false;
  for (int i = 0; i < keys && in.remaining_bytes() > 0; ++i) {
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    machine.queue_step([&, flags] {
      const int c = cursor_column(), r = cursor_row();
      if (length > 0 && (r != row || c < first_cell || c >= first_cell + length)) left_field = true;
      pc::poke(pc::kBiosDataSeg, pc::kBdaKbdFlags0, flags);
    });
    machine.queue_key(fuzz::any_key(in));
  }
  machine.queue_key(pc::kKeyEnter);

  int result = -1;
  fuzz::run([&] { result = edit_field(row, col, width, prompt.c_str(), buffer, colour, mode, init); });
  if (left_field) fuzz::fail("the cursor left the field");
  if (result != 0 && result != 1) fuzz::fail("edit_field gave", std::to_string(result));
  if (std::strlen(buffer) != size_t(length)) fuzz::fail("the text changed its length");
  for (size_t i = size_t(length) + 1; i < sizeof buffer; ++i)
    if (buffer[i] != 0x55) fuzz::fail("written past the text");
  pc::shutdown_machine();
  return 0;
}
