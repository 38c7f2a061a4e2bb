// SYSYU on arbitrary parameter frames. With exactly a number and a text it
// gives one converted byte for each source byte before the first zero
// byte; with anything else the empty text. It leaves no memory behind.
//
// Input: the frame.
#include "extension/extension_routines.h"
#include "fuzz_support.h"
#include "xbase_frames.h"

namespace {

// The conversion, from the table of letters in alphabetical order.
unsigned char reference(int mode, unsigned char c) {
  static const char kSmall[] = "`{|}~";
  static const char kCapital[] = "@[\\]^";
  if (mode == 1) {
    for (int i = 0; i < 5; ++i)
      if (c == uint8_t(kSmall[i])) return uint8_t(kCapital[i]);
    return c;
  }
  if (mode != 2 && mode != 3) return c;
  static const char kOrder[] = "abc^]d\\efghijklmnopqrs[tuvwxyz@";
  if (c >= 'A' && c <= 'Z') c = uint8_t(c + 0x20);
  if (mode == 3)
    for (int i = 0; i < 5; ++i)
      if (c == uint8_t(kSmall[i])) c = uint8_t(kCapital[i]);
  for (int i = 0; i < 31; ++i)
    if (c == uint8_t(kOrder[i])) return uint8_t(0x40 + i);
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    pc::xbase_register("SYSYU", SYSYU);
    return true;
  }();
  (void)registered;
  FuzzedDataProvider in(data, size);
  std::vector<pc::XValue> frame = fuzz::any_frame(in, 4);
  const std::vector<pc::XValue> before = frame;

  const pc::XValue result = pc::xbase_call("SYSYU", frame);
  if (result.kind != pc::XKind::text) fuzz::fail("SYSYU gave no text");
  if (!fuzz::texts_kept_their_size(before, frame)) fuzz::fail("a parameter changed its size");
  if (!fuzz::same_values(before, frame)) fuzz::fail("SYSYU changed its parameters");
  if (pc::xbase_live_blocks() != 0 || pc::xbase_call_depth() != 0) fuzz::fail("memory or a frame left behind");

  const bool proper = frame.size() == 2 && (frame[0].type_flags() & pc::kXNumber) && (frame[1].type_flags() & pc::kXText);
  std::string expected;
  if (proper) {
    const std::string& source = frame[1].text;
    const double d = frame[0].number;
    // The mode as a 16-bit register holds it.
    const int mode = std::isfinite(d) ? int(int16_t(uint16_t(int64_t(std::fmod(std::trunc(d), 65536.0))))) : 0;
    for (size_t i = 0; i < source.size() && i < 65534 && source[i] != 0; ++i)
      expected += char(reference(mode, uint8_t(source[i])));
  }
  if (result.text != expected) fuzz::fail("SYSYU gave another text");
  return 0;
}
