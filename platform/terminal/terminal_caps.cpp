// Terminal capabilities from the environment and terminfo (ncursesw is used
// for terminfo only).
#include "platform/terminal/terminal.h"

#include <cstdlib>
#include <cstring>

// After our own headers: term.h defines a macro for every capability name.
#include <curses.h>
#include <term.h>

#include <string_view>

namespace pc {

namespace {

bool starts_with(const char* s, const char* prefix) { return std::string_view(s).starts_with(prefix); }

std::string cap_string(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

}  // namespace

TerminalCaps read_terminal_caps(int out_fd) {
  TerminalCaps caps;
  const char* term = std::getenv("TERM");
  if (!term) term = "";
  const bool linux_console = starts_with(term, "linux");
  // Terminals known to take 90-97 and DECSCUSR whatever their terminfo says.
  static const char* const kModern[] = {"xterm", "tmux", "screen", "rxvt", "kitty", "foot", "alacritty",
                                        "st-", "wezterm", "vte", "gnome", "konsole", "contour", "linux"};
  bool modern = false;
  for (const char* m : kModern) modern = modern || starts_with(term, m);

  int colors = -1;
  bool has_ss = false, has_smcup = false, direct = false;
  int err = 0;
  if (*term && setupterm(nullptr, out_fd, &err) == OK) {
    colors = tigetnum("colors");
    // 24-bit colour announced in terminfo: the RGB flag, tmux's Tc, or a
    // direct-colour count.
    direct = tigetflag("RGB") > 0 || tigetflag("Tc") > 0 || colors >= 0x1000000;
    std::string kbs = cap_string("kbs");
    if (!kbs.empty()) caps.backspace_is_del = kbs != "\x08";
    std::string s = cap_string("smcup");
    if (!s.empty()) {
      has_smcup = true;
      caps.smcup = s;
      caps.rmcup = cap_string("rmcup");
    }
    caps.lf_is_enter = starts_with(term, "alacritty");
    caps.smkx = cap_string("smkx");
    caps.rmkx = cap_string("rmkx");
    if (caps.smkx.size() >= 64 || caps.rmkx.size() >= 64) caps.smkx.clear(), caps.rmkx.clear();
    s = cap_string("cnorm");
    if (!s.empty()) caps.cnorm = s;
    has_ss = !cap_string("Ss").empty();
    del_curterm(cur_term);
  }
  const char* ct = std::getenv("COLORTERM");
  if (direct || (ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0))) {
    caps.colours = ColourMode::TrueColour;
  } else if (colors >= 256) {
    caps.colours = ColourMode::Palette256;
  } else if (colors >= 16 || modern) {
    caps.colours = ColourMode::Ansi16;
    caps.colours_may_grow = !linux_console;
  } else {
    caps.colours = ColourMode::Ansi8;
    caps.colours_may_grow = true;
  }
  if (linux_console) {
    caps.colours_may_grow = false;  // its 8 colours are the VGA ones
    caps.cursor_style = CursorStyle::LinuxConsole;
    caps.shape_reset = "\x1b[?0c";  // the console's default cursor
    caps.protocols = false;
    if (!has_smcup) {  // no alternate screen: leave a clean one
      caps.smcup.clear();
      caps.rmcup = "\x1b[0m\x1b[H\x1b[2J";  // SGR 0, cursor home, erase the display
    }
  } else if (has_ss || modern) {
    // CSI 0 SP q: the shape the user configured (terminfo's Se may name one).
    caps.cursor_style = CursorStyle::Decscusr;
  } else {
    caps.cursor_style = CursorStyle::None;
  }
  return caps;
}

ColourMode colours_for_answers(ColourMode found, std::string_view term, std::string_view version,
                               int secondary_kind) {
  // Terminals that take SGR 38;2 and 48;2 in every version that answers
  // XTVERSION (xterm since patch 354, which has had direct colour since 331).
  static const char* const kDirect[] = {"XTerm(", "kitty(", "WezTerm ", "foot(", "Konsole "};
  for (const char* name : kDirect) {
    if (version.starts_with(name)) return ColourMode::TrueColour;
  }
  // mlterm answers no XTVERSION; its DA2 kind is 24.
  if (term.starts_with("mlterm") && secondary_kind == 24) return ColourMode::TrueColour;
  return found;
}

}  // namespace pc
