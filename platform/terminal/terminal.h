// Front end on a real terminal: shows page 0 of text video memory and turns
// terminal input into BIOS key words. The key decoder and the screen painter
// are exposed for tests; they touch no file descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/code_page.h"
#include "platform/pc/machine.h"

namespace pc {

// The front end on in_fd/out_fd, or nullptr when they are not a terminal
// (the caller then prints "kalvir: needs a terminal").
std::unique_ptr<FrontEnd> make_terminal_front_end(int in_fd = 0, int out_fd = 1);

// Gives the terminal back as it was found, if a terminal front end holds it.
// Async-signal-safe and idempotent: for paths that end with _exit().
void restore_terminal_now();

// ------------------------------------------------------------------- keys

struct KeyEvent {
  uint16_t word;  // scan code << 8 | character
  uint8_t mods;   // held-key bits of 0040:0017 (kFlagLeftShift, kFlagCtrl, kFlagAlt)
  bool operator==(const KeyEvent&) const = default;
};

// Turns terminal input bytes into key words: xterm CSI and SS3 forms with
// modifier parameters, the Linux console, rxvt, kitty's CSI u and xterm's
// modifyOtherKeys, ESC-prefixed Alt keys and UTF-8 text.
class KeyDecoder {
 public:
  static constexpr int64_t kEscTimeoutUs = 50000;

  // backspace_is_del: the terminal's Backspace key sends 7Fh (terminfo kbs);
  // then 08h is Ctrl+Backspace, else the other way round. lf_is_enter: the
  // keypad's Enter sends a line feed, which then is Enter, not Ctrl+J.
  explicit KeyDecoder(bool backspace_is_del = true, bool lf_is_enter = false)
      : bs_is_del_(backspace_is_del), lf_is_enter_(lf_is_enter) {}

  // Takes bytes that arrived at now_us; complete keys go to out.
  void feed(const void* data, size_t len, int64_t now_us, std::vector<KeyEvent>& out);
  // When an incomplete sequence (a lone Esc) has waited its time by now_us,
  // decides it; returns whether it did.
  bool flush(int64_t now_us, std::vector<KeyEvent>& out);
  // The moment at which flush() decides the pending bytes, or -1.
  int64_t deadline() const { return buf_.empty() && skip_ == Skip::None ? -1 : last_us_ + kEscTimeoutUs; }
  // Bytes held for an item not yet complete; never much more than a read.
  size_t pending() const { return buf_.size(); }

  // Replies of the terminal seen so far.
  int kitty_replies() const { return kitty_replies_; }
  int attribute_replies() const { return da_replies_; }
  // XTVERSION's text ("XTerm(379)"), empty until the terminal answers.
  const std::string& version_reply() const { return version_; }
  // Secondary device attributes (CSI > kind ; version ; ... c), -1 until
  // the terminal answers.
  int secondary_kind() const { return secondary_kind_; }
  int secondary_version() const { return secondary_version_; }
  // xterm's metaSendsEscape private mode, as DECRQM reports it: 0 unknown
  // to the terminal, 1 set, 2 reset, 3 and 4 set and reset for good; -1
  // until the terminal answers.
  static constexpr int kMetaSendsEscapeMode = 1036;
  int meta_escape_report() const { return meta_escape_report_; }
  // The enhancement flags of the last kitty reply (CSI ? flags u), -1
  // before one.
  int kitty_flags() const { return kitty_flags_; }

  // The modifier keys held, as kitty's key events with their types tell
  // them: bits 0-3 of 0040:0017 in the low byte, left Ctrl and left Alt
  // (bits 0-1 of 0040:0018) in the high byte. Meaningful only where the
  // terminal reports the presses and releases of modifier keys.
  uint16_t held_modifiers() const;

 private:
  // Decodes one item at pos; returns the bytes used, 0 when more are needed.
  size_t decode_one(size_t pos, bool final, std::vector<KeyEvent>& out);
  size_t decode_escape(size_t pos, bool final, uint8_t alt, std::vector<KeyEvent>& out);
  size_t decode_csi(size_t pos, bool final, uint8_t alt, std::vector<KeyEvent>& out);
  size_t decode_ss3(size_t pos, bool final, uint8_t alt, std::vector<KeyEvent>& out);
  size_t decode_string(size_t pos, bool final);
  size_t skip(size_t pos, bool final);
  void run(bool final, std::vector<KeyEvent>& out);
  // Follows the modifier keys from an event's modifier parameter (1 +
  // bits); own_side is the key's own side bit when the event is that of a
  // modifier key, whose group then follows the event alone.
  void track_modifiers(int param, uint8_t own_side, int event);

  // The rest of a sequence too long to be a key, being passed over.
  enum class Skip : uint8_t { None, Sequence, String };

