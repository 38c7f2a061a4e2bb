// The settings the platform reads from the environment, each built from
// pieces of the input:
// - KALVIR_DRIVES: every well-formed part maps its drive to the folder it
//   names when that is a folder, the rest is ignored; no DOS path on any
//   drive resolves outside its folder, an unmapped drive resolves nothing.
// - KALVIR_PRINTER: print-screen writes nowhere but inside a drive folder.
// - KALVIR_SWAP_ACTIVE: a program is active only when its identifier is
//   one of the list's.
// - TERM and COLORTERM: the capabilities follow the rules that do not
//   depend on terminfo, and the same settings give the same answer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/pc/bios.h"
#include "platform/pc/console.h"
#include "platform/swap/swap.h"
#include "platform/terminal/terminal.h"

namespace {

namespace fs = std::filesystem;

// Worked out once and kept for the whole process, while make_fixture() empties and refills the
// folder for each input.
const fs::path& fixture() {
  static const fs::path dir = fuzz::scratch() / "fx";
  return dir;
}

// c/ is where the program starts; d/ holds links that lead out of it;
// outside/ is mapped only when the input names it.
void make_fixture() {
  const fs::path fx = fuzz::fresh_folder(fixture());
  fs::create_directories(fx / "c" / "SUB");
  fs::create_directories(fx / "d");
  fs::create_directories(fx / "outside" / "inner");
  fuzz::put_file(fx / "outside" / "secret.txt", "secret");
  fuzz::put_file(fx / "d" / "FILE.TXT", "file");
  // A plain file, for drive parts whose path exists but is no folder.
  fuzz::put_file(fx / "afile", "not a folder");
  fs::create_directory_symlink("../outside", fx / "d" / "out");
  fs::create_directory_symlink("..", fx / "d" / "up");
  fs::create_symlink("../outside/secret.txt", fx / "d" / "sec.txt");
  fs::create_symlink("/tmp", fx / "d" / "tmp");
}

// Path with all links followed, or empty if it cannot be resolved. A relative path is taken from
// the working directory, so the result depends on the chdir in the entry point.
std::string real(const std::string& path) {
  char* p = ::realpath(path.c_str(), nullptr);
  if (!p) return {};
  std::string s = p;
  std::free(p);
  return s;
}

// True for root itself and for what lies below it. The slash at the end of the prefix is needed:
// /fx/dd begins with /fx/d but is not inside it.
bool within(const std::string& root, const std::string& path) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

bool is_dir(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// A folder for a drive, seen from c/. Anything that names a folder beyond
// the fixture becomes a missing one: the printer must not write on the host.
std::string drive_folder(FuzzedDataProvider& in) {
  const std::string fx = fixture().string();
  // Written as seen from c/, so "../d" is the D folder when used as it stands. Put after the
  // fixture's path instead, ".." leaves the fixture and is replaced further down.
  static const char* const kRelative[] = {".", "..", "../d", "SUB", "../outside", "../d/out", "../d/up",
                                          "../afile", "../missing", "../d/", "", "../d/sec.txt", "./../d/./"};
  std::string p;
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: p = fx + "/" + kRelative[in.ConsumeIntegralInRange<size_t>(0, std::size(kRelative) - 1)]; break;
    case 1: p = kRelative[in.ConsumeIntegralInRange<size_t>(0, std::size(kRelative) - 1)]; break;
    case 2: p = in.ConsumeRandomLengthString(24); break;
    // Two of the five values land here and name a real folder, so that many inputs get a drive
    // that works.
    default: p = fx + "/" + (in.ConsumeBool() ? "c" : "d"); break;
  }
  // Resolved before it is judged, so a link such as ../d/tmp counts as the place it leads to. A
  // path that does not exist is kept as it is.
  const std::string r = real(p);
  if (!r.empty() && !within(fx, r)) p = fx + "/missing";
  return p;
}

std::string drives_value(FuzzedDataProvider& in) {
  std::string v;
  for (int n = in.ConsumeIntegralInRange<int>(0, 6); n > 0; --n) {
    // A semicolon before the first part, put there half the time, makes an empty part that has to
    // be ignored.
    if (!v.empty() || in.ConsumeBool()) v += ';';
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
      case 0: v += char(in.ConsumeIntegral<uint8_t>()); break;                     // any letter
      case 1: v += char('a' + in.ConsumeIntegralInRange<int>(0, 25)); break;        // small letter
      case 2: break;                                                                // no letter
      default: v += char('A' + in.ConsumeIntegralInRange<int>(0, 25)); break;
    }
    // One part in eight lacks its equals sign and is malformed unless the folder text happens to
    // supply one.
    if (in.ConsumeIntegralInRange<int>(0, 7) != 0) v += '=';
    v += drive_folder(in);
  }
  return v;
}

