// End-to-end harness: runs a program in a pseudo-terminal, types keys, and
// reads the screen back cell by cell through libvterm.
//
// Rows and columns are counted from 1, as the launcher counts them.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// ------------------------------------------------------------ temp folders

// A fresh folder under $TMPDIR (or /tmp), removed with all it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const;  // full path of a name in it
  void write(std::string_view name, std::string_view bytes, bool executable = false) const;
  // A #!/bin/sh script with the given body.
  void write_script(std::string_view name, std::string_view body) const;
  void make_dir(std::string_view name) const;
  bool exists(std::string_view name) const;
  std::string read(std::string_view name) const;  // "" when missing

 private:
  std::string path_;
};

// --------------------------------------------------------------- colours

// The 16 colours of the PC's text mode, in their VGA shades.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
extern const Rgb kVgaPalette[16];
// The xterm palette of 256 colours.
Rgb xterm_colour(int index);
// Nearest of the 16 VGA colours.
int nearest_dos_colour(Rgb c);

// One colour as the terminal holds it.
struct TermColour {
  enum Kind { Default, Indexed, Direct } kind = Default;
  int index = -1;  // Indexed: 0..255
  Rgb rgb;         // Direct: the value; Indexed: the xterm palette's value
};

struct Cell {
  uint32_t ch = ' ';   // code point; an empty cell reads as a blank
  std::string utf8;    // the cell's characters in UTF-8
  TermColour fg, bg;
  bool blink = false, bold = false, reverse = false;
};

// ------------------------------------------------------------- code pages

// A text of the system (YUSCII letters, code page 437 for 80h-FFh) as the
// terminal shows it, in UTF-8.
std::string dos_to_utf8(std::string_view bytes);
std::string dos_char_utf8(unsigned char byte);
uint32_t dos_char_code_point(unsigned char byte);

// ------------------------------------------------------------- the screen

struct StartOptions {
  int rows = 25, cols = 80;
  std::string cwd;                              // "" keeps the current one
  std::map<std::string, std::string> env;       // set in the child
  std::vector<std::string> unset_env;           // removed in the child
  std::string term = "xterm-256color";
  // The terminal speaks kitty's keyboard protocol: it answers CSI ? u with
  // its flags and keeps the stack of flags pushed (one for both screens).
  // Keys are still typed as raw bytes, in the protocol's forms.
  bool kitty_keyboard = false;
};

// One cell of a libvterm screen (row and column from 1) as the harness reads
// it: characters, colours and attributes.
Cell vterm_cell(VTermScreen* screen, int row, int col);

class PtyScreen {
 public:
  PtyScreen();
  ~PtyScreen();  // kills a child still running
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Starts argv[0] (a path) in a new pty. COLORTERM and the machine's own
  // variables are removed from the environment unless options set them.
  bool start(const std::vector<std::string>& argv, const StartOptions& options = {});

  // Raw bytes to the terminal's input: "g", "\r", "\x1b", "\x1b[B".
  void type(std::string_view bytes);
  // A key as the terminal sends it in the keypad mode the program set.
  enum class Key { Up, Down, Left, Right, Home, End, PageUp, PageDown, Enter, Escape, F1 };
  void press(Key key);

  // Reads output until none comes for quiet_ms, or until timeout_ms in all.
  // True when the output settled (or the child's side closed).
  bool settle(int quiet_ms = 150, int timeout_ms = 5000);
  // Reads output until pred holds for the screen; false on timeout.
  bool wait_for(const std::function<bool(const PtyScreen&)>& pred, int timeout_ms = 5000);
  // Waits for the child to end and collects its status; false on timeout.
  bool wait_exit(int timeout_ms = 5000);

  void resize(int rows, int cols);
  void send_signal(int sig);

  // -------------------------------------------------- the screen as it stands
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  Cell cell(int row, int col) const;
  std::string cell_text(int row, int col) const { return cell(row, col).utf8; }
  // A row's characters (columns from..to), as UTF-8.
  std::string row_text(int row, int from = 1, int to = -1) const;
  std::string screen_text() const;  // all rows, '\n' after each
  // The cell's colours as a PC text attribute (nearest VGA colours) with the
  // blink bit. The terminal's default colours read as light grey on black.
  int dos_attr_at(int row, int col) const;
  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const { return cursor_visible_; }
  bool altscreen() const { return altscreen_; }
  // Kitty's keyboard protocol: the flags in force and the entries pushed.
  int kitty_flags() const { return kitty_stack_.empty() ? kitty_base_ : kitty_stack_.back(); }
  size_t kitty_depth() const { return kitty_stack_.size(); }

  // The screen as it stood just before the program left the alternate
  // screen (empty before that happens).
  struct Snapshot {
    int rows = 0, cols = 0;
    std::vector<Cell> cells;
    bool cursor_visible = false;
    int cursor_row = 0, cursor_col = 0;
    const Cell& at(int row, int col) const { return cells[size_t((row - 1) * cols + (col - 1))]; }
    int dos_attr_at(int row, int col) const;
  };
  const std::optional<Snapshot>& last_altscreen() const { return last_alt_; }
  Snapshot snapshot() const { return take_snapshot(); }

  // ----------------------------------------------------------------- output
  uint64_t bytes_received() const { return bytes_; }
  // When the last bytes arrived, in steady-clock microseconds.
  int64_t last_output_us() const { return last_output_us_; }
  const std::string& output() const { return out_; }  // everything received
  void clear_output() { out_.clear(); }

  // ------------------------------------------------------------ the child
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !exited_; }
  bool exited() const { return exited_; }
  // Exit code, or -signal when a signal ended the child; valid once exited().
  int exit_code() const { return exit_code_; }
  bool output_closed() const { return eof_; }

  // Terminal modes as the pty held them before start, and as it holds them now.
  const termios& modes_at_start() const { return modes_at_start_; }
  bool current_modes(termios* out) const;
  // "" when the current modes equal those at start, else what differs.
  std::string modes_difference() const;

 private:
  bool pump(int timeout_ms);  // one poll + read; false when nothing came
  void feed(const char* data, size_t len);
  void feed_plain(const char* data, size_t len);
  // Kitty's keyboard sequences in the output: answered, and the stack kept.
  void scan_kitty(const char* data, size_t len);
  Cell read_cell(int row, int col) const;
  Snapshot take_snapshot() const;
  bool reap(bool block);

  friend struct ScreenCallbacks;

  int master_ = -1;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool exited_ = false;
  bool eof_ = false;
  int exit_code_ = -1;
  int rows_ = 25, cols_ = 80;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  bool altscreen_ = false;
  uint64_t bytes_ = 0;
  int64_t last_output_us_ = 0;
  std::string out_;
  std::string pending_;  // a partial escape sequence held back
  termios modes_at_start_{};
  std::optional<Snapshot> last_alt_;
  bool kitty_ = false;
  std::string kitty_seq_;         // a control sequence being read
  std::vector<int> kitty_stack_;  // flags pushed, the last in force
  int kitty_base_ = 0;            // the flags below the stack
};

// Path of a built program of the project.
std::string bin_path(std::string_view name);

}  // namespace e2e
