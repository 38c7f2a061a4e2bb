// What the front end takes from TERM, COLORTERM and terminfo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/terminal.h"

namespace {

// Checks what pc::read_terminal_caps makes of the environment and terminfo, and what
// pc::colours_for_answers makes of a terminal's replies. The fixture's tests go through caps(),
// which sets TERM and COLORTERM before each reading. The environment belongs to the whole process,
// so SetUp saves the variables that the tests change and TearDown puts them back. compile() has to
// succeed before caps() can find the entries it makes.
class TerminalCaps : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TERM", "COLORTERM", "TERMINFO"}) {
      const char* v = std::getenv(name);
      // The value is copied because later setenv calls may invalidate getenv's pointer. nullopt
      // keeps an unset variable apart from one set to an empty string.
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    // A valid descriptor that is no terminal, so the terminal the tests run in cannot answer
    // through it.
    fd_ = open("/dev/null", O_WRONLY);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    for (auto& [name, v] : saved_) {
      if (v) setenv(name, v->c_str(), 1);
      else unsetenv(name);
    }
    close(fd_);
    // compile() fills terminfo_ as soon as the folder exists, so the folder goes even when tic
    // failed and the test was skipped.
    if (!terminfo_.empty()) std::filesystem::remove_all(terminfo_);
  }
  pc::TerminalCaps caps(const char* term, const char* colorterm = nullptr) {
    setenv("TERM", term, 1);
    // Without an argument COLORTERM is removed, or the caller's own value would turn an expected
    // Palette256 into TrueColour.
    if (colorterm) setenv("COLORTERM", colorterm, 1);
    else unsetenv("COLORTERM");
    return pc::read_terminal_caps(fd_);
  }
  // A terminfo entry of our own, compiled into a folder of our own.
  bool compile(const std::string& source) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char templ[] = "/tmp/kalvir-terminfo-XXXXXX";
    if (!mkdtemp(templ)) return false;
    terminfo_ = templ;
    // The temporary stream closes at the end of this statement, so the source is on disk before
    // tic reads it.
    std::ofstream(terminfo_ + "/src") << source;
    // Without -x tic drops capabilities it does not know, such as Tc.
    const std::string cmd = "tic -x -o '" + terminfo_ + "' '" + terminfo_ + "/src' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    // Set only after tic has resolved the use= references, so the compiled entries stand on their
    // own.
    setenv("TERMINFO", terminfo_.c_str(), 1);
    return true;
  }

  int fd_ = -1;
  std::string terminfo_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(TerminalCaps, ByTermAndColorterm) {
  using pc::ColourMode;
  using pc::CursorStyle;
  // Only "truecolor" and "24bit" raise the colours: "yes" leaves xterm-256color at Palette256. A
  // name without an entry gets 8 colours and no cursor style, but keeps the protocols and DEL as
  // Backspace.
  const struct {
    const char* term;
    const char* colorterm;
    ColourMode colours;
    CursorStyle cursor;
    bool protocols, backspace_is_del;
  } cases[] = {
      {"xterm-256color", nullptr, ColourMode::Palette256, CursorStyle::Decscusr, true, true},
      {"xterm-256color", "truecolor", ColourMode::TrueColour, CursorStyle::Decscusr, true, true},
      {"xterm-256color", "24bit", ColourMode::TrueColour, CursorStyle::Decscusr, true, true},
      {"xterm-256color", "yes", ColourMode::Palette256, CursorStyle::Decscusr, true, true},
      {"xterm", nullptr, ColourMode::Ansi16, CursorStyle::Decscusr, true, true},
      {"screen-256color", nullptr, ColourMode::Palette256, CursorStyle::Decscusr, true, true},
      {"linux", nullptr, ColourMode::Ansi16, CursorStyle::LinuxConsole, false, true},
      {"vt100", nullptr, ColourMode::Ansi8, CursorStyle::None, true, false},  // kbs=^H
      {"kalvir-no-such-terminal", nullptr, ColourMode::Ansi8, CursorStyle::None, true, true},
  };
  for (auto& c : cases) {
    const pc::TerminalCaps got = caps(c.term, c.colorterm);
    const std::string what = std::string(c.term) + " " + (c.colorterm ? c.colorterm : "-");
    EXPECT_EQ(got.colours, c.colours) << what;
    EXPECT_EQ(got.cursor_style, c.cursor) << what;
    EXPECT_EQ(got.protocols, c.protocols) << what;
    EXPECT_EQ(got.backspace_is_del, c.backspace_is_del) << what;
  }
}

