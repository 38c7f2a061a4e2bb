/*
 * Runs a program in a pseudo-terminal and keeps the screen it draws, so that tests can press keys
 * and inspect cells. start forks the program and sets up libvterm. From then on output moves only
 * when pump is called, by a test or by settle, wait_for or wait_exit: pump reads the master side,
 * feed passes the bytes to libvterm, and the cell functions read the result. Keys and libvterm's
 * replies go back through the same master descriptor. Beside this stand temporary folders and the
 * conversion of terminal colours and DOS characters, which lets a cell be compared with a PC text
 * attribute.
 */
#include "tests/support/pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace e2e {

namespace {

// The steady clock keeps the deadlines right when the host's date or time is changed during a
// test.
int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Each further byte carries six bits under the mark 0x80. U+010C takes the two-byte form: 0xC0 | 4
// and 0x80 | 0x0C, thus C4 8C.
void append_utf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(char(cp));
  } else if (cp < 0x800) {
    out->push_back(char(0xC0 | (cp >> 6)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(char(0xE0 | (cp >> 12)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (cp >> 18)));
    out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  }
}

// Code page 437, 80h to FFh.
const uint32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// ANSI colour numbers 0-15 as PC colours.
const int kAnsiToDos[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

TermColour convert_colour(const VTermColor& c) {
  TermColour t;
  // The default test must come first, because libvterm marks a default colour with a flag beside
  // its indexed or direct type and the later tests would match it too.
  if ((VTERM_COLOR_IS_DEFAULT_FG(&c)) || (VTERM_COLOR_IS_DEFAULT_BG(&c))) {
    t.kind = TermColour::Default;
  } else if (VTERM_COLOR_IS_INDEXED(&c)) {
    t.kind = TermColour::Indexed;
    t.index = c.indexed.idx;
    t.rgb = xterm_colour(t.index);
  } else {
    t.kind = TermColour::Direct;
    t.rgb = Rgb{c.rgb.red, c.rgb.green, c.rgb.blue};
  }
  return t;
}

// default_colour also tells the two sides apart: attr_of passes 7 for the foreground and 0 for the
// background, and bold brightens just the former. ANSI red, index 1, becomes 4, and 12 when bold.
int dos_colour_of(const TermColour& c, bool bold, int default_colour) {
  switch (c.kind) {
    case TermColour::Default:
      return default_colour;
    case TermColour::Indexed:
      if (c.index < 16) {
        int d = kAnsiToDos[c.index];
        // xterm shows bold text in the bright colours of the first eight.
        if (bold && c.index < 8 && default_colour == 7) d |= 8;
        return d;
      }
      // Indexes from 16 up have no fixed PC counterpart, so their RGB value decides.
      return nearest_dos_colour(c.rgb);
    case TermColour::Direct:
      return nearest_dos_colour(c.rgb);
  }
  return default_colour;
}

int attr_of(const Cell& cell) {
  TermColour fg = cell.fg, bg = cell.bg;
  int f = dos_colour_of(fg, cell.bold, 7);
  int b = dos_colour_of(bg, false, 0);
  // The swap comes after the conversion, so a foreground brightened by bold takes its brightness
  // along to the background.
  if (cell.reverse) std::swap(f, b);
  // Blink and the bright bit of the background share bit 7, so a blinking cell and one with a
  // bright background can give the same attribute. Default text on ANSI blue, index 4, gives 0x17.
  return (b << 4 | f | (cell.blink ? 0x80 : 0)) & 0xFF;
}

// Sequences that leave the alternate screen.
const char* const kLeaveAlt[] = {"\x1b[?1049l", "\x1b[?1047l", "\x1b[?47l"};

}  // namespace

// ------------------------------------------------------------ temp folders

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/kalvir-e2e-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with a closing zero
  // byte.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

// Errors go into ec and are dropped, because a destructor must not throw.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

void TempDir::write(std::string_view name, std::string_view bytes, bool executable) const {
  const std::string p = file(name);
  {
    // The inner block closes the file before the function returns. Linux refuses to execute a file
    // that is still open for writing, so a script could not be started otherwise.
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
  // chmod sets the exact mode, whatever the umask took away when the file was created.
  chmod(p.c_str(), executable ? 0755 : 0644);
}

void TempDir::write_script(std::string_view name, std::string_view body) const {
  write(name, "#!/bin/sh\n" + std::string(body) + "\n", true);
}

// One level is made, so the parent must exist. A failure is not reported.
void TempDir::make_dir(std::string_view name) const { ::mkdir(file(name).c_str(), 0755); }

bool TempDir::exists(std::string_view name) const { return access(file(name).c_str(), F_OK) == 0; }

// A missing file gives the empty string just as an empty one does; exists tells them apart.
std::string TempDir::read(std::string_view name) const {
  std::ifstream f(file(name), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// --------------------------------------------------------------- colours

const Rgb kVgaPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Indexes 16 to 231 form a cube of six levels per channel and those from 232 a ramp of greys. For
// 208, i is 192, which gives levels 5, 2 and 0, thus FF 87 00. For 255 the grey is 8 + 230, or EE.
// A negative index gives a default Rgb.
Rgb xterm_colour(int index) {
  static const Rgb base16[16] = {
      {0x00, 0x00, 0x00}, {0xCD, 0x00, 0x00}, {0x00, 0xCD, 0x00}, {0xCD, 0xCD, 0x00},
      {0x00, 0x00, 0xEE}, {0xCD, 0x00, 0xCD}, {0x00, 0xCD, 0xCD}, {0xE5, 0xE5, 0xE5},
      {0x7F, 0x7F, 0x7F}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
      {0x5C, 0x5C, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
  };
  if (index < 0) return {};
  if (index < 16) return base16[index];
  if (index < 232) {
    static const uint8_t level[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
    const int i = index - 16;
    return {level[i / 36], level[(i / 6) % 6], level[i % 6]};
  }
  const uint8_t v = uint8_t(8 + 10 * (index - 232));
  return {v, v, v};
}

// Compares squared distances in RGB. On a tie the lower colour number stays. FF 00 00 is 85 away
// from colour 4 in one channel but from colour 12 in two, so it becomes 4.
int nearest_dos_colour(Rgb c) {
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < 16; ++i) {
    const long dr = long(c.r) - kVgaPalette[i].r, dg = long(c.g) - kVgaPalette[i].g,
               db = long(c.b) - kVgaPalette[i].b;
    const long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

// ------------------------------------------------------------- code pages

uint32_t dos_char_code_point(unsigned char byte) {
  // The national letters take the places of ten ASCII characters, so they are looked up before
  // anything else: byte 0x5E is Č and not a caret. A zero byte shows as a blank, and the remaining
  // bytes below 0x80 stand for themselves.
  switch (byte) {
    case 0x40: return 0x017D;  // Ž
    case 0x5B: return 0x0160;  // Š
    case 0x5C: return 0x0110;  // Đ
    case 0x5D: return 0x0106;  // Ć
    case 0x5E: return 0x010C;  // Č
    case 0x60: return 0x017E;  // ž
    case 0x7B: return 0x0161;  // š
    case 0x7C: return 0x0111;  // đ
    case 0x7D: return 0x0107;  // ć
    case 0x7E: return 0x010D;  // č
    default: break;
  }
  if (byte >= 0x80) return kCp437High[byte - 0x80];
  if (byte == 0) return ' ';
  return byte;
}

std::string dos_char_utf8(unsigned char byte) {
  std::string s;
  append_utf8(&s, dos_char_code_point(byte));
  return s;
}

std::string dos_to_utf8(std::string_view bytes) {
  std::string s;
  // The cast keeps bytes from 0x80 up from turning negative where char is signed.
  for (char c : bytes) append_utf8(&s, dos_char_code_point(static_cast<unsigned char>(c)));
  return s;
}

// ------------------------------------------------------------- the screen

struct ScreenCallbacks {
  // libvterm passes back the PtyScreen given at registration. feed relies on altscreen_ to know
  // whether there is an alternate screen to save.
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<PtyScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) self->altscreen_ = val->boolean != 0;
    return 1;
  }
  static int damage(VTermRect, void*) { return 1; }
};

namespace {
// The entries are positional and must keep the order of libvterm's struct. libvterm holds on to
// the pointer, so the table has to outlive every screen.
const VTermScreenCallbacks kCallbacks = {
    ScreenCallbacks::damage, nullptr, nullptr, ScreenCallbacks::settermprop, nullptr, nullptr, nullptr, nullptr,
};

// Gives up when the program has taken nothing for 5 s (it reads no input).
void write_all(int fd, const char* data, size_t len) {
  int idle_ms = 0;
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The master is non-blocking, so a full input queue shows up as EAGAIN and the write is
      // tried again after a pause.
      if (errno == EAGAIN && idle_ms < 5000) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
        usleep(10000);
        idle_ms += 10;
        continue;
      }
      // On any other error, or after giving up, the rest of the bytes is dropped and the caller is
      // not told.
      return;
    }
    // A partial write counts as progress: the idle count starts over and the loop goes on with the
    // bytes left.
    idle_ms = 0;
    data += n;
    len -= size_t(n);
  }
}

// user points at the master_ member and not at a copy, so the descriptor is read anew on each
// call. Key presses come this way as well as the replies to the program's queries.
void answer_queries(const char* s, size_t len, void* user) {
  const int fd = *static_cast<int*>(user);
  if (fd >= 0) write_all(fd, s, len);
}
}  // namespace

PtyScreen::PtyScreen() = default;

// The child is killed and collected first, so that no process or zombie outlives the object.
// SIGKILL cannot be caught, so the blocking wait does not depend on the program's cooperation.
PtyScreen::~PtyScreen() {
  if (running()) {
    kill(pid_, SIGKILL);
    reap(true);
  }
  if (pidfd_ >= 0) close(pidfd_);
  if (master_ >= 0) close(master_);
  if (vt_) vterm_free(vt_);
}

// An object can be started once; a second call returns false. True means that the fork worked, not
// that the program runs: a failed set-up in the child shows later as exit code 126 and a failed
// execve as 127.
bool PtyScreen::start(const std::vector<std::string>& argv, const StartOptions& options) {
  if (argv.empty() || master_ >= 0) return false;
  rows_ = options.rows;
  cols_ = options.cols;
  kitty_ = options.kitty_keyboard;
  kitty_seq_.clear();
  kitty_stack_.clear();
  kitty_base_ = 0;
  winsize ws{};
  ws.ws_row = uint16_t(rows_);
  ws.ws_col = uint16_t(cols_);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) return false;
  // Taken before the child exists, as the baseline for modes_difference.
  tcgetattr(slave, &modes_at_start_);
  // The child gets a terminal of its own and must not keep the master open across execve.
  fcntl(master_, F_SETFD, FD_CLOEXEC);

  // The environment, made before the fork.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    // The later steps override the earlier ones: inherited variables, the names erased below,
    // TERM, options.unset_env and at last options.env. A test can thus set a variable that was
    // just erased.
    if (eq) env[std::string(*e, size_t(eq - *e))] = eq + 1;
  }
  for (const char* name : {"COLORTERM", "KALVIR_MACHINE_FD", "KALVIR_SWAP_ACTIVE", "LINES", "COLUMNS"})
    env.erase(name);
  env["TERM"] = options.term;
  for (const auto& n : options.unset_env) env.erase(n);
  for (const auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  // envp and args point into env_strings and argv_copy, so pointers are taken when those are
  // complete, and neither may change before execve. Both lists need the closing null pointer.
  std::vector<char*> envp, args;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) {
    close(slave);
    return false;
  }
  if (pid_ == 0) {
    // The child leaves through _exit on failure, which skips the exit handlers and buffered output
    // it inherited from the test process.
    close(master_);
    // Starts a new session with the slave as controlling terminal and as standard input, output
    // and error.
    if (login_tty(slave) != 0) _exit(126);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across execve, so the default is restored in case the test
    // process ignores SIGPIPE.
    signal(SIGPIPE, SIG_DFL);
    // execve does not search PATH, so the first argument must be a path; a relative one counts
    // from the new working folder.
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // While the parent held the slave open, reading the master would not report the end of output,
  // and eof_ would not be set.
  close(slave);
  // If the kernel offers no pidfd the value is -1, and wait_exit falls back to short polls.
  pidfd_ = int(syscall(SYS_pidfd_open, pid_, 0));
  // pump reads until EAGAIN and would hang in its loop on a blocking descriptor.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, answer_queries, &master_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  // Registered before the reset, so that the properties which the reset sets, such as the visible
  // cursor, reach settermprop.
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);
  return true;
}