// The folders that the value maps, as the rules say: the last part for a
// drive wins; C: without a folder is the working directory.
std::map<char, std::string> expected_drives(const std::string& value, const std::string& cwd) {
  std::map<char, std::string> named;
  size_t i = 0;
  while (i <= value.size()) {
    size_t j = value.find(';', i);
    if (j == std::string::npos) j = value.size();
    const std::string item = value.substr(i, j - i);
    // The shortest valid part has a letter, an equals sign and one character of path; "D=" has two
    // characters and is ignored.
    if (item.size() >= 3 && item[1] == '=') {
      char letter = item[0];
      if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
      if (letter >= 'A' && letter <= 'Z') named[letter] = item.substr(2);
    }
    i = j + 1;
  }
  std::map<char, std::string> roots;
  for (const auto& [letter, path] : named) {
    const std::string r = real(path);
    if (is_dir(r)) roots[letter] = r;
  }
  // Also reached when a part for C: was given but names no folder.
  if (!roots.count('C')) roots['C'] = cwd;
  return roots;
}

// Reads the variable back after the boot, when it holds the machine's own mapping in place of the
// input's text. The form is strict here: a part that is too short, has no equals sign or repeats a
// letter is a failure, where expected_drives() skips it or lets the last one win.
std::map<char, std::string> exported_drives() {
  std::map<char, std::string> roots;
  const char* env = std::getenv("KALVIR_DRIVES");
  const std::string value = env ? env : "";
  size_t i = 0;
  while (i < value.size()) {
    size_t j = value.find(';', i);
    if (j == std::string::npos) j = value.size();
    const std::string item = value.substr(i, j - i);
    if (item.size() < 3 || item[1] != '=' || roots.count(item[0])) fuzz::fail("exported drives", value);
    roots[item[0]] = item.substr(2);
    i = j + 1;
  }
  return roots;
}

std::string dos_path(FuzzedDataProvider& in, char drive) {
  static const char* const kPieces[] = {"..", ".", "OUT", "UP", "SEC.TXT", "FILE.TXT", "SUB", "*.*", "INNER",
                                        "SECRET.TXT", "TMP", "NEW.TXT", "C", "D", "OUTSIDE", "FX"};
  std::string p;
  // One path in four gets no drive prefix here and so mostly tests the current drive.
  if (in.ConsumeIntegralInRange<int>(0, 3) != 0) p += std::string(1, drive) + ":";
  if (in.ConsumeBool()) p += '\\';
  for (int n = in.ConsumeIntegralInRange<int>(0, 6); n > 0; --n) {
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0)
      p += in.ConsumeRandomLengthString(12);
    else
      p += kPieces[in.ConsumeIntegralInRange<size_t>(0, std::size(kPieces) - 1)];
    // Separators go between pieces and not after the last one; both kinds are used, as DOS takes
    // either.
    if (n > 1) p += in.ConsumeBool() ? '\\' : '/';
  }
  return p;
}

