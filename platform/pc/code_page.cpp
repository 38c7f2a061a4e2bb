// The PC font's glyphs as Unicode: ISO 646-YU in 20h-7Eh, code page 437
// everywhere else.
#include "platform/pc/code_page.h"

#include <cstdint>
#include <string_view>

namespace pc {

namespace {

// Indexed directly by the font byte, so the position of each entry matters. All entries lie below
// U+10000, so three bytes of UTF-8 are enough for any of them.
constexpr char32_t kGlyphs[256] = {
    // 00h-1Fh
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 20h-3Fh
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    // 40h-5Fh: Ž A..Z Š Đ Ć Č _
    U'Ž', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'Š', U'Đ', U'Ć', U'Č', U'_',
    // 60h-7Fh: ž a..z š đ ć č ⌂
    U'ž', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'š', U'đ', U'ć', U'č', U'⌂',
    // 80h-9Fh
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    // A0h-BFh
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    // C0h-DFh
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // E0h-FFh
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

// The UTF-8 form of each glyph, worked out once so that pc_glyph can hand out views without
// allocating. Only the first len bytes of an entry are set, and no zero ends them.
struct Utf8Table {
  char bytes[256][4];
  uint8_t len[256];
  Utf8Table() {
    for (int i = 0; i < 256; ++i) {
      char32_t c = kGlyphs[i];
      char* p = bytes[i];
      if (c < 0x80) {
        p[0] = char(c);
        len[i] = 1;
      } else if (c < 0x800) {
        // Ž is U+017D: 0xC0 | 5 and 0x80 | 0x3D give C5 BD.
        p[0] = char(0xC0 | (c >> 6));
        p[1] = char(0x80 | (c & 0x3F));
        len[i] = 2;
      } else {
        // █ is U+2588: the bits split into 2, 0x16 and 8, giving E2 96 88.
        p[0] = char(0xE0 | (c >> 12));
        p[1] = char(0x80 | ((c >> 6) & 0x3F));
        p[2] = char(0x80 | (c & 0x3F));
        len[i] = 3;
      }
    }
  }
};

const Utf8Table& utf8_table() {
  // Built on the first call and kept until the program ends, which keeps the returned views valid.
  static const Utf8Table table;
  return table;
}

// Keys of the Croatian layout for the YUSCII letters.
struct YuLetter {
  char32_t cp;
  uint8_t code, scan;
};
// The two cases of a letter share a key, so Š and š both have scan code 0x1A; their codes differ
// by 0x20, as in ASCII.
constexpr YuLetter kYuLetters[] = {
    {U'Ž', 0x40, 0x2B}, {U'Š', 0x5B, 0x1A}, {U'Đ', 0x5C, 0x1B}, {U'Ć', 0x5D, 0x28}, {U'Č', 0x5E, 0x27},
    {U'ž', 0x60, 0x2B}, {U'š', 0x7B, 0x1A}, {U'đ', 0x7C, 0x1B}, {U'ć', 0x7D, 0x28}, {U'č', 0x7E, 0x27},
};

}  // namespace

std::string_view pc_glyph(uint8_t code) {
  const Utf8Table& t = utf8_table();
  return {t.bytes[code], t.len[code]};
}

char32_t pc_unicode(uint8_t code) { return kGlyphs[code]; }

bool unicode_to_pc(char32_t cp, uint8_t* code, uint8_t* scan) {
  // On false, code and scan are left untouched.
  if (cp < 0x80) return false;
  // Searched first because only this table knows scan codes; the loop below skips the bytes of
  // these letters.
  for (const YuLetter& y : kYuLetters) {
    if (y.cp == cp) {
      *code = y.code;
      *scan = y.scan;
      return true;
    }
  }
  // Code page 437 symbols; the ASCII range is for the keyboard, not here.
  for (int i = 1; i < 256; ++i) {
    // 7Fh stays in the search, since the font shows ⌂ there.
    if (i >= 0x20 && i < 0x7F) continue;
    if (kGlyphs[i] == cp) {
      *code = uint8_t(i);
      *scan = 0;
      return true;
    }
  }
  return false;
}

}  // namespace pc