void PtyScreen::type(std::string_view bytes) {
  if (master_ >= 0) write_all(master_, bytes.data(), bytes.size());
}

// libvterm chooses the bytes according to the modes the program has set, so an arrow key can be
// encoded differently once application cursor keys are on. Use type for fixed bytes.
void PtyScreen::press(Key key) {
  if (!vt_) return;
  VTermKey k = VTERM_KEY_NONE;
  switch (key) {
    case Key::Up: k = VTERM_KEY_UP; break;
    case Key::Down: k = VTERM_KEY_DOWN; break;
    case Key::Left: k = VTERM_KEY_LEFT; break;
    case Key::Right: k = VTERM_KEY_RIGHT; break;
    case Key::Home: k = VTERM_KEY_HOME; break;
    case Key::End: k = VTERM_KEY_END; break;
    case Key::PageUp: k = VTERM_KEY_PAGEUP; break;
    case Key::PageDown: k = VTERM_KEY_PAGEDOWN; break;
    case Key::Enter: k = VTERM_KEY_ENTER; break;
    case Key::Escape: k = VTERM_KEY_ESCAPE; break;
    case Key::F1: k = VTermKey(VTERM_KEY_FUNCTION(1)); break;
  }
  // libvterm writes the key's bytes through the output callback.
  vterm_keyboard_key(vt_, k, VTERM_MOD_NONE);
}

