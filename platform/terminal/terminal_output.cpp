// Painting 80x25 text cells on a terminal: only the cells that changed, with
// the fewest SGR and cursor bytes that the tracked terminal state allows.
#include <array>
#include <cstring>

#include "platform/terminal/terminal.h"

namespace pc {

const char kTooSmallNotice[] = "KALVIR treba prozor od najmanje 80 x 25 znakova";

namespace {

// Indexed by DOS colour: bit 0 is blue, bit 1 green, bit 2 red, and bit 3 adds 0x55 to each
// channel. Entry 6 breaks the pattern, with green halved to give brown instead of dark yellow.
constexpr uint32_t kVgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Digits come out lowest first into tmp and are pushed in reverse. A negative value would append
// nothing, so callers pass zero or more.
void put_int(std::string& out, int v) {
  char tmp[12];
  int n = 0;
  if (v == 0) tmp[n++] = '0';
  while (v > 0) {
    tmp[n++] = char('0' + v % 10);
    v /= 10;
  }
  while (n > 0) out.push_back(tmp[--n]);
}

int digits(int v) { return v >= 100 ? 3 : v >= 10 ? 2 : 1; }

// DOS colour order (blue = 1) to ANSI order (red = 1).
int ansi_index(int dos) { return ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2); }

}  // namespace

uint32_t dos_rgb(int index) { return kVgaPalette[index & 15]; }

// Searches the 6x6x6 cube (16 to 231), then the grey ramp (232 to 255), by squared RGB distance.
// Entries 0 to 15 are skipped because users can recolour them. The strict comparison keeps the
// earlier entry on a tie. 0xAA5500 lands on levels 175, 95, 0, so 16 + 3*36 + 1*6 = 130; 0xAAAAAA
// is closer to grey 168, which is 248.
int nearest_256(uint32_t rgb) {
  static const int kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int r = int(rgb >> 16) & 0xFF, g = int(rgb >> 8) & 0xFF, b = int(rgb) & 0xFF;
  auto dist = [&](int r2, int g2, int b2) { return (r - r2) * (r - r2) + (g - g2) * (g - g2) + (b - b2) * (b - b2); };
  int best = 16, best_d = 1 << 30;
  for (int i = 0; i < 216; ++i) {
    int d = dist(kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]);
    if (d < best_d) {
      best_d = d;
      best = 16 + i;
    }
  }
  for (int i = 0; i < 24; ++i) {
    int v = 8 + 10 * i;
    int d = dist(v, v, v);
    if (d < best_d) {
      best_d = d;
      best = 232 + i;
    }
  }
  return best;
}

// Makes the next frame() repaint everything. The -1 values match no real state, so position,
// visibility and shape are all sent afresh.
void ScreenPainter::forget() {
  known_ = false;
  pen_known_ = false;
  row_ = col_ = -1;
  visible_ = -1;
  shape_ = -1;  // a stop gave the terminal its own shape back
}

ScreenPainter::Pen ScreenPainter::pen_for(uint8_t attr, bool mono) const {
  Pen p;
  p.blink = (attr & 0x80) != 0;
  if (!mono) {
    p.fg = attr & 0x0F;
    // Bit 7 is taken as blink, which leaves three bits of background, 0 to 7.
    p.bg = (attr >> 4) & 0x07;
    return p;
  }
  // Monochrome adapter in greys: normal, bright, reverse, underline, blank.
  const int a = attr & 0x77;
  if (a == 0x00) {
    p.fg = p.bg = 0;
  } else if (a == 0x70) {
    p.fg = 0;
    p.bg = 7;
  } else if (a == 0x77) {
    p.fg = p.bg = 7;
  } else {
    p.fg = (attr & 0x08) ? 15 : 7;
    p.bg = 0;
    p.underline = (attr & 0x07) == 1;
  }
  return p;
}

