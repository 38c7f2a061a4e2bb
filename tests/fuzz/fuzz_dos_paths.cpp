// DOS path resolution, find first/next and the file picker on any paths and
// patterns, over folders with links that lead out of their drive. The
// oracle: nothing resolves, opens, is found or made outside the folder of
// its drive, and the working directory stays inside a drive.
//
// Input: a row of operations, each a kind and a path built from pieces.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <set>

#include "fuzz_support.h"
#include "toolkit/screen_toolkit.h"

namespace {

// Host folder of each drive, with A: at index 0, C: at 2 and D: at 3. An empty path marks an
// unmapped drive. It outlives a single input, so the entry point clears and refills it.
fuzz::fs::path g_root[26];

// Absolute path with all links followed, or empty when the path does not exist or its links run in
// a circle. The text is copied before the buffer that realpath allocated is freed.
std::string real(const std::string& path) {
  char* p = ::realpath(path.c_str(), nullptr);
  if (!p) return {};
  std::string s = p;
  std::free(p);
  return s;
}

// Compares with a slash added, so that /x/cd does not count as lying in /x/c. An empty root
// contains nothing, which keeps unmapped drives from matching. The path should already be free of
// links, as the comparison is on text alone.
bool within(const fuzz::fs::path& root, const std::string& path) {
  const std::string r = root.string();
  return !r.empty() && (path == r || path.rfind(r + "/", 0) == 0);
}

bool inside_any_drive(const std::string& path) {
  for (const auto& root : g_root)
    if (within(root, path)) return true;
  return false;
}

// A path from pieces that mean something to DOS, and now and then any byte.
std::string any_path(FuzzedDataProvider& in) {
  // Mostly names that occur in the fixture, in DOS spelling, along with short names such as
  // LONGFI~1.TEX for "Long File Name.text". Random bytes alone would hardly ever reach a file or a
  // link.
  static const char* const kPieces[] = {
      "\\", "/", ".", "..", "*", "?", "*.*", ".*", "C:", "D:", "E:", "c:", "A.TXT", "B.TXT", "SUB", "INNER.TXT",
      "OUT", "PW", "UP", "IN", "LOOP", "BACK", "LONGFI~1.TEX", "CASE.TXT", "CASE~1.TXT", "SECRET.TXT", "DSUB",
      "D.TXT", "NEW", "X", "LONGFILENAME.TXT", "A.TXT.", "TXT", "~1", " ",
  };
  std::string s;
  const int n = in.ConsumeIntegralInRange<int>(0, 12);
  for (int i = 0; i < n; ++i) {
    // One piece in eight is a raw byte. It may be zero, and then the DOS calls, which take a C
    // string, see a shorter path.
    if (in.ConsumeIntegralInRange<int>(0, 7) == 7) {
      s += char(in.ConsumeIntegral<uint8_t>());
    } else {
      s += kPieces[in.ConsumeIntegralInRange<size_t>(0, sizeof kPieces / sizeof kPieces[0] - 1)];
    }
  }
  // One path in 32 gets a tail of 100 to 140 letters, longer than the 64-byte current directory
  // and the 13-byte file name checked below.
  if (in.ConsumeIntegralInRange<int>(0, 31) == 31) s.append(in.ConsumeIntegralInRange<size_t>(100, 140), 'A');
  return s;
}

// The folder part of a pattern, as find first cuts it.
std::string folder_of(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  if (cut != std::string::npos) return path.substr(0, cut + 1);
  return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : "";
}

// "c:X" gives 2. A path without a letter belongs to the current drive, so the answer holds just
// until the drive is changed.
int drive_of(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    return std::toupper(static_cast<unsigned char>(path[0])) - 'A';
  return dos_get_drive();
}

// Where a DOS path resolves must lie in its drive's folder: the entry
// itself when it exists, else the folder that would hold it.
void check_resolves_inside(const std::string& dos_path) {
  std::string host;
  // A refusal is a valid answer for any path; what is judged is where an accepted one leads.
  if (!pc::dos_host_path(dos_path.c_str(), &host)) return;
  const int drive = drive_of(dos_path);
  if (drive < 0 || drive >= 26 || g_root[drive].empty()) fuzz::fail("an unmapped drive resolved:", dos_path);
  std::string at = real(host);
  // A name that is yet to be created has no real path, so its folder is taken instead. For
  // c/out/NEW that is the target of the link c/out, which lies outside C: and is reported.
  if (at.empty()) at = real(fuzz::fs::path(host).parent_path().string());
  if (at.empty()) return;  // nothing there on the host either
  if (!within(g_root[drive], at)) fuzz::fail("resolved outside its drive:", dos_path + " -> " + at);
}

// Every open descriptor that leads into the scratch folder leads into a drive.
void check_open_files() {
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return;
  while (dirent* e = ::readdir(fds)) {
    if (e->d_name[0] == '.') continue;
    char target[PATH_MAX];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    // readlink does not end its result with a zero, so one byte is kept back for it.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    // Descriptors that lead elsewhere on the host, such as the standard streams, are not judged,
    // and neither is the scratch folder itself.
    if (within(fuzz::scratch(), target) && !inside_any_drive(target) && fuzz::fs::path(target) != fuzz::scratch())
      fuzz::fail("a file outside the drives is open:", target);
  }
  ::closedir(fds);
}

// Full paths of everything below dir, without going through links to folders. Errors end the walk
// instead of throwing, and a missing folder gives an empty set.
std::set<std::string> entries_of(const fuzz::fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = fuzz::fs::recursive_directory_iterator(dir, ec); it != fuzz::fs::recursive_directory_iterator();
       it.increment(ec))
    names.insert(it->path().string());
  return names;
}