void PtyScreen::feed_plain(const char* data, size_t len) {
  if (len) vterm_input_write(vt_, data, len);
}

// Follows the kitty keyboard protocol, beside libvterm, which gets the same bytes. kitty_seq_
// keeps an unfinished sequence between calls, so one split over two reads is still recognised.
void PtyScreen::scan_kitty(const char* data, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    const char c = data[i];
    if (c == '\x1b') {
      // An escape byte starts a new sequence even in the middle of another, which is then dropped.
      kitty_seq_.assign(1, c);
      continue;
    }
    if (kitty_seq_.empty()) continue;
    if (kitty_seq_.size() == 1 && c != '[') {
      kitty_seq_.clear();
      continue;
    }
    kitty_seq_.push_back(c);
    // The bracket and the parameter bytes are collected; the first byte outside that range ends
    // the sequence. One longer than 32 bytes is given up.
    if (kitty_seq_.size() == 2 || (c >= 0x30 && c <= 0x3F)) {
      if (kitty_seq_.size() > 32) kitty_seq_.clear();
      continue;
    }
    // The final byte: CSI ? u, CSI > flags u, CSI < count u, CSI = flags ; mode u.
    const std::string seq = kitty_seq_;
    kitty_seq_.clear();
    if (c != 'u' || seq.size() < 4) continue;
    const char lead = seq[2];
    // Leaves what stands between the lead character and the final u: for ESC [ > 5 u that is "5".
    // Without digits n is -1, which lets each request apply its own default.
    const std::string params = seq.substr(3, seq.size() - 4);
    const int n = params.empty() ? -1 : std::atoi(params.c_str());
    if (lead == '?') {
      const std::string reply = "\x1b[?" + std::to_string(kitty_flags()) + "u";
      write_all(master_, reply.data(), reply.size());
    } else if (lead == '>') {
      kitty_stack_.push_back(n < 0 ? 0 : n & 31);
    } else if (lead == '<') {
      // Pops one entry when no count is given, and stops at an empty stack if the count is too
      // large.
      for (int k = n < 0 ? 1 : n; k > 0 && !kitty_stack_.empty(); --k) kitty_stack_.pop_back();
    } else if (lead == '=') {
      const size_t semi = params.find(';');
      const int mode = semi == std::string::npos ? 1 : std::atoi(params.c_str() + semi + 1);
      const int flags = (n < 0 ? 0 : n) & 31;
      // With nothing pushed the request changes the base flags, otherwise the top of the stack.
      int& top = kitty_stack_.empty() ? kitty_base_ : kitty_stack_.back();
      // Mode 2 adds the flags, mode 3 removes them and any other mode replaces the value. With 5
      // in force, mode 3 and flags 1 leave 4.
      top = mode == 2 ? top | flags : mode == 3 ? top & ~flags : flags;
    }
  }
}