void ScreenPainter::colour_param(int index, bool background, std::string& out) const {
  switch (colours_) {
    case ColourMode::TrueColour: {
      uint32_t rgb = dos_rgb(index);
      out += background ? "48;2;" : "38;2;";
      put_int(out, int(rgb >> 16) & 0xFF);
      out.push_back(';');
      put_int(out, int(rgb >> 8) & 0xFF);
      out.push_back(';');
      put_int(out, int(rgb) & 0xFF);
      break;
    }
    case ColourMode::Palette256: {
      // The 16 colours' nearest entries, worked out once.
      static const std::array<int, 16> kNearest = [] {
        std::array<int, 16> t{};
        for (int i = 0; i < 16; ++i) t[size_t(i)] = nearest_256(dos_rgb(i));
        return t;
      }();
      out += background ? "48;5;" : "38;5;";
      put_int(out, kNearest[size_t(index & 15)]);
      break;
    }
    case ColourMode::Ansi16:
      // Foreground 9 gives 90 + 4 = 94; background 1 gives 40 + 4 = 44.
      put_int(out, (index >= 8 ? (background ? 100 : 90) : (background ? 40 : 30)) + ansi_index(index));
      break;
    case ColourMode::Ansi8:
      // With eight colours, brightness is carried by bold. The weight goes out with every
      // foreground, so 22 clears bold left by an earlier bright one: 14 gives "1;33", 6 gives
      // "22;33".
      if (!background) out += index >= 8 ? "1;" : "22;";
      put_int(out, (background ? 40 : 30) + ansi_index(index));
      break;
  }
}

void ScreenPainter::set_pen(const Pen& p, std::string& out) {
  // An equal pen must stop here: an empty parameter list would be read as SGR 0 and reset the
  // terminal's pen.
  if (pen_known_ && p == pen_) return;
  out += "\x1b[";  // SGR: all attributes from none, or only the changes
  if (!pen_known_) {
    out += "0;";
    colour_param(p.fg, false, out);
    out.push_back(';');
    colour_param(p.bg, true, out);
    if (p.blink) out += ";5";
    if (p.underline) out += ";4";
  } else {
    bool first = true;
    auto sep = [&] {
      if (!first) out.push_back(';');
      first = false;
    };
    if (p.fg != pen_.fg) {
      sep();
      colour_param(p.fg, false, out);
    }
    if (p.bg != pen_.bg) {
      sep();
      colour_param(p.bg, true, out);
    }
    if (p.blink != pen_.blink) {
      sep();
      out += p.blink ? "5" : "25";
    }
    if (p.underline != pen_.underline) {
      sep();
      out += p.underline ? "4" : "24";
    }
  }
  out.push_back('m');
  pen_ = p;
  pen_known_ = true;
}

// Expects cells between the tracked column and the target to be on screen already, as frame()
// ensures by painting left to right; writing them again then changes nothing visible.
void ScreenPainter::move_to(int row, int col, const uint8_t* cells, bool mono, std::string& out) {
  if (row_ == row && col_ == col) return;
  if (row_ == row && col_ >= 0 && col > col_) {
    // Forward on the same row: write the cells in between again when they
    // take no new pen and fewer bytes than a cursor move.
    const int gap = col - col_;
    // CUF is ESC, [ and C, plus the count when above 1. With one-byte glyphs, a gap of 4 ties at 4
    // bytes and is rewritten, while a gap of 5 uses CUF.
    const int move_len = gap == 1 ? 3 : 3 + digits(gap);
    int len = 0;
    bool same_pen = true;
    for (int c = col_; c < col && same_pen && len <= move_len; ++c) {
      const uint8_t* cell = cells + (row * kScreenCols + c) * 2;
      same_pen = pen_known_ && pen_for(cell[1], mono) == pen_;
      len += int(pc_glyph(cell[0]).size());
    }
    if (same_pen && len <= move_len) {
      for (int c = col_; c < col; ++c) out += pc_glyph(cells[(row * kScreenCols + c) * 2]);
    } else {
      out += "\x1b[";  // CUF: cursor forward by gap
      if (gap > 1) put_int(out, gap);
      out.push_back('C');
    }
    col_ = col;
    return;
  }
  out += "\x1b[";  // CUP: cursor to row ; column (1-based, defaults 1)
  // Home is sent as "[H", row 4 column 0 as "[5H", and row 0 column 9 as "[1;10H".
  if (row > 0 || col > 0) put_int(out, row + 1);
  if (col > 0) {
    out.push_back(';');
    put_int(out, col + 1);
  }
  out.push_back('H');
  row_ = row;
  col_ = col;
}