  bool bs_is_del_;
  bool lf_is_enter_;
  std::string buf_;
  Skip skip_ = Skip::None;
  int64_t last_us_ = 0;
  int kitty_replies_ = 0;
  int da_replies_ = 0;
  std::string version_;
  int secondary_kind_ = -1, secondary_version_ = -1;
  int meta_escape_report_ = -1;
  int kitty_flags_ = -1;
  uint8_t sides_ = 0;  // modifier keys held, a bit for each side
};

// ------------------------------------------------- the console's shift keys

// Reads the Linux console's shift state (TIOCLINUX, TIOCL_GETSHIFTSTATE) on
// fd; false when fd is no console. The front end asks once at its start,
// and then whenever the program reads the shift flags.
using ConsoleShiftReader = bool (*)(int fd, uint8_t* shift_state);
// Tests stand in for the request; nullptr puts the real one back.
void set_console_shift_reader(ConsoleShiftReader reader);
// The console's shift state (a bit per KG_* of linux/keyboard.h) as the
// held-key bits of 0040:0017 (low byte) and 0040:0018 (high byte).
uint16_t console_shift_flags(uint8_t shift_state);

// ----------------------------------------------------------------- screen

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
constexpr size_t kScreenBytes = kScreenCols * kScreenRows * 2;

enum class ColourMode {
  Ansi8,       // 30-37/40-47, bright foreground as bold
  Ansi16,      // 30-37, 90-97
  Palette256,  // nearest of the 256-colour cube and grey ramp
  TrueColour,  // the VGA palette exactly
};

enum class CursorStyle {
  None,         // position and visibility only
  Decscusr,     // CSI n SP q
  LinuxConsole, // CSI ? n c
};

// The DOS colour index (0-15) as 24-bit RGB of the VGA palette.
uint32_t dos_rgb(int index);
// The nearest entry of the xterm 256-colour palette (16-255).
int nearest_256(uint32_t rgb);

struct CursorView {
  int row = 0;  // 0-based
  int col = 0;
  uint16_t shape = kCursorNormal;  // start line << 8 | end line
};

// Paints 80x25 cells (character, attribute) and tracks what the terminal
// shows: cells, pen (SGR), cursor position, visibility and shape, so that a
// frame writes only what changed.
class ScreenPainter {
 public:
  explicit ScreenPainter(ColourMode colours = ColourMode::TrueColour,
                         CursorStyle cursor_style = CursorStyle::Decscusr)
      : colours_(colours), cursor_style_(cursor_style) {}

  // The terminal's contents and cursor are unknown: the next frame clears,
  // repaints and sets the cursor's shape and visibility again.
  void forget();
  // The terminal's pen is unknown (an SGR was written around the painter):
  // the next cell sets it in full.
  void forget_pen() { pen_known_ = false; }
  // Appends the bytes that turn the shown frame into this one.
  void frame(const uint8_t* cells, bool mono, const CursorView& cursor, std::string& out);
  // Appends the bytes that make a shown cursor shape the terminal's default.
  void reset_cursor_shape(std::string& out);

  ColourMode colours() const { return colours_; }

 private:
  struct Pen {
    int fg = -1, bg = -1;  // DOS colour index, -1 unknown
    bool blink = false, underline = false;
    bool operator==(const Pen&) const = default;
  };
  Pen pen_for(uint8_t attr, bool mono) const;
  void set_pen(const Pen& pen, std::string& out);
  void move_to(int row, int col, const uint8_t* cells, bool mono, std::string& out);
  void put_cell(int row, int col, const uint8_t* cells, bool mono, std::string& out);
  void colour_param(int index, bool background, std::string& out) const;

  ColourMode colours_;
  CursorStyle cursor_style_;
  bool known_ = false;      // shown_ holds what the terminal shows
  bool shown_mono_ = false;
  uint8_t shown_[kScreenBytes] = {};
  bool pen_known_ = false;
  Pen pen_;
  int row_ = -1, col_ = -1;  // terminal cursor, -1 unknown
  int visible_ = -1;         // cursor shown: 1, hidden: 0, unknown: -1
  int shape_ = -1;           // 1 block, 0 underline, -1 as the terminal had it
};

// --------------------------------------------------------- capabilities

// What the front end uses of the terminal, from TERM, COLORTERM and terminfo.
struct TerminalCaps {
  ColourMode colours = ColourMode::Ansi16;
  CursorStyle cursor_style = CursorStyle::Decscusr;
  bool backspace_is_del = true;  // kbs is 7Fh
  bool lf_is_enter = false;      // the keypad's Enter sends a line feed (alacritty)
  // Ask the terminal what it is and try its keyboard protocols (kitty's,
  // else modifyOtherKeys) and xterm's metaSendsEscape.
  bool protocols = true;
  // The colours come from a terminfo entry that may say too few: the
  // terminal's answers may allow more (colours_for_answers).
  bool colours_may_grow = false;
  // Without terminfo: xterm's alternate screen with the cursor saved (mode
  // 1049), the cursor shown (DECTCEM) and the user's cursor shape (DECSCUSR 0).
  std::string smcup = "\x1b[?1049h", rmcup = "\x1b[?1049l";
  std::string smkx, rmkx;  // keypad transmit mode on and off (terminfo)
  std::string cnorm = "\x1b[?25h";
  std::string shape_reset = "\x1b[0 q";
};
TerminalCaps read_terminal_caps(int out_fd);

// The colours for a terminal whose terminfo said found (colours_may_grow),
// once it has answered the start-up questions: XTVERSION's text ("XTerm(379)",
// empty when none came) and the kind that DA2 gave (-1 when none came).
ColourMode colours_for_answers(ColourMode found, std::string_view term, std::string_view version,
                               int secondary_kind);

// The one-line notice shown while the terminal is smaller than 80 x 25.
extern const char kTooSmallNotice[];

}  // namespace pc