void PtyScreen::feed(const char* data, size_t len) {
  // Scans the new bytes alone. Those in pending_ were scanned when they arrived, and a second pass
  // would answer or push twice.
  if (kitty_) scan_kitty(data, len);
  std::string buf = pending_ + std::string(data, len);
  pending_.clear();
  size_t pos = 0;
  for (;;) {
    size_t hit = std::string::npos, hit_len = 0;
    // Finds the earliest of the leave sequences, so that several in one chunk are handled in
    // order.
    for (const char* seq : kLeaveAlt) {
      const size_t at = buf.find(seq, pos);
      if (at != std::string::npos && at < hit) {
        hit = at;
        hit_len = std::strlen(seq);
      }
    }
    if (hit == std::string::npos) break;
    feed_plain(buf.data() + pos, hit - pos);
    // The screen is saved after the output before the sequence and before the sequence itself,
    // because libvterm then switches back to the main screen and the program's last picture would
    // be lost.
    if (altscreen_) last_alt_ = take_snapshot();
    feed_plain(buf.data() + hit, hit_len);
    pos = hit + hit_len;
  }
  // A tail that may be the start of a leave sequence waits for more bytes.
  const size_t esc = buf.rfind('\x1b');
  size_t end = buf.size();
  // The longest leave sequence has 8 bytes, so an unfinished one has at most 7. A chunk that ends
  // in ESC [ ? 1 0 is held back and put in front of the next one.
  if (esc != std::string::npos && esc >= pos && buf.size() - esc < 8) {
    const std::string tail = buf.substr(esc);
    for (const char* seq : kLeaveAlt)
      if (std::string_view(seq).substr(0, tail.size()) == tail) {
        end = esc;
        pending_ = tail;
        break;
      }
  }
  feed_plain(buf.data() + pos, end - pos);
}