void ScreenPainter::put_cell(int row, int col, const uint8_t* cells, bool mono, std::string& out) {
  const uint8_t* cell = cells + (row * kScreenCols + col) * 2;
  // Moving first tests the skipped cells against the pen still in force, before set_pen() switches
  // to this cell's.
  move_to(row, col, cells, mono, out);
  set_pen(pen_for(cell[1], mono), out);
  out += pc_glyph(cell[0]);
  // Forgetting the position after the last column makes the next move an absolute CUP.
  if (++col_ >= kScreenCols) row_ = col_ = -1;  // pending wrap: position unknown
}

void ScreenPainter::frame(const uint8_t* cells, bool mono, const CursorView& cursor, std::string& out) {
  // Bits 8 to 12 hold the first scan line and bits 0 to 4 the last; bit 13, or a start beyond the
  // end, hides the cursor.
  const int start = (cursor.shape >> 8) & 0x1F, end = cursor.shape & 0x1F;
  const bool visible = !(cursor.shape & 0x2000) && start <= end && cursor.row >= 0 && cursor.row < kScreenRows &&
                       cursor.col >= 0 && cursor.col < kScreenCols;
  if (!visible && visible_ != 0) {
    out += "\x1b[?25l";  // DECTCEM: cursor hidden
    visible_ = 0;
  }
  // A change of mono needs a full repaint, since the same attribute bytes then map to different
  // pens and the comparison below would miss it.
  if (!known_ || mono != shown_mono_) {
    // SGR 0 comes before the erase because many terminals clear with the current background.
    out += "\x1b[0m\x1b[H\x1b[2J";  // SGR 0, cursor home (CUP), erase the display (ED 2)
    pen_known_ = false;
    row_ = col_ = 0;
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenCols; ++c) put_cell(r, c, cells, mono, out);
  } else {
    for (int r = 0; r < kScreenRows; ++r) {
      const uint8_t* now = cells + r * kScreenCols * 2;
      const uint8_t* was = shown_ + r * kScreenCols * 2;
      if (std::memcmp(now, was, kScreenCols * 2) == 0) continue;
      for (int c = 0; c < kScreenCols; ++c)
        if (now[c * 2] != was[c * 2] || now[c * 2 + 1] != was[c * 2 + 1]) put_cell(r, c, cells, mono, out);
    }
  }
  // The next frame is compared with this copy, so the bytes in out must reach the terminal, or
  // forget() be called.
  std::memcpy(shown_, cells, kScreenBytes);
  shown_mono_ = mono;
  known_ = true;
  if (!visible) return;
  const int block = end - start >= 3 ? 1 : 0;
  if (block != shape_ && cursor_style_ != CursorStyle::None) {
    if (cursor_style_ == CursorStyle::Decscusr)
      out += block ? "\x1b[1 q" : "\x1b[3 q";  // DECSCUSR: blinking block, blinking underline
    else
      out += block ? "\x1b[?6c" : "\x1b[?2c";  // Linux console cursor: block, underline
    shape_ = block;
  }
  // The cursor is placed before it is shown, so it doesn't appear at the last painted cell.
  move_to(cursor.row, cursor.col, cells, mono, out);
  if (visible_ != 1) {
    out += "\x1b[?25h";  // DECTCEM: cursor shown
    visible_ = 1;
  }
}

void ScreenPainter::reset_cursor_shape(std::string& out) {
  // A negative shape means none was sent since the last forget() or reset, so there is nothing to
  // undo and a second call adds no bytes.
  if (shape_ < 0) return;
  if (cursor_style_ == CursorStyle::Decscusr) out += "\x1b[0 q";        // DECSCUSR 0: the user's shape
  if (cursor_style_ == CursorStyle::LinuxConsole) out += "\x1b[?0c";  // Linux console: its default cursor
  shape_ = -1;
}

}  // namespace pc