// Every path under the fixture (links not followed) with its size and time.
std::map<std::string, std::pair<uintmax_t, int64_t>> snapshot() {
  std::map<std::string, std::pair<uintmax_t, int64_t>> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(fixture(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    files[it->path().string()] = {uintmax_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  }
  return files;
}

// expected: what the value maps, seen from where the program started.
void check_drives(FuzzedDataProvider& in, const std::map<char, std::string>& expected, const std::string& value,
                  const std::string& cwd) {
  const auto exported = exported_drives();
  for (const auto& [letter, root] : exported) {
    const auto e = expected.find(letter);
    // C: may also be the working directory (the process's own mapping).
    if ((e == expected.end() || e->second != root) && !(letter == 'C' && root == cwd))
      fuzz::fail("drive mapped", std::string(1, letter) + "=" + root + " from " + value);
  }
  for (const auto& [letter, root] : expected)
    if (!exported.count(letter)) fuzz::fail("drive not mapped", std::string(1, letter) + "=" + root);

  for (int n = in.ConsumeIntegralInRange<int>(1, 10); n > 0 && in.remaining_bytes() > 0; --n) {
    const char drive = char('A' + in.ConsumeIntegralInRange<int>(0, 25));
    const std::string path = dos_path(in, drive);
    std::string host;
    // Refusing a path is allowed; just the accepted ones are checked.
    if (!pc::dos_host_path(path.c_str(), &host)) continue;
    // The drive the path names, or the current one.
    char named = char(dos_get_drive() + 'A');
    if (path.size() >= 2 && path[1] == ':') named = path[0];
    const auto root = exported.find(named);
    if (root == exported.end()) fuzz::fail("an unmapped drive resolved", path + " -> " + host);
    // weakly_canonical follows links in the part that exists and tidies the rest, so a file that
    // does not exist yet can be judged too. The host path is checked as text as well, so it must
    // start with the root even before links are followed.
    const std::string seen = fs::weakly_canonical(host).string();
    if (!within(root->second, host) || !within(root->second, seen))
      fuzz::fail("resolved outside its drive", path + " -> " + host);
  }
}

// Points the printer at a path from the input, prints a screen with some text on it, and compares
// the fixture before and after. Needs a booted machine and the roots it exported.
void check_printer(FuzzedDataProvider& in, const std::map<char, std::string>& roots) {
  const char drive = char('A' + in.ConsumeIntegralInRange<int>(0, 25));
  const std::string printer = in.ConsumeBool() ? dos_path(in, drive) : in.ConsumeRandomLengthString(20);
  ::setenv("KALVIR_PRINTER", printer.c_str(), 1);
  move_to(1, 1);
  put_text("printed");
  const auto before = snapshot();
  bios_print_screen();
  const auto after = snapshot();
  ::unsetenv("KALVIR_PRINTER");
  for (const auto& [path, stamp] : after) {
    const auto was = before.find(path);
    // Same size and time as before: not touched. What remains is new or changed.
    if (was != before.end() && was->second == stamp) continue;
    const std::string where = real(path);
    bool inside = false;
    // A folder's time changes when a file is created in it, so the drive's root can turn up here
    // as well. It passes because within() accepts the root itself.
    for (const auto& [letter, root] : roots) inside = inside || within(root, where);
    if (!inside) fuzz::fail("print-screen wrote outside the drives", printer + " -> " + path);
  }
  for (const auto& [path, stamp] : before)
    if (!after.count(path)) fuzz::fail("print-screen removed", path);
}

// Sets the list, works out from its text which identifiers are active, and compares that with
// swap_program_active(). The variable is removed at the end.
void check_swap_active(FuzzedDataProvider& in) {
  // Near misses for an exact comparison: small letters, a trailing space, the empty string, and
  // two long names of 30 and 31 characters.
  static const char* const kIds[] = {"KALVIR", "MODUL", "A", "", "kalvir", "KALVIR ",
                                     "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"};
  auto any_id = [&] {
    return in.ConsumeIntegralInRange<int>(0, 3) == 0 ? in.ConsumeRandomLengthString(40)
                                                     : std::string(kIds[in.ConsumeIntegralInRange<size_t>(
                                                           0, std::size(kIds) - 1)]);
  };
  std::vector<std::string> parts;
  for (int n = in.ConsumeIntegralInRange<int>(0, 5); n > 0; --n) parts.push_back(any_id());
  std::string list;
  // A random identifier may itself contain a semicolon or a zero byte, so the list can hold other
  // items than parts. That is why it is split again below from what the environment returns.
  for (size_t i = 0; i < parts.size(); ++i) list += (i ? ";" : "") + parts[i];
  const bool set = in.ConsumeIntegralInRange<int>(0, 7) != 0;
  if (set)
    ::setenv(pc::kSwapActiveEnv, list.c_str(), 1);
  else
    ::unsetenv(pc::kSwapActiveEnv);
  // What the environment really holds (setenv stops at a zero byte).
  const char* env = std::getenv(pc::kSwapActiveEnv);
  const std::string held = env ? env : "";
  std::vector<std::string> ids;
  size_t i = 0;
  for (;;) {
    const size_t j = held.find(';', i);
    // Empty items are kept: "A;;B" gives "A", "" and "B", and an empty list gives one empty item.
    ids.push_back(held.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  if (swap_program_active(nullptr) != 0) fuzz::fail("a null identifier is active");
  for (int n = in.ConsumeIntegralInRange<int>(1, 6); n > 0; --n) {
    // Half the time an identifier that went into the list, when there is one, so that the active
    // answer is reached too.
    std::string id = in.ConsumeBool() && !parts.empty() ? parts[in.ConsumeIntegralInRange<size_t>(0, parts.size() - 1)]
                                                        : any_id();
    id = id.c_str();  // as a C string
    bool in_list = false;
    if (env)
      for (const std::string& a : ids) in_list = in_list || a == id;
    // Being in the list is not enough: an empty identifier is inactive even though the list may
    // hold an empty item, and one longer than SWAP_MAX_IDENTIFIER is inactive even when it is
    // listed in full.
    const bool active = in_list && !id.empty() && id.size() <= size_t(SWAP_MAX_IDENTIFIER);
    if (swap_program_active(id.c_str()) != int(active))
      fuzz::fail("active", "'" + id + "' in '" + held + "': " + (active ? "yes" : "no"));
  }
  ::unsetenv(pc::kSwapActiveEnv);
}

// Field by field. A field added to TerminalCaps has to be added here too, or a difference in it
// between two readings goes unnoticed.
bool same(const pc::TerminalCaps& a, const pc::TerminalCaps& b) {
  return a.colours == b.colours && a.cursor_style == b.cursor_style && a.backspace_is_del == b.backspace_is_del &&
         a.smcup == b.smcup && a.rmcup == b.rmcup && a.smkx == b.smkx && a.rmkx == b.rmkx && a.cnorm == b.cnorm &&
         a.colours_may_grow == b.colours_may_grow && a.protocols == b.protocols && a.lf_is_enter == b.lf_is_enter &&
         a.shape_reset == b.shape_reset;
}

void check_terminal(FuzzedDataProvider& in) {
  static const char* const kTerms[] = {"xterm", "xterm-256color", "linux", "linux-16color", "screen", "tmux-256color",
                                       "dumb", "vt100", "vt220", "alacritty", "xterm-kitty", "rxvt-unicode", "",
                                       "ansi", "foot", "st-256color", "cons25", "unknown-term"};
  // The order matters: check_terminal() takes indices 0 and 1 as the two values that ask for true
  // colour. The later ones are near misses, in capitals or with a trailing space.
  static const char* const kColour[] = {"truecolor", "24bit", "", "yes", "TRUECOLOR", "truecolor "};
  const std::string term = in.ConsumeIntegralInRange<int>(0, 3) == 0
                               ? in.ConsumeRandomLengthString(24)
                               : kTerms[in.ConsumeIntegralInRange<size_t>(0, std::size(kTerms) - 1)];
  // The range goes one past the last index; that extra value means COLORTERM is not set at all.
  const int ct = in.ConsumeIntegralInRange<int>(0, int(std::size(kColour)));
  if (in.ConsumeIntegralInRange<int>(0, 7) == 0)
    ::unsetenv("TERM");
  else
    ::setenv("TERM", term.c_str(), 1);
  if (ct == int(std::size(kColour)))
    ::unsetenv("COLORTERM");
  else
    ::setenv("COLORTERM", kColour[ct], 1);
  const char* t = std::getenv("TERM");
  // Read back because a random TERM may contain a zero byte, where setenv stops. An unset TERM is
  // treated as empty here.
  const std::string held = t ? t : "";
  // Opened for writing but no terminal, so nothing on the other end can answer and influence the
  // result.
  const int out = ::open("/dev/null", O_WRONLY);
  const pc::TerminalCaps caps = pc::read_terminal_caps(out);
  const pc::TerminalCaps again = pc::read_terminal_caps(out);
  ::close(out);
  if (!same(caps, again)) fuzz::fail("capabilities differ for the same settings", held);
  const bool truecolour = ct == 0 || ct == 1;
  // Checked in one direction: the two values must give true colour, while the others say nothing
  // about the colours.
  if (truecolour && caps.colours != pc::ColourMode::TrueColour) fuzz::fail("COLORTERM not followed", held);
  // Goes by the prefix, so "linux-16color" and random names that begin this way are held to the
  // same rule.
  if (held.starts_with("linux") &&
      (caps.cursor_style != pc::CursorStyle::LinuxConsole || caps.protocols || caps.colours_may_grow))
    fuzz::fail("not a Linux console", held);
  if (caps.smkx.size() >= 64 || caps.rmkx.size() >= 64) fuzz::fail("keypad strings too long", held);
  ::unsetenv("TERM");
  ::unsetenv("COLORTERM");
}

}  // namespace

// The order carries the test: the fixture and the working directory come first because relative
// drive folders are resolved from c/, the variable is set before the boot that reads it, and the
// checks run on the booted machine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::KeepWorkingDirectory keep;
  FuzzedDataProvider in(data, size);
  make_fixture();
  const std::string cwd = (fixture() / "c").string();
  if (::chdir(cwd.c_str()) != 0) std::abort();
  const std::string value = drives_value(in);
  if (in.ConsumeIntegralInRange<int>(0, 7) == 0)
    ::unsetenv("KALVIR_DRIVES");
  else
    ::setenv("KALVIR_DRIVES", value.c_str(), 1);
  const char* env = std::getenv("KALVIR_DRIVES");
  // The value as the environment holds it, cut at a zero byte if there was one. The expectation is
  // built from this and not from value, and before the boot, after which the variable is read as
  // the machine's export.
  const std::string held = env ? env : "";
  const auto expected = expected_drives(held, cwd);
  pc::boot_headless();
  check_drives(in, expected, held, cwd);
  // Uses the drives the machine exported, which check_drives() has just compared with the expected
  // ones.
  check_printer(in, exported_drives());
  check_swap_active(in);
  check_terminal(in);
  pc::shutdown_machine();
  ::unsetenv("KALVIR_DRIVES");
  return 0;
}