// Waits once for output and then reads everything available. True means that bytes arrived; false
// covers a timeout, an error and the end of output, so callers look at eof_ to tell the end. A
// negative timeout does not wait.
bool PtyScreen::pump(int timeout_ms) {
  if (master_ < 0 || eof_) return false;
  pollfd p{master_, POLLIN, 0};
  const int r = poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
  if (r <= 0) return false;
  char buf[65536];
  bool got = false;
  for (;;) {
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      bytes_ += uint64_t(n);
      last_output_us_ = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
      out_.append(buf, size_t(n));
      feed(buf, size_t(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    // EIO or 0: the child's side of the pty has closed.
    eof_ = true;
    // No more bytes can complete the held tail, so it goes to libvterm as it is.
    if (!pending_.empty()) {
      const std::string rest = pending_;
      pending_.clear();
      feed_plain(rest.data(), rest.size());
    }
    break;
  }
  return got;
}

// Returns true after quiet_ms without output, counted from the call or from the last bytes read,
// and also at the end of output. A program that writes every 20 ms never gives 50 ms of quiet, so
// the result is false at the deadline.
bool PtyScreen::settle(int quiet_ms, int timeout_ms) {
  const int64_t deadline = now_ms() + timeout_ms;
  int64_t last = now_ms();
  for (;;) {
    const int64_t t = now_ms();
    if (t >= deadline) return false;
    if (eof_) return true;
    const int64_t wait = std::min(last + quiet_ms, deadline) - t;
    if (wait <= 0) return true;
    if (pump(int(wait))) last = now_ms();
    else if (now_ms() - last >= quiet_ms) return true;
  }
}

bool PtyScreen::wait_for(const std::function<bool(const PtyScreen&)>& pred, int timeout_ms) {
  const int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    // Tested before any reading, so a condition that already holds succeeds at once, even with a
    // timeout of 0.
    if (pred(*this)) return true;
    const int64_t left = deadline - now_ms();
    if (left <= 0) return false;
    if (eof_) {
      // Nothing more can come.
      return pred(*this);
    }
    // Waits at most 50 ms at a time, so that the condition and the deadline are looked at again
    // even without output.
    pump(int(std::min<int64_t>(left, 50)));
  }
}

bool PtyScreen::reap(bool block) {
  // waitpid delivers the status once, so the result is kept and later calls answer from exited_.
  if (pid_ <= 0 || exited_) return exited_;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    exited_ = true;
    // An end by signal is stored as a negative number, -9 for SIGKILL, which cannot be confused
    // with an exit code of 0 to 255.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
  }
  return exited_;
}

