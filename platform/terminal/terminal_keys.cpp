// Terminal input bytes to BIOS key words.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/terminal/terminal.h"

namespace pc {

namespace {

// The longest string reply held whole; the rest of a longer one is skipped
// up to its end.
constexpr size_t kMaxStringReply = 512;

constexpr uint8_t kS = kFlagLeftShift;
constexpr uint8_t kC = kFlagCtrl;
constexpr uint8_t kA = kFlagAlt;

// A key's word alone and with Shift, Ctrl and Alt (Alt wins, then Ctrl).
struct Variants {
  uint16_t plain, shift, ctrl, alt;
};

uint16_t pick(const Variants& v, uint8_t mods) {
  if (mods & kA) return v.alt;
  if (mods & kC) return v.ctrl;
  if (mods & kS) return v.shift;
  return v.plain;
}

constexpr Variants kUp{0x4800, 0x4800, 0x8D00, 0x9800};
constexpr Variants kDown{0x5000, 0x5000, 0x9100, 0xA000};
constexpr Variants kLeft{0x4B00, 0x4B00, 0x7300, 0x9B00};
constexpr Variants kRight{0x4D00, 0x4D00, 0x7400, 0x9D00};
constexpr Variants kHome{0x4700, 0x4700, 0x7700, 0x9700};
constexpr Variants kEnd{0x4F00, 0x4F00, 0x7500, 0x9F00};
constexpr Variants kPgUp{0x4900, 0x4900, 0x8400, 0x9900};
constexpr Variants kPgDn{0x5100, 0x5100, 0x7600, 0xA100};
constexpr Variants kIns{0x5200, 0x5200, 0x9200, 0xA200};
constexpr Variants kDel{0x5300, 0x5300, 0x9300, 0xA300};
constexpr Variants kTab{0x0F09, 0x0F00, 0x9400, 0xA500};
constexpr Variants kEnter{0x1C0D, 0x1C0D, 0x1C0A, 0x1C00};
constexpr Variants kEsc{0x011B, 0x011B, 0x011B, 0x0100};
constexpr Variants kBackspace{0x0E08, 0x0E08, 0x0E7F, 0x0E00};

// Scan codes of F1 alone and with Shift, Ctrl and Alt; F2 to F10 follow
// each. F11 and F12 came later and have codes of their own.
constexpr int kScanF1 = 0x3B, kScanShiftF1 = 0x54, kScanCtrlF1 = 0x5E, kScanAltF1 = 0x68;
constexpr int kScanF11 = 0x85, kScanShiftF11 = 0x87, kScanCtrlF11 = 0x89, kScanAltF11 = 0x8B;

Variants fkey(int n) {  // F1..F12
  const bool late = n >= 11;
  auto w = [&](int f1, int f11) { return uint16_t((late ? f11 + n - 11 : f1 + n - 1) << 8); };
  return {w(kScanF1, kScanF11), w(kScanShiftF1, kScanShiftF11), w(kScanCtrlF1, kScanCtrlF11),
          w(kScanAltF1, kScanAltF11)};
}

// The entry i of a table of n entries, or fallback outside it: every table
// below is read through this.
template <typename T, size_t N>
T entry(const T (&table)[N], size_t i, T fallback = T()) {
  return i < N ? table[i] : fallback;
}

// US layout: unshifted and shifted characters of the keys from scan 02h to
// 35h (the keys beyond, Space among them, have no shifted character here).
constexpr char kUnshifted[] = "\0\0" "1234567890-=\0\0" "qwertyuiop[]\0\0" "asdfghjkl;'`\0\\" "zxcvbnm,./";
constexpr char kShifted[] = "\0\0" "!@#$%^&*()_+\0\0" "QWERTYUIOP{}\0\0" "ASDFGHJKL:\"~\0|" "ZXCVBNM<>?";
static_assert(sizeof kUnshifted == sizeof kShifted);
constexpr size_t kLayoutKeys = sizeof kUnshifted - 1;  // without the ending NUL

constexpr uint8_t kScanSpace = 0x39;

// Scan code of the key that types c, and whether Shift is part of it.
uint8_t ascii_scan(char c, bool* shifted = nullptr) {
  if (c == ' ') return kScanSpace;
  for (size_t i = 0; i < kLayoutKeys; ++i) {
    if (kUnshifted[i] && kUnshifted[i] == c) {
      if (shifted) *shifted = false;
      return uint8_t(i);
    }
    if (kShifted[i] && kShifted[i] == c) {
      if (shifted) *shifted = true;
      return uint8_t(i);
    }
  }
  return 0;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A printable ASCII character typed with modifiers; 0 when the PC keyboard
// gives nothing for it.
uint16_t ascii_key(char c, uint8_t mods) {
  bool shifted = false;
  uint8_t scan = ascii_scan(c, &shifted);
  if (!scan) return 0;
  if (mods & kA) {
    if (c == ' ') return 0x3920;
    if (scan >= 0x02 && scan <= 0x0D) return uint16_t((scan + 0x76) << 8);  // Alt+1 = 7800h
    return uint16_t(scan << 8);
  }
  if (mods & kC) {
    if (is_letter(c)) return uint16_t((scan << 8) | ((c | 0x20) - 'a' + 1));
    switch (scan) {
      case 0x39: return 0x3920;
      case 0x03: return 0x0300;  // Ctrl+2: NUL
      case 0x07: return 0x071E;
      case 0x0C: return 0x0C1F;
      case 0x1A: return 0x1A1B;
      case 0x1B: return 0x1B1D;
      case 0x2B: return 0x2B1C;
      default: return 0;
    }
  }
  if ((mods & kS) && !shifted && scan < kLayoutKeys && kShifted[scan]) c = kShifted[scan];
  return uint16_t((scan << 8) | uint8_t(c));
}

// A control byte typed as such (Ctrl+letter and friends).
KeyEvent control_key(uint8_t b, bool bs_is_del) {
  switch (b) {
    case 0x00: return {0x0300, kC};
    case 0x08: return bs_is_del ? KeyEvent{0x0E7F, kC} : KeyEvent{0x0E08, 0};
    case 0x09: return {0x0F09, 0};
    case 0x0D: return {0x1C0D, 0};
    case 0x1C: return {0x2B1C, kC};
    case 0x1D: return {0x1B1D, kC};
    case 0x1E: return {0x071E, kC};
    case 0x1F: return {0x0C1F, kC};
    case 0x7F: return bs_is_del ? KeyEvent{0x0E08, 0} : KeyEvent{0x0E7F, kC};
    default: return {uint16_t((ascii_scan(char('a' + b - 1)) << 8) | b), kC};  // 01h..1Ah
  }
}

// Keypad keys as typed with Num Lock on.
uint16_t keypad_char(char c) {
  switch (c) {
    case '0': return 0x5230;
    case '1': return 0x4F31;
    case '2': return 0x5032;
    case '3': return 0x5133;
    case '4': return 0x4B34;
    case '5': return 0x4C35;
    case '6': return 0x4D36;
    case '7': return 0x4737;
    case '8': return 0x4838;
    case '9': return 0x4939;
    case '.': return 0x532E;
    case ',': return 0x332C;
    case '/': return 0x352F;
    case '*': return 0x372A;
    case '-': return 0x4A2D;
    case '+': return 0x4E2B;
    case '=': return 0x0D3D;
    default: return 0;
  }
}

// Modifier bits from an xterm/kitty parameter (1 + bits).
uint8_t param_mods(int m) {
  if (m < 2) return 0;
  int bits = m - 1;
  uint8_t mods = 0;
  if (bits & 1) mods |= kS;
  if (bits & 2) mods |= kA;
  if (bits & 4) mods |= kC;
  if (bits & (8 | 32)) mods |= kA;  // meta
  return mods;
}

// A code point that utf8_char() did not find.
constexpr char32_t kBroken = 0xFFFFFFFF;

// One UTF-8 character from the n bytes at p: the bytes it takes, with the
// character in *cp. A stray byte or a broken sequence gives kBroken and the
// bytes of its head only, so that the byte that broke it is read again. 0
// while the bytes are a good beginning and more must come; when final, they
// are dropped instead.
size_t utf8_char(const char* p, size_t n, bool final, char32_t* cp) {
  const uint8_t b = uint8_t(p[0]);
  const size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  *cp = kBroken;
  if (len == 0) return 1;
  // The second byte's range rules out overlong forms, surrogates and code
  // points beyond 10FFFFh.
  const uint8_t lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
  const uint8_t hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
  char32_t v = b & (0xFF >> (len + 1));
  for (size_t i = 1; i < len; ++i) {
    if (i >= n) return final ? n : 0;
    const uint8_t c = uint8_t(p[i]);
    if (i == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) return i;
    v = (v << 6) | (c & 0x3F);
  }
  *cp = v;
  return len;
}

// A non-ASCII character typed with modifiers; false when dropped.
bool unicode_key(char32_t cp, uint8_t mods, KeyEvent* ev) {
  uint8_t code = 0, scan = 0;
  if (!unicode_to_pc(cp, &code, &scan)) return false;
  if ((mods & kA) && scan) {
    *ev = {uint16_t(scan << 8), mods};
  } else {
    *ev = {uint16_t((scan << 8) | code), uint8_t(mods & ~kA)};
  }
  return true;
}

void emit(std::vector<KeyEvent>& out, uint16_t word, uint8_t mods) {
  if (word) out.push_back({word, mods});
}

// A key by its code point as kitty's CSI u and xterm's modifyOtherKeys
// report it.
void code_key(int cp, uint8_t mods, std::vector<KeyEvent>& out) {
  switch (cp) {
    case 27: return emit(out, pick(kEsc, mods), mods);
    case 13: return emit(out, pick(kEnter, mods), mods);
    case 9: return emit(out, pick(kTab, mods), mods);
    case 8:
    case 127: return emit(out, pick(kBackspace, mods), mods);
    default: break;
  }
  if (cp >= 57399 && cp <= 57427) {  // kitty's keypad keys
    static const char kKeypad[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
                                   '.', '/', '*', '-', '+', '\r', '=', ','};
    static const Variants* const kNav[] = {&kLeft, &kRight, &kUp, &kDown, &kPgUp, &kPgDn, &kHome, &kEnd, &kIns, &kDel};
    const size_t k = size_t(cp - 57399);
    if (k < std::size(kKeypad)) {
      const char c = entry(kKeypad, k);
      if (c == '\r') return emit(out, pick(kEnter, mods), mods);
      return emit(out, keypad_char(c), mods);
    }
    if (const Variants* v = entry(kNav, k - std::size(kKeypad))) return emit(out, pick(*v, mods), mods);
    return;  // keypad Begin
  }
  if (cp >= 1 && cp <= 26) return emit(out, control_key(uint8_t(cp), false).word, uint8_t(mods | kC));
  if (cp >= 0x20 && cp < 0x7F) return emit(out, ascii_key(char(cp), mods), mods);
  if (cp >= 0xA0 && !(cp >= 0xE000 && cp <= 0xF8FF)) {
    KeyEvent ev;
    if (unicode_key(char32_t(cp), mods, &ev)) out.push_back(ev);
  }
}

// The VT220 keys of CSI n ~ (and rxvt's ^ $ @ forms).
bool tilde_key(int n, Variants* v, uint8_t* mods) {
  switch (n) {
    case 1: case 7: *v = kHome; return true;
    case 2: *v = kIns; return true;
    case 3: *v = kDel; return true;
    case 4: case 8: *v = kEnd; return true;
    case 5: *v = kPgUp; return true;
    case 6: *v = kPgDn; return true;
    case 11: case 12: case 13: case 14: case 15: *v = fkey(n - 10); return true;
    case 17: case 18: case 19: case 20: case 21: *v = fkey(n - 11); return true;
    case 23: case 24: *v = fkey(n - 12); return true;
    default: break;
  }
  // F13..F20 of the Linux console and rxvt: Shift+F3..F10.
  static const int kShiftF[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (size_t i = 0; i < std::size(kShiftF); ++i) {
    if (kShiftF[i] == n) {
      Variants f = fkey(int(i) + 3);
      *v = {f.shift, f.shift, f.ctrl, f.alt};
      *mods |= kS;
      return true;
    }
  }
  return false;
}

const Variants* cursor_key(uint8_t final) {
  switch (final) {
    case 'A': return &kUp;
    case 'B': return &kDown;
    case 'C': return &kRight;
    case 'D': return &kLeft;
    case 'H': return &kHome;
    case 'F': return &kEnd;
    default: return nullptr;
  }
}

const Variants* rxvt_arrow(uint8_t final) {
  switch (final) {
    case 'a': return &kUp;
    case 'b': return &kDown;
    case 'c': return &kRight;
    case 'd': return &kLeft;
    default: return nullptr;
  }
}

// Parameters of a control sequence: fields split by ';', sub-fields by ':'.
struct Params {
  char prefix = 0;
  int count = 0;
  std::array<std::array<int, 3>, 8> v{};

  explicit Params(std::string_view s) {
    for (auto& f : v) f.fill(-1);
    if (!s.empty() && (s[0] == '<' || s[0] == '=' || s[0] == '>' || s[0] == '?')) {
      prefix = s[0];
      s.remove_prefix(1);
    }
    if (s.empty()) return;
    int field = 0, sub = 0;
    count = 1;
    for (char c : s) {
      if (c == ';') {
        if (++field >= 8) break;
        sub = 0;
        count = field + 1;
      } else if (c == ':') {
        ++sub;
      } else if (c >= '0' && c <= '9' && sub < 3) {
        int& x = v[field][sub];
        x = x < 0 ? c - '0' : (x > 100000 ? x : x * 10 + (c - '0'));
      }
    }
  }
  int get(int field, int sub = 0, int def = 0) const {
    if (field >= count) return def;
    int x = v[field][sub];
    return x < 0 ? def : x;
  }
};

// The longest control sequence looked for (CSI and SS3 with parameters);
// the rest of a longer one is skipped up to its final byte.
constexpr size_t kMaxSequence = 64;

bool is_param_byte(uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate_byte(uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool is_final_byte(uint8_t c) { return c >= 0x40 && c <= 0x7E; }
// decode_string(): the bytes so far do not tell.
constexpr size_t kNeedMore = size_t(-1);

bool is_string_start(uint8_t c) { return c == ']' || c == 'P' || c == '_' || c == '^'; }  // OSC DCS APC PM

// Event types of kitty's protocol (the sub-field of the modifiers).
constexpr int kRelease = 3;

// The modifier keys as the decoder follows them, a bit for each side.
constexpr uint8_t kLeftShift = 0x01, kRightShift = 0x02, kLeftCtrl = 0x04, kRightCtrl = 0x08,
                  kLeftAlt = 0x10, kRightAlt = 0x20, kAltGr = 0x40;

// The side bit of a modifier key of kitty's protocol; AltGr
// (ISO_Level3_Shift) is the right Alt key of the PC keyboard.
uint8_t modifier_side(int code) {
  switch (code) {
    case 57441: return kLeftShift;
    case 57442: return kLeftCtrl;
    case 57443: return kLeftAlt;
    case 57447: return kRightShift;
    case 57448: return kRightCtrl;
    case 57449: return kRightAlt;
    case 57453: return kAltGr;
    default: return 0;
  }
}

// A key event of kitty's CSI u. With the text that the key types (the
// third field), the text gives the key word as typed text does, so that
// Shift and the keyboard layout count as the terminal applied them; a
// keypad key, and a key with Ctrl or Alt alone (a shortcut), go by their
// code.
void kitty_key(const Params& p, uint8_t mods, std::vector<KeyEvent>& out) {
  const int code = p.get(0);
  const bool keypad = code >= 57399 && code <= 57427;
  const bool shortcut = ((mods & kC) != 0) != ((mods & kA) != 0);
  const int first = p.get(2, 0, -1);
  if (keypad || shortcut || first < 0x20 || first == 0x7F) return code_key(code, mods, out);
  for (int k = 0; k < 3; ++k) {
    const int cp = p.get(2, k, -1);
    if (cp < 0x20 || cp == 0x7F) break;
    KeyEvent ev{0, 0};
    if (cp < 0x80) {
      ev.word = ascii_key(char(cp), 0);
    } else if (!unicode_key(char32_t(cp), 0, &ev)) {
      continue;
    }
    emit(out, ev.word, mods);
  }
}

}  // namespace

uint16_t KeyDecoder::held_modifiers() const {
  uint16_t f = 0;
  if (sides_ & kRightShift) f |= kFlagRightShift;
  if (sides_ & kLeftShift) f |= kFlagLeftShift;
  if (sides_ & (kLeftCtrl | kRightCtrl)) f |= kFlagCtrl;
  if (sides_ & (kLeftAlt | kRightAlt | kAltGr)) f |= kFlagAlt;
  if (sides_ & kLeftCtrl) f |= kFlag1LeftCtrl << 8;
  if (sides_ & kLeftAlt) f |= kFlag1LeftAlt << 8;
  return f;
}

void KeyDecoder::track_modifiers(int param, uint8_t own_side, int event) {
  if (own_side) {
    if (event == kRelease) {
      sides_ &= uint8_t(~own_side);
    } else {
      sides_ |= own_side;
    }
  }
  // The modifier bits of any other event tell whether Shift, Ctrl and Alt
  // are held, not on which side: a release that went elsewhere is caught
  // up here, and a key held since before the start is taken as the left.
  const int bits = param > 1 ? param - 1 : 0;
  auto group = [&](uint8_t sides, uint8_t left, bool held) {
    if (own_side & sides) return;  // the key's own event decides its group
    if (!held) {
      sides_ &= uint8_t(~sides);
    } else if (!(sides_ & sides)) {
      sides_ |= left;
    }
  };
  group(kLeftShift | kRightShift, kLeftShift, bits & 1);
  group(kLeftAlt | kRightAlt, kLeftAlt, bits & 2);
  group(kLeftCtrl | kRightCtrl, kLeftCtrl, bits & 4);
}

void KeyDecoder::feed(const void* data, size_t len, int64_t now_us, std::vector<KeyEvent>& out) {
  if (len == 0) return;
  buf_.append(static_cast<const char*>(data), len);
  last_us_ = now_us;
  run(false, out);
}

bool KeyDecoder::flush(int64_t now_us, std::vector<KeyEvent>& out) {
  if (deadline() < 0 || now_us < deadline()) return false;
  run(true, out);
  return true;
}

void KeyDecoder::run(bool final, std::vector<KeyEvent>& out) {
  size_t pos = 0;
  while (pos < buf_.size()) {
    const bool skipping = skip_ != Skip::None;
    const size_t used = skipping ? skip(pos, final) : decode_one(pos, final, out);
    if (used == 0 && (!skipping || skip_ != Skip::None)) break;
    pos += used;
  }
  // Whatever was being skipped has ended by the timeout.
  if (final) skip_ = Skip::None;
  buf_.erase(0, pos);
}

size_t KeyDecoder::skip(size_t pos, bool final) {
  const size_t size = buf_.size();
  size_t k = pos;
  if (skip_ == Skip::Sequence) {
    while (k < size && (is_param_byte(uint8_t(buf_[k])) || is_intermediate_byte(uint8_t(buf_[k])))) ++k;
    if (k < size) {
      if (is_final_byte(uint8_t(buf_[k]))) ++k;
      skip_ = Skip::None;
    }
    return k - pos;
  }
  // A string reply: up to BEL or ST. An Esc that does not start ST ends it
  // too, and is read again.
  for (; k < size; ++k) {
    if (buf_[k] == '\a') {
      skip_ = Skip::None;
      return k + 1 - pos;
    }
    if (buf_[k] == 0x1B) {
      if (k + 1 >= size && !final) return k - pos;
      skip_ = Skip::None;
      return k + 1 < size && buf_[k + 1] == '\\' ? k + 2 - pos : k - pos;
    }
  }
  return k - pos;
}

size_t KeyDecoder::decode_one(size_t pos, bool final, std::vector<KeyEvent>& out) {
  const uint8_t b = uint8_t(buf_[pos]);
  if (b == 0x1B) return decode_escape(pos, final, 0, out);
  if (b < 0x20 || b == 0x7F) {
    KeyEvent ev = b == '\n' && lf_is_enter_ ? KeyEvent{0x1C0D, 0} : control_key(b, bs_is_del_);
    out.push_back(ev);
    return 1;
  }
  if (b < 0x80) {
    emit(out, ascii_key(char(b), 0), 0);
    return 1;
  }
  char32_t cp;
  const size_t used = utf8_char(buf_.data() + pos, buf_.size() - pos, final, &cp);
  KeyEvent ev;
  if (used && cp != kBroken && unicode_key(cp, 0, &ev)) out.push_back(ev);
  return used;
}

size_t KeyDecoder::decode_escape(size_t pos, bool final, uint8_t alt, std::vector<KeyEvent>& out) {
  const size_t have = buf_.size() - pos;
  if (have < 2) {
    if (!final) return 0;
    out.push_back({pick(kEsc, alt), alt});
    return 1;
  }
  const uint8_t b = uint8_t(buf_[pos + 1]);
  if (b == '[') return decode_csi(pos, final, alt, out);
  if (b == 'O') return decode_ss3(pos, final, alt, out);
  if (b == 0x1B) {
    // ESC ESC [ ... : a sequence with Alt (rxvt); else a plain Esc first.
    if (!alt) {
      if (have < 3) {
        if (!final) return 0;
      } else if (buf_[pos + 2] == '[' || buf_[pos + 2] == 'O') {
        size_t used = decode_escape(pos + 1, final, kA, out);
        return used ? used + 1 : 0;
      }
    }
    out.push_back({0x011B, 0});
    return 1;
  }
  if (is_string_start(b)) {
    const size_t used = decode_string(pos, final);
    if (used == kNeedMore) return 0;
    if (used) return used;
  }
  const uint8_t mods = kA;
  if (b == 0x7F || b == 0x08) {
    out.push_back({pick(kBackspace, mods), mods});
    return 2;
  }
  if (b == 0x0D || (b == '\n' && lf_is_enter_)) {
    out.push_back({pick(kEnter, mods), mods});
    return 2;
  }
  if (b == 0x09) {
    out.push_back({pick(kTab, mods), mods});
    return 2;
  }
  if (b >= 0x01 && b <= 0x1A) {
    emit(out, ascii_key(char('a' + b - 1), mods), mods | kC);
    return 2;
  }
  if (b < 0x20) return 2;  // dropped
  if (b < 0x80) {
    emit(out, ascii_key(char(b), mods), mods);
    return 2;
  }
  char32_t cp;
  const size_t used = utf8_char(buf_.data() + pos + 1, have - 1, final, &cp);
  if (used == 0) return 0;
  KeyEvent ev;
  if (cp != kBroken && unicode_key(cp, mods, &ev)) out.push_back(ev);
  return 1 + used;
}

// A string reply of the terminal (OSC, DCS, APC, PM) at pos, ended by ST or
// BEL, is dropped whole, also one that nobody asked for or that came late.
// Returns its length, 0 when it is not one, kNeedMore when that is not known
// yet. One longer than kMaxStringReply is skipped up to its end. ESC ] or
// ESC P on its own, or without an ending by the timeout, is Alt+] or Alt+P
// typed.
size_t KeyDecoder::decode_string(size_t pos, bool final) {
  const size_t window = pos + kMaxStringReply;
  const size_t limit = std::min(buf_.size(), window);
  for (size_t k = pos + 2; k < limit; ++k) {
    if (buf_[k] != '\a' && buf_[k] != 0x1B) continue;
    if (buf_[k] == 0x1B) {
      if (k + 1 >= limit) break;
      if (buf_[k + 1] != '\\') return 0;  // not a reply: keys typed
    }
    const size_t end = buf_[k] == '\a' ? k : k + 1;
    // XTVERSION: DCS > | name(version) ST
    if (buf_.compare(pos, 4, "\x1bP>|") == 0) version_.assign(buf_, pos + 4, k - (pos + 4));
    return end + 1 - pos;
  }
  if (limit < window) return final ? 0 : kNeedMore;
  // Too long for a key: skipped up to its end (an Esc at the window's edge
  // is read again, as it may start ST).
  skip_ = Skip::String;
  return buf_[window - 1] == 0x1B ? kMaxStringReply - 1 : kMaxStringReply;
}

size_t KeyDecoder::decode_csi(size_t pos, bool final, uint8_t alt, std::vector<KeyEvent>& out) {
  const size_t size = buf_.size();
  size_t i = pos + 2;
  if (i >= size) {
    if (!final) return 0;
    out.push_back({0x1A00, kA});  // ESC [ alone: Alt+[
    return 2;
  }
  if (buf_[i] == '[') {  // Linux console F1..F5: ESC [ [ A..E
    if (i + 1 >= size) return final ? size - pos : 0;
    uint8_t f = uint8_t(buf_[i + 1]);
    if (f >= 'A' && f <= 'E') emit(out, pick(fkey(f - 'A' + 1), alt), alt);
    return 4;
  }
  // Parameters, intermediates and the final byte, within kMaxSequence.
  const size_t limit = std::min(size, pos + kMaxSequence);
  size_t j = i;
  while (j < limit && is_param_byte(uint8_t(buf_[j]))) ++j;
  while (j < limit && buf_[j] != '$' && is_intermediate_byte(uint8_t(buf_[j]))) ++j;
  if (j >= limit) {
    if (limit < pos + kMaxSequence) return final ? size - pos : 0;
    skip_ = Skip::Sequence;  // too long for a key
    return limit - pos;
  }
  uint8_t fin = uint8_t(buf_[j]);
  if (fin != '$' && !is_final_byte(fin)) return j - pos;  // broken: drop up to here
  size_t used = j + 1 - pos;
  const Params p(std::string_view(buf_).substr(i, j - i));
  if (p.prefix) {
    // A reply. '$' is an intermediate here (DECRPM: CSI ? mode ; state $ y),
    // not rxvt's Shift.
    if (fin == '$') {
      if (j + 1 >= size) return final ? size - pos : 0;
      fin = uint8_t(buf_[j + 1]);
      if (!is_final_byte(fin)) return used;
      ++used;
    }
    if (p.prefix == '?' && fin == 'u') {
      ++kitty_replies_;
      kitty_flags_ = p.get(0);
    }
    if (p.prefix == '?' && fin == 'c') ++da_replies_;
    if (p.prefix == '>' && fin == 'c') {
      secondary_kind_ = p.get(0);
      secondary_version_ = p.get(1);
    }
    if (p.prefix == '?' && fin == 'y' && p.get(0) == kMetaSendsEscapeMode) meta_escape_report_ = p.get(1);
    return used;  // other replies and mouse reports are dropped
  }
  if (fin == 'M' && j == i) {  // X10 mouse report: CSI M and three bytes
    if (size < j + 4) return final ? size - pos : 0;
    return j + 4 - pos;
  }
  // A cursor position report (CSI row ; col R), not F3 with modifiers.
  if (fin == 'R' && p.count >= 2 && p.get(0) != 1) return used;
  uint8_t mods = uint8_t(alt | param_mods(p.get(1, 0, 1)));
  // Kitty's protocol with event types: every key form may carry one, and a
  // release gives no key.
  const int event = p.get(1, 1, 1);
  const bool kitty_form = fin == 'u' || fin == '~' || cursor_key(fin) || (fin >= 'P' && fin <= 'S');
  if (kitty_form) {
    track_modifiers(p.get(1, 0, 1), fin == 'u' ? modifier_side(p.get(0)) : 0, event);
    if (event == kRelease) return used;
  }
  if (const Variants* v = cursor_key(fin)) {
    if (p.count == 1 && p.get(0) > 1) mods = uint8_t(alt | param_mods(p.get(0)));
    emit(out, pick(*v, mods), mods);
  } else if (const Variants* r = rxvt_arrow(fin)) {
    mods |= kS;
    emit(out, pick(*r, mods), mods);
  } else if (fin >= 'P' && fin <= 'S') {
    if (p.count == 1 && p.get(0) > 1) mods = uint8_t(alt | param_mods(p.get(0)));
    emit(out, pick(fkey(fin - 'P' + 1), mods), mods);
  } else if (fin == 'Z') {
    mods |= kS;
    emit(out, pick(kTab, mods), mods);
  } else if (fin == '~' && p.get(0) == 27 && p.count >= 3) {  // modifyOtherKeys
    code_key(p.get(2), mods, out);
  } else if (fin == '~' || fin == '^' || fin == '$' || fin == '@') {
    if (fin == '^') mods = uint8_t(alt | kC);
    if (fin == '$') mods = uint8_t(alt | kS);
    if (fin == '@') mods = uint8_t(alt | kC | kS);
    Variants key;
    if (tilde_key(p.get(0), &key, &mods)) emit(out, pick(key, mods), mods);
  } else if (fin == 'u') {
    kitty_key(p, mods, out);
  }
  return used;
}

size_t KeyDecoder::decode_ss3(size_t pos, bool final, uint8_t alt, std::vector<KeyEvent>& out) {
  const size_t size = buf_.size();
  size_t i = pos + 2;
  if (i >= size) {
    if (!final) return 0;
    out.push_back({0x1800, kA});  // ESC O alone: Alt+O
    return 2;
  }
  // Modifier digits and the final byte, within kMaxSequence.
  const size_t limit = std::min(size, pos + kMaxSequence);
  size_t j = i;
  while (j < limit && ((buf_[j] >= '0' && buf_[j] <= '9') || buf_[j] == ';')) ++j;
  if (j >= limit) {
    if (limit < pos + kMaxSequence) return final ? size - pos : 0;
    skip_ = Skip::Sequence;  // too long for a key
    return limit - pos;
  }
  const uint8_t fin = uint8_t(buf_[j]);
  const size_t used = j + 1 - pos;
  const Params p(std::string_view(buf_).substr(i, j - i));
  uint8_t mods = uint8_t(alt | param_mods(p.get(p.count > 0 ? p.count - 1 : 0, 0, 1)));
  if (const Variants* v = cursor_key(fin)) {
    emit(out, pick(*v, mods), mods);
  } else if (fin >= 'P' && fin <= 'S') {
    emit(out, pick(fkey(fin - 'P' + 1), mods), mods);
  } else if (const Variants* r = rxvt_arrow(fin)) {
    mods |= kC;
    emit(out, pick(*r, mods), mods);
  } else if (fin == 'M') {
    emit(out, pick(kEnter, mods), mods);
  } else if (fin >= 'j' && fin <= 'o' && fin != 'n') {
    // DECKPAM keypad operators: ESC O j is '*', k '+', l ',', m '-', o '/'.
    static const char kOperators[] = {'*', '+', ',', '-', '.', '/'};
    emit(out, keypad_char(entry(kOperators, size_t(fin - 'j'))), mods);
  } else if (fin == 'n' || (fin >= 'p' && fin <= 'y')) {
    // DECKPAM keypad '.' and '0' to '9': the terminals send these with Num
    // Lock off (with it on they send the digits), so they are the PC's
    // keypad keys without Num Lock. Keypad 5 gives no key.
    static const Variants* const kKeys[] = {&kIns, &kEnd, &kDown, &kPgDn, &kLeft, nullptr, &kRight, &kHome, &kUp, &kPgUp};
    const Variants* key = fin == 'n' ? &kDel : entry(kKeys, size_t(fin - 'p'));
    if (key) emit(out, pick(*key, mods), mods);
  } else if (fin == 'X') {
    emit(out, keypad_char('='), mods);
  }
  return used;
}

}  // namespace pc
