// SYSYU: national letters to capitals (mode 1) and collation keys in
// Croatian alphabetical order (modes 2 and 3), for YUSCII texts.
#include <cstdint>

#include "extension/extension_routines.h"
#include "platform/xbase/xbase.h"

namespace {

// The longest source that fits: the buffer's size (length + 1) is 16 bits.
constexpr int kMaxSource = 65534;

// Mode 1: the five small national letters and their capitals.
unsigned char national_capital(unsigned char c) {
  switch (c) {
    case 0x60: return 0x40;  // ž -> Ž
    case 0x7B: return 0x5B;  // š -> Š
    case 0x7C: return 0x5C;  // đ -> Đ
    case 0x7D: return 0x5D;  // ć -> Ć
    case 0x7E: return 0x5E;  // č -> Č
    default: return c;
  }
}

// The letters in alphabetical order as small ASCII letters and national
// capitals; the letter at index i gets the key 40h + i.
constexpr char kAlphabet[] = "abc^]d\\efghijklmnopqrs[tuvwxyz@";
static_assert(sizeof kAlphabet - 1 == 31);

struct KeyTable {
  unsigned char key[256];
};

// The key of every byte: capitals A-Z first become small letters, bytes
// without a key stay as they are. both_cases: the small national letters
// take the keys of their capitals.
constexpr KeyTable make_keys(bool both_cases) {
  KeyTable t{};
  for (int c = 0; c < 256; ++c) t.key[c] = static_cast<unsigned char>(c);
  for (int i = 0; i < 31; ++i) {
    const unsigned char letter = static_cast<unsigned char>(kAlphabet[i]);
    const unsigned char key = static_cast<unsigned char>(0x40 + i);
    t.key[letter] = key;
    if (letter >= 'a' && letter <= 'z') t.key[letter - 0x20] = key;
  }
  if (both_cases) {
    for (int c : {0x60, 0x7B, 0x7C, 0x7D, 0x7E}) t.key[c] = t.key[c - 0x20];
  }
  return t;
}

constexpr KeyTable kKeysOneCase = make_keys(false);
constexpr KeyTable kKeysBothCases = make_keys(true);

unsigned char convert(int mode, unsigned char c) {
  switch (mode) {
    case 1: return national_capital(c);
    case 2: return kKeysOneCase.key[c];
    case 3: return kKeysBothCases.key[c];
    default: return c;  // an unknown mode copies the source
  }
}

}  // namespace

void SYSYU() {
  if (param_count() != 2 || !(param_type(1) & 2) || !(param_type(2) & 1)) {
    return_text("");
    return;
  }
  int length = param_text_length(2);
  if (length > kMaxSource) length = kMaxSource;
  const uint16_t size = static_cast<uint16_t>(length + 1);
  auto* buffer = static_cast<unsigned char*>(alloc_block(size));
  const int mode = param_number(1);
  const auto* source = reinterpret_cast<const unsigned char*>(param_text(2));
  int n = 0;
  while (n < length && source[n] != 0) {
    buffer[n] = convert(mode, source[n]);
    ++n;
  }
  buffer[n] = 0;
  return_text(reinterpret_cast<const char*>(buffer));
  free_block(buffer, size);
}