bool PtyScreen::wait_exit(int timeout_ms) {
  const int64_t deadline = now_ms() + timeout_ms;
  while (!reap(false)) {
    const int64_t left = deadline - now_ms();
    if (left <= 0) return false;
    // Keep reading so that the child never blocks on a full pty.
    pollfd p[2];
    int n = 0;
    if (!eof_) p[n++] = pollfd{master_, POLLIN, 0};
    if (pidfd_ >= 0) p[n++] = pollfd{pidfd_, POLLIN, 0};
    // With a pidfd the poll wakes when the child ends and may last up to the deadline. Without one
    // nothing signals the end, so reap is tried every 10 ms.
    const int wait = int(std::min<int64_t>(left, pidfd_ >= 0 ? left : 10));
    // Reached when the output has ended and there is no pidfd: nothing is left to poll, so just
    // sleep.
    if (n == 0) {
      usleep(useconds_t(wait) * 1000);
      continue;
    }
    poll(p, nfds_t(n), wait);
    pump(0);
  }
  // Whatever is still buffered in the pty.
  while (pump(0)) {
  }
  return true;
}

void PtyScreen::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // libvterm gets the new size before the child hears of it, so that the redraw is not interpreted
  // at the old size. The screen must have been started.
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = uint16_t(rows);
  ws.ws_col = uint16_t(cols);
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH to the child
}

void PtyScreen::send_signal(int sig) {
  if (running()) kill(pid_, sig);
}