void make_fixture(const fuzz::fs::path& base) {
  namespace fs = fuzz::fs;
  const fs::path c = fuzz::fresh_folder(base / "c");
  const fs::path d = fuzz::fresh_folder(base / "d");
  const fs::path outside = fuzz::fresh_folder(base / "outside");
  fuzz::put_file(outside / "secret.txt", "secret");
  fs::create_directories(outside / "deep");
  fuzz::put_file(c / "A.TXT", "a");
  fuzz::put_file(c / "b.txt", "b");
  // Two names that differ in case alone, which DOS cannot tell apart.
  fuzz::put_file(c / "CASE.TXT", "C");
  fuzz::put_file(c / "case.txt", "c");
  fuzz::put_file(c / "Long File Name.text", "l");
  fs::create_directories(c / "sub");
  fuzz::put_file(c / "sub" / "inner.txt", "i");
  std::error_code ec;
  // Links of several kinds: out and pw lead to the outside folder, up and sub/back to the parent
  // of both drives, in stays within C:, and loop points to itself. With ec a link that cannot be
  // made does not throw.
  fs::create_directory_symlink(outside, c / "out", ec);
  fs::create_symlink(outside / "secret.txt", c / "pw", ec);
  fs::create_directory_symlink("..", c / "up", ec);
  fs::create_symlink("A.TXT", c / "in", ec);
  fs::create_symlink("loop", c / "loop", ec);
  fs::create_directory_symlink("../..", c / "sub" / "back", ec);
  fuzz::put_file(d / "D.TXT", "d");
  fs::create_directories(d / "dsub");
  // Leads from D: into C:. That is inside a drive, so the checks on open files and the working
  // directory accept it, but a D: path that resolves there fails against D:'s own root.
  fs::create_directory_symlink("../c", d / "toc", ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::KeepWorkingDirectory keep;
  FuzzedDataProvider in(data, size);
  const fuzz::fs::path base = fuzz::scratch();
  make_fixture(base);
  for (auto& r : g_root) r.clear();
  g_root[2] = base / "c";
  g_root[3] = base / "d";
  const std::set<std::string> outside_before = entries_of(base / "outside");
  // C: is not named in KALVIR_DRIVES and comes from the working directory, so this and the
  // variable must both be set before the machine boots.
  if (::chdir(g_root[2].c_str()) != 0) std::abort();
  ::setenv("KALVIR_DRIVES", ("D=" + g_root[3].string()).c_str(), 1);
  pc::Headless& machine = pc::boot_headless();

  // At most 16 operations, and none once the input is used up. They build on each other: a folder
  // made, entered or removed by one is seen by the next.
  for (int op = 0; op < 16 && in.remaining_bytes() > 0; ++op) {
    const int kind = in.ConsumeIntegralInRange<int>(0, 9);
    const std::string path = any_path(in);
    // Done before the operation, since kinds 6 and 7 can change the folder and drive that a
    // relative path starts from.
    check_resolves_inside(path);
    switch (kind) {
      case 0:
      case 1: {
        const uint8_t attributes = in.ConsumeIntegral<uint8_t>();
        dos_find_block block;
        int rc = dos_find_first(path.c_str(), attributes, &block);
        const std::string folder = folder_of(path);
        // The limit of 64 ends the loop even if find next should go on reporting entries.
        for (int n = 0; rc == 0 && n < 64; ++n) {
          // The name must have its zero before the next line uses it as a C string.
          if (std::memchr(block.name, 0, sizeof block.name) == nullptr) fuzz::fail("a found name without its end");
          check_resolves_inside(folder + block.name);
          rc = dos_find_next(&block);
        }
        break;
      }
      case 2: {
        const int h = dos_open(path.c_str(), in.ConsumeIntegralInRange<int>(0, 3));
        // Before dos_close, while the descriptor still exists.
        check_open_files();
        if (h >= 0) {
          char buf[16];
          dos_read(h, buf, sizeof buf);
          dos_close(h);
        }
        break;
      }
      case 3: {
        const int h = dos_create(path.c_str());
        check_open_files();
        if (h >= 0) dos_close(h);
        break;
      }
      case 4:
        dos_mkdir(path.c_str());
        break;
      case 5:
        dos_rmdir(path.c_str());
        break;
      case 6:
        dos_chdir(path.c_str());
        break;
      case 7:
        // 0 to 25 are the letters A to Z; 26 and 27 lie beyond them.
        dos_set_drive(in.ConsumeIntegralInRange<int>(0, 27));
        break;
      case 8: {
        char cwd[80];
        // The buffer is 16 bytes longer than the 64 that the call may fill. The pattern makes a
        // write to bytes 64 to 79 visible.
        std::memset(cwd, 0x55, sizeof cwd);
        if (dos_getcwd(in.ConsumeIntegralInRange<int>(0, 27), cwd) == 0) {
          const void* end = std::memchr(cwd, 0, 64);
          if (!end) fuzz::fail("current directory longer than 64 bytes");
          for (size_t i = 64; i < sizeof cwd; ++i)
            if (cwd[i] != 0x55) fuzz::fail("current directory written past 64 bytes");
        }
        break;
      }
      default: {
        // The file picker on the same pattern, with random keys.
        char dest[32];
        std::memset(dest, 0x55, sizeof dest);
        // The picker starts with a name of 13 pattern letters and its zero, which fills the 14
        // bytes it may use. Bytes 14 to 31 are the guard.
        dest[13] = 0;
        fuzz::queue_keys(machine, in, 24);
        int picked = 0;
        fuzz::run([&] { picked = pick_file(dest, path.c_str(), 2, 2, 10, 20, 0x07, 0x70); });
        for (size_t i = 14; i < sizeof dest; ++i)
          if (dest[i] != 0x55) fuzz::fail("picker wrote past its 14 bytes");
        if (picked == 1) {
          // A DOS name has at most 8 + 1 + 3 = 12 characters, so its zero must be among the first
          // 13 bytes.
          if (!std::memchr(dest, 0, 13)) fuzz::fail("picked name without its end");
          check_resolves_inside(folder_of(path) + dest);
        }
        break;
      }
    }
    // Asked of the host after each operation. The kernel's answer contains no links, so a change
    // of folder through one shows its true place.
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd) || !inside_any_drive(cwd)) fuzz::fail("working directory left the drives");
  }
  // Once more after the last operation, for descriptors that were left open.
  check_open_files();
  if (entries_of(base / "outside") != outside_before) fuzz::fail("a folder outside the drives changed");
  pc::shutdown_machine();
  return 0;
}