TEST_F(TerminalCaps, AlternateScreenAndCursorFromTerminfo) {
  pc::TerminalCaps x = caps("xterm-256color");
  EXPECT_EQ(x.smcup, "\x1b[?1049h\x1b[22;0;0t");
  EXPECT_EQ(x.rmcup, "\x1b[?1049l\x1b[23;0;0t");
  EXPECT_EQ(x.shape_reset, "\x1b[0 q");
  // The Linux console has no alternate screen: it is left clean instead.
  pc::TerminalCaps l = caps("linux");
  EXPECT_EQ(l.smcup, "");
  // Attributes are reset before the clear, since the console erases with the current background
  // colour.
  EXPECT_EQ(l.rmcup, "\x1b[0m\x1b[H\x1b[2J");
  EXPECT_EQ(l.shape_reset, "\x1b[?0c");
}

// Keypad transmit mode as terminfo gives it, and the terminals whose colour
// count in terminfo may be less than they have.
TEST_F(TerminalCaps, KeypadModeAndColoursToAskAbout) {
  const struct {
    const char* term;
    const char* smkx;
    const char* rmkx;
    bool may_grow, lf_is_enter;
  } cases[] = {
      {"xterm-256color", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", false, false},
      {"xterm", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", true, false},
      {"st-256color", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", false, false},
      {"rxvt-unicode-256color", "\x1b=", "\x1b>", false, false},
      {"mlterm", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", true, false},
      {"alacritty", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", false, true},
      {"linux", "", "", false, false},
      {"kalvir-no-such-terminal", "", "", true, false},
  };
  for (auto& c : cases) {
    const pc::TerminalCaps got = caps(c.term);
    // An empty smkx where the row wants one means the entry is not installed. One failure says so,
    // instead of several misleading ones; rows that want "" are still compared.
    if (got.smkx.empty() && *c.smkx) {
      ADD_FAILURE() << c.term << ": no terminfo entry here (ncurses-term)";
      continue;
    }
    EXPECT_EQ(got.smkx, c.smkx) << c.term;
    EXPECT_EQ(got.rmkx, c.rmkx) << c.term;
    EXPECT_EQ(got.colours_may_grow, c.may_grow) << c.term;
    EXPECT_EQ(got.lf_is_enter, c.lf_is_enter) << c.term;
  }
}

// What the answers to the start-up questions allow.
TEST(TerminalColours, AnswersMayAllowTheVgaColours) {
  using pc::ColourMode;
  // A kind of -1 is what KeyDecoder::secondary_kind() gives before any reply. Kind 24 raises
  // mlterm to TrueColour but leaves vt320 at Ansi8, so the name counts as well as the number.
  const struct {
    ColourMode found;
    const char* term;
    const char* version;
    int kind;
    ColourMode want;
  } cases[] = {
      {ColourMode::Ansi16, "xterm", "XTerm(379)", 41, ColourMode::TrueColour},
      {ColourMode::Ansi8, "xterm-old", "XTerm(354)", 41, ColourMode::TrueColour},
      {ColourMode::Ansi16, "xterm", "", 41, ColourMode::Ansi16},  // too old to say
      {ColourMode::Ansi8, "mlterm", "", 24, ColourMode::TrueColour},
      {ColourMode::Ansi8, "mlterm", "", -1, ColourMode::Ansi8},
      {ColourMode::Ansi8, "vt320", "", 24, ColourMode::Ansi8},
      {ColourMode::Ansi16, "xterm", "kitty(0.26.5)", 1, ColourMode::TrueColour},
      {ColourMode::Ansi16, "xterm", "Konsole 22.12.3", 1, ColourMode::TrueColour},
      {ColourMode::Ansi8, "screen", "tmux 3.3a", 84, ColourMode::Ansi8},
      {ColourMode::Ansi16, "xterm", "XTermish", 0, ColourMode::Ansi16},
  };
  for (auto& c : cases) {
    EXPECT_EQ(pc::colours_for_answers(c.found, c.term, c.version, c.kind), c.want)
        << c.term << " " << c.version << " " << c.kind;
  }
}

TEST_F(TerminalCaps, TerminfoAnnouncesDirectColour) {
  // Each entry adds at most one capability to xterm-256color; 0x1000000 colours is 2^24.
  // kalvir-plain adds none and stays at Palette256, which shows that the additions make the
  // difference.
  if (!compile("kalvir-rgb|flag RGB,\n\tRGB, use=xterm-256color,\n"
               "kalvir-tc|flag Tc,\n\tTc, use=xterm-256color,\n"
               "kalvir-direct|direct colours,\n\tcolors#0x1000000, use=xterm-256color,\n"
               "kalvir-plain|plain,\n\tuse=xterm-256color,\n"))
    GTEST_SKIP() << "tic cannot compile a terminfo entry here";
  EXPECT_EQ(caps("kalvir-rgb").colours, pc::ColourMode::TrueColour);
  EXPECT_EQ(caps("kalvir-tc").colours, pc::ColourMode::TrueColour);
  EXPECT_EQ(caps("kalvir-direct").colours, pc::ColourMode::TrueColour);
  EXPECT_EQ(caps("kalvir-plain").colours, pc::ColourMode::Palette256);
}

}  // namespace