Cell vterm_cell(VTermScreen* screen, int row, int col) {
  Cell c;
  VTermScreenCell vc;
  // Rows and columns count from 1 here and from 0 in libvterm.
  vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &vc);
  c.ch = vc.chars[0] ? vc.chars[0] : ' ';
  c.utf8.clear();
  // A cell nobody has written reads as a blank, the same as a written space. Otherwise the base
  // character is followed by its combining characters.
  if (vc.chars[0] == 0) {
    c.utf8 = " ";
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i) append_utf8(&c.utf8, vc.chars[i]);
  }
  c.fg = convert_colour(vc.fg);
  c.bg = convert_colour(vc.bg);
  // Default colours carry no flag of which side they are on.
  if (VTERM_COLOR_IS_DEFAULT_FG(&vc.fg)) c.fg.kind = TermColour::Default;
  if (VTERM_COLOR_IS_DEFAULT_BG(&vc.bg)) c.bg.kind = TermColour::Default;
  c.blink = vc.attrs.blink;
  c.bold = vc.attrs.bold;
  c.reverse = vc.attrs.reverse;
  return c;
}

Cell PtyScreen::read_cell(int row, int col) const {
  // A position off the screen, or a screen not yet started, gives a default cell instead of an
  // error.
  if (!screen_ || row < 1 || col < 1 || row > rows_ || col > cols_) return Cell{};
  return vterm_cell(screen_, row, col);
}

Cell PtyScreen::cell(int row, int col) const { return read_cell(row, col); }

std::string PtyScreen::row_text(int row, int from, int to) const {
  // A negative or too large end means the last column.
  if (to < 0 || to > cols_) to = cols_;
  std::string s;
  for (int c = from; c <= to; ++c) s += read_cell(row, c).utf8;
  return s;
}

std::string PtyScreen::screen_text() const {
  std::string s;
  for (int r = 1; r <= rows_; ++r) s += row_text(r) + "\n";
  return s;
}

int PtyScreen::dos_attr_at(int row, int col) const { return attr_of(read_cell(row, col)); }

int PtyScreen::Snapshot::dos_attr_at(int row, int col) const { return attr_of(at(row, col)); }

int PtyScreen::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int PtyScreen::cursor_col() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

// Copies the cells row by row from the top left, so the snapshot stays as it is while more output
// changes the live screen.
PtyScreen::Snapshot PtyScreen::take_snapshot() const {
  Snapshot s;
  s.rows = rows_;
  s.cols = cols_;
  for (int r = 1; r <= rows_; ++r)
    for (int c = 1; c <= cols_; ++c) s.cells.push_back(read_cell(r, c));
  s.cursor_visible = cursor_visible_;
  s.cursor_row = cursor_row();
  s.cursor_col = cursor_col();
  return s;
}

// On Linux the master side reports the modes that the program sets on its own side.
bool PtyScreen::current_modes(termios* out) const {
  return master_ >= 0 && tcgetattr(master_, out) == 0;
}

// Compares with the modes taken in start; an empty string means that the program left the terminal
// as it found it. Flags appear in hexadecimal, control characters in decimal.
std::string PtyScreen::modes_difference() const {
  termios now{};
  if (!current_modes(&now)) return "cannot read the terminal modes";
  std::ostringstream d;
  auto flag = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) d << name << " " << std::hex << a << " -> " << b << std::dec << "; ";
  };
  flag("iflag", modes_at_start_.c_iflag, now.c_iflag);
  flag("oflag", modes_at_start_.c_oflag, now.c_oflag);
  flag("cflag", modes_at_start_.c_cflag, now.c_cflag);
  flag("lflag", modes_at_start_.c_lflag, now.c_lflag);
  for (int i = 0; i < NCCS; ++i)
    if (modes_at_start_.c_cc[i] != now.c_cc[i])
      d << "cc[" << i << "] " << int(modes_at_start_.c_cc[i]) << " -> " << int(now.c_cc[i]) << "; ";
  return d.str();
}

// Without KALVIR_BIN_DIR the bare name is returned, which start then resolves against the child's
// working folder.
std::string bin_path(std::string_view name) {
#ifdef KALVIR_BIN_DIR
  return std::string(KALVIR_BIN_DIR) + "/" + std::string(name);
#else
  return std::string(name);
#endif
}

}  // namespace e2e
