// DOS files, names, find first/next, drives and directories on host folders.
#include "platform/pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/machine_state.h"

namespace pc {

namespace {

constexpr const char* kDrivesEnv = "KALVIR_DRIVES";
constexpr int kDrives = 26;
constexpr int kDriveC = 2;
constexpr size_t kMaxPath = 128;  // a DOS path with its zero byte
constexpr size_t kMaxDir = kDosDirSize;

std::string g_root[kDrives];  // real path of each drive's folder; "" when unmapped
std::string g_exported;       // the KALVIR_DRIVES value this process wrote
bool g_user_c = false;        // C: in that value came from the user

// ------------------------------------------------------------ host helpers

std::string real_path(const std::string& path) {
  char* p = ::realpath(path.c_str(), nullptr);
  if (!p) return {};
  std::string s = p;
  std::free(p);
  return s;
}

std::string working_dir() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return {};
  return real_path(buf);
}

bool is_dir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a real path lies in (or is) a real root folder.
bool within(const std::string& root, const std::string& path) {
  if (root.empty() || path.empty()) return false;
  if (root == "/") return path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

std::string join(const std::string& root, const std::vector<std::string>& parts, size_t count) {
  std::string s = root;
  for (size_t i = 0; i < count && i < parts.size(); ++i) {
    if (s.empty() || s.back() != '/') s += '/';
    s += parts[i];
  }
  return s;
}

bool mapped(int drive) { return drive >= 0 && drive < kDrives && !g_root[drive].empty(); }

int current_drive() {
  MachineState* s = state();
  return s && mapped(s->dos.current_drive) ? s->dos.current_drive : kDriveC;
}

char* drive_dir(int drive) { return state() ? state()->dos.drive_dir[drive] : nullptr; }

// ------------------------------------------------------------------- names

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string upper(std::string s) {
  for (char& c : s) c = upper(c);
  return s;
}

// A character that a DOS name may hold (after folding to upper case).
bool name_char(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool fits_83(const std::string& host) {
  if (host.empty() || host[0] == '.') return false;
  const size_t dot = host.find('.');
  const size_t base = dot == std::string::npos ? host.size() : dot;
  const size_t ext = dot == std::string::npos ? 0 : host.size() - dot - 1;
  if (base < 1 || base > 8 || ext > 3) return false;
  if (dot != std::string::npos && ext == 0) return false;  // "NAME." is no DOS name
  for (size_t i = 0; i < host.size(); ++i)
    if (i != dot && !name_char(upper(host[i]))) return false;
  return true;
}

// Characters of a host name part as an alias takes them: blanks and dots
// dropped, one '_' for each character that DOS cannot hold.
std::string alias_part(const std::string& s, size_t max) {
  std::string out;
  for (size_t i = 0; i < s.size() && out.size() < max; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == ' ' || b == '.') continue;
    if (b >= 0x80 && b < 0xC0) continue;  // continuation byte of a multi-byte character
    const char c = upper(s[i]);
    out += name_char(c) ? c : '_';
  }
  return out;
}

std::string make_alias(const std::string& host, const std::set<std::string>& taken) {
  size_t dot = host.rfind('.');
  if (dot == 0) dot = std::string::npos;
  std::string base = alias_part(host.substr(0, dot), 8);
  const std::string ext = dot == std::string::npos ? std::string() : alias_part(host.substr(dot + 1), 3);
  if (base.empty()) base.push_back('_');
  for (int n = 1;; ++n) {
    std::string tail(1, '~');
    tail += std::to_string(n);
    std::string name = base.substr(0, std::min(base.size(), 8 - tail.size()));
    name += tail;
    if (!ext.empty()) {
      name += '.';
      name += ext;
    }
    if (!taken.count(name)) return name;
  }
}

struct Named {
  std::string host;
  std::string dos;
};

// The DOS names of the entries of a host folder (extra: one more host name
// taken as present), in the byte order of the host names. Names that fit
// 8.3 are given first, so an alias never takes a name that fits.
std::vector<Named> names_in(const std::string& dir, const std::string* extra = nullptr) {
  std::vector<Named> list;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') list.push_back({e->d_name, {}});
    ::closedir(d);
  }
  if (extra && !extra->empty() && (*extra)[0] != '.' &&
      std::none_of(list.begin(), list.end(), [&](const Named& n) { return n.host == *extra; }))
    list.push_back({*extra, {}});
  std::sort(list.begin(), list.end(), [](const Named& a, const Named& b) { return a.host < b.host; });
  std::set<std::string> taken;
  for (Named& n : list) {
    if (!fits_83(n.host)) continue;
    std::string u = upper(n.host);
    if (taken.insert(u).second) n.dos = std::move(u);
  }
  for (Named& n : list) {
    if (!n.dos.empty()) continue;
    n.dos = make_alias(n.host, taken);
    taken.insert(n.dos);
  }
  return list;
}

// A name as DOS reads it from a path: the name cut to 8 characters and the
// extension to 3, upper case. Empty when it cannot name a file.
std::string dos_component(const std::string& s) {
  const size_t dot = s.find('.');
  std::string base = s.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : s.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string::npos) return {};
  base = upper(base.substr(0, 8));
  ext = upper(ext.substr(0, 3));
  for (char c : base + ext)
    if (!name_char(c)) return {};
  return ext.empty() ? base : base + "." + ext;
}

// The 11-character form of a name or pattern: name padded to 8 and
// extension to 3 with blanks; in a pattern, * fills the rest of its part
// with ? and ends that part.
std::string fcb_form(const char* s) {
  std::string out(11, ' ');
  if (std::strcmp(s, ".") == 0 || std::strcmp(s, "..") == 0) {
    out.replace(0, std::strlen(s), s);
    return out;
  }
  size_t i = 0;
  int k = 0;
  for (; s[i] && s[i] != '.'; ++i) {
    if (k >= 8) continue;
    if (s[i] == '*') {
      while (k < 8) out[k++] = '?';
    } else {
      out[k++] = upper(s[i]);
    }
  }
  if (s[i] == '.') {
    k = 8;
    for (++i; s[i] && k < 11; ++i) {
      if (s[i] == '*') {
        while (k < 11) out[k++] = '?';
      } else {
        out[k++] = upper(s[i]);
      }
    }
  }
  return out;
}

bool fcb_match(const std::string& pattern, const std::string& name) {
  for (size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

// ------------------------------------------------------------------- paths

bool is_sep(char c) { return c == '\\' || c == '/'; }

// What a host entry is when DOS may see it: 0 not seen, 'f' a plain file,
// 'd' a folder. A symbolic link is seen when it leads inside the drive.
char entry_kind(int drive, const std::string& path, struct stat* st_out = nullptr) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  if (S_ISLNK(st.st_mode)) {
    if (!within(g_root[drive], real_path(path)) || ::stat(path.c_str(), &st) != 0) return 0;
  }
  if (st_out) *st_out = st;
  if (S_ISREG(st.st_mode)) return 'f';
  if (S_ISDIR(st.st_mode)) return 'd';
  return 0;
}

struct Resolved {
  int drive = kDriveC;
  std::vector<std::string> host;  // host names below the drive's folder
  bool exists = true;             // the last component exists
  char kind = 'd';                // its kind when it exists
  std::string path() const { return join(g_root[drive], host, host.size()); }
};

// Walks DOS components from `out->host` on; the last one need not exist.
int walk(const std::string& text, Resolved* out) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : text) {
    if (is_sep(c)) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  const std::string& root = g_root[out->drive];
  out->exists = true;
  out->kind = 'd';
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (!out->exists) return kDosPathNotFound;  // a missing folder on the way
    if (out->kind != 'd') return kDosPathNotFound;
    if (parts[i] == ".") continue;
    if (parts[i] == "..") {
      if (!out->host.empty()) out->host.pop_back();
      continue;
    }
    const std::string name = dos_component(parts[i]);
    if (name.empty()) return last ? kDosFileNotFound : kDosPathNotFound;
    const std::string dir = join(root, out->host, out->host.size());
    std::string host;
    for (const Named& n : names_in(dir))
      if (n.dos == name) host = n.host;
    if (host.empty()) {
      out->host.push_back(name);
      out->exists = false;
      continue;
    }
    out->host.push_back(host);
    out->kind = entry_kind(out->drive, dir + "/" + host);
    if (!out->kind) return last ? kDosAccessDenied : kDosPathNotFound;
  }
  if (!out->exists && !out->host.empty()) {
    // The folder that would hold the new name must lie inside the drive.
    if (!within(root, real_path(join(root, out->host, out->host.size() - 1)))) return kDosPathNotFound;
  } else if (!within(root, real_path(out->path()))) {
    return kDosPathNotFound;
  }
  return 0;
}

// Host names of the current directory of a drive, below its folder.
std::vector<std::string> current_dir(int drive) {
  const std::string& root = g_root[drive];
  if (drive == current_drive()) {
    const std::string cwd = working_dir();
    if (within(root, cwd)) {
      std::vector<std::string> parts;
      size_t i = root == "/" ? 1 : root.size() + 1;
      while (i < cwd.size()) {
        size_t j = cwd.find('/', i);
        if (j == std::string::npos) j = cwd.size();
        parts.push_back(cwd.substr(i, j - i));
        i = j + 1;
      }
      return parts;
    }
  }
  Resolved r;
  r.drive = drive;
  const char* kept = drive_dir(drive);
  if (kept && walk(kept, &r) == 0 && r.exists && r.kind == 'd') return r.host;
  return {};
}

// Resolves a DOS path: drive letter, absolute or relative to the drive's
// current directory; ".." stops at the drive's folder.
int resolve(const char* dos_path, Resolved* out) {
  if (!dos_path) return kDosPathNotFound;
  const size_t len = ::strnlen(dos_path, kMaxPath);
  if (len >= kMaxPath) return kDosPathNotFound;
  const char* p = dos_path;
  out->drive = current_drive();
  if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
    out->drive = upper(p[0]) - 'A';
    p += 2;
  }
  if (!mapped(out->drive)) return kDosPathNotFound;
  out->host.clear();
  if (!is_sep(*p)) out->host = current_dir(out->drive);
  return walk(p, out);
}

// The DOS path (components joined by '\') of host names below a drive's folder.
std::string dos_path_of(int drive, const std::vector<std::string>& host) {
  std::string s;
  for (size_t i = 0; i < host.size(); ++i) {
    if (i) s += '\\';
    s += dos_name_of(join(g_root[drive], host, i), host[i]);
  }
  return s;
}

int dos_error(int err, int fallback) {
  switch (err) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyFiles;
    default:
      return fallback;
  }
}

// ------------------------------------------------------------------- files

int g_handle_fd[kDosMaxOpenFiles];  // host fd + 1; 0 when free

int fd_of(int handle) {
  const int i = handle - kDosFirstHandle;
  if (i < 0 || i >= kDosMaxOpenFiles || g_handle_fd[i] == 0) return -1;
  return g_handle_fd[i] - 1;
}

int free_slot() {
  for (int i = 0; i < kDosMaxOpenFiles; ++i)
    if (g_handle_fd[i] == 0) return i;
  return -1;
}

int open_host(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int take_handle(int slot, int fd) {
  g_handle_fd[slot] = fd + 1;
  return kDosFirstHandle + slot;
}

// ------------------------------------------------------------------ search

struct Found {
  std::string name;
  uint8_t attribute;
  uint16_t time, date;
  uint32_t size;
};

struct Search {
  uint32_t serial = 0;
  std::vector<Found> entries;
};

constexpr int kSearches = 16;
constexpr uint8_t kBlockMark = 0xD5;
Search g_searches[kSearches];
uint32_t g_next_serial = 1;

Found found_of(const std::string& name, const struct stat& st) {
  Found f;
  f.name = name;
  f.attribute = S_ISDIR(st.st_mode) ? kAttrDirectory : 0;
  if (!(st.st_mode & S_IWUSR)) f.attribute |= kAttrReadOnly;
  f.size = S_ISDIR(st.st_mode) ? 0 : uint32_t(std::min<uint64_t>(uint64_t(st.st_size), 0xFFFFFFFFu));
  time_t t = st.st_mtime;
  tm local;
  if (!localtime_r(&t, &local) || local.tm_year < 80) {
    f.date = (1 << 5) | 1;  // 1.1.1980
    f.time = 0;
  } else {
    const int year = std::min(local.tm_year + 1900, 2107);
    f.date = uint16_t(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    f.time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  }
  return f;
}

void fill_block(dos_find_block* block, const Found& f) {
  block->attribute = f.attribute;
  block->time = f.time;
  block->date = f.date;
  block->size = f.size;
  std::memset(block->name, 0, sizeof block->name);
  std::memcpy(block->name, f.name.data(), std::min(f.name.size(), sizeof block->name - 1));
}

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

// ------------------------------------------------------------------ drives

void parse_drives(const std::string& value, std::string (&paths)[kDrives]) {
  size_t i = 0;
  while (i <= value.size()) {
    size_t j = value.find(';', i);
    if (j == std::string::npos) j = value.size();
    const std::string item = value.substr(i, j - i);
    if (item.size() >= 3 && item[1] == '=') {
      const char letter = upper(item[0]);
      if (letter >= 'A' && letter <= 'Z') paths[letter - 'A'] = item.substr(2);
    }
    i = j + 1;
  }
}

// Puts the working directory inside the default drive's folder.
void enter_current_drive() {
  const int d = current_drive();
  if (within(g_root[d], working_dir())) return;
  Resolved r;
  r.drive = d;
  char* kept = drive_dir(d);
  std::string target = g_root[d];
  if (kept && walk(kept, &r) == 0 && r.exists && r.kind == 'd') target = r.path();
  if (::chdir(target.c_str()) != 0 && ::chdir(g_root[d].c_str()) != 0) return;
  if (target == g_root[d] && kept) kept[0] = 0;
}

}  // namespace

// ------------------------------------------------------------ public: names

std::string dos_name_of(const std::string& directory, const std::string& host_name) {
  if (host_name == "." || host_name == "..") return host_name;
  for (const Named& n : names_in(directory, &host_name))
    if (n.host == host_name) return n.dos;
  return {};
}

bool dos_wildcard_match(const char* pattern, const char* name) {
  if (!pattern || !name) return false;
  return fcb_match(fcb_form(pattern), fcb_form(name));
}

bool dos_host_path(const char* dos_path, std::string* host_path) {
  Resolved r;
  if (resolve(dos_path, &r) != 0) return false;
  if (host_path) *host_path = r.path();
  return true;
}

void dos_init() {
  for (int& h : g_handle_fd) {
    if (h) ::close(h - 1);
    h = 0;
  }
  for (Search& s : g_searches) s = Search{};

  MachineState* s = state();
  const bool inherited = s && s->dos.ready;
  const char* env = std::getenv(kDrivesEnv);
  const std::string value = env ? env : "";
  std::string paths[kDrives];
  parse_drives(value, paths);
  const bool ours = !g_exported.empty() && value == g_exported;
  if (!ours) g_user_c = !paths[kDriveC].empty();
  // A fresh machine started by this process itself takes C: afresh from
  // the working directory, unless the user named it.
  if (ours && !inherited && !g_user_c) paths[kDriveC].clear();

  std::string exported;
  for (int d = 0; d < kDrives; ++d) {
    g_root[d].clear();
    if (paths[d].empty()) continue;
    std::string root = real_path(paths[d]);
    if (root.empty() || !is_dir(root)) continue;
    g_root[d] = root;
  }
  if (g_root[kDriveC].empty()) g_root[kDriveC] = working_dir();
  for (int d = 0; d < kDrives; ++d) {
    if (g_root[d].empty()) continue;
    if (!exported.empty()) exported += ';';
    exported += char('A' + d);
    exported += '=';
    exported += g_root[d];
  }
  ::setenv(kDrivesEnv, exported.c_str(), 1);
  g_exported = exported;

  if (!s) return;
  if (!inherited) {
    s->dos.current_drive = kDriveC;
    std::memset(s->dos.drive_dir, 0, sizeof s->dos.drive_dir);
    s->dos.ready = 1;
  } else if (!mapped(s->dos.current_drive)) {
    s->dos.current_drive = kDriveC;
  }
  enter_current_drive();
}

}  // namespace pc

using namespace pc;

// ------------------------------------------------------------------- files

int dos_open(const char* name, int mode) {
  const int access = mode & 7;
  if (access > kOpenReadWrite) return -kDosInvalidAccess;
  Resolved r;
  if (int err = resolve(name, &r)) return -err;
  if (r.host.empty() || (r.exists && r.kind == 'd')) return -kDosAccessDenied;
  if (!r.exists) return -kDosFileNotFound;
  const int slot = free_slot();
  if (slot < 0) return -kDosTooManyFiles;
  static const int kFlags[3] = {O_RDONLY, O_WRONLY, O_RDWR};
  const int fd = open_host(r.path(), kFlags[access], 0);
  if (fd < 0) return -dos_error(errno, kDosAccessDenied);
  return take_handle(slot, fd);
}

int dos_create(const char* name, uint8_t attributes) {
  if (attributes & (kAttrDirectory | kAttrVolume)) return -kDosAccessDenied;
  Resolved r;
  if (int err = resolve(name, &r)) return -err;
  if (r.host.empty() || (r.exists && r.kind == 'd')) return -kDosAccessDenied;
  const int slot = free_slot();
  if (slot < 0) return -kDosTooManyFiles;
  // A new name never follows a link that might appear meanwhile.
  const int flags = O_RDWR | O_CREAT | O_TRUNC | (r.exists ? 0 : O_NOFOLLOW | O_EXCL);
  const int fd = open_host(r.path(), flags, (attributes & kAttrReadOnly) ? 0444 : 0666);
  if (fd < 0) return -dos_error(errno, kDosAccessDenied);
  return take_handle(slot, fd);
}

int dos_read(int handle, void* buffer, int count) {
  const int fd = fd_of(handle);
  if (fd < 0) return -kDosBadHandle;
  if (count <= 0) return 0;
  if (!buffer) return -kDosAccessDenied;
  int done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done ? done : -kDosAccessDenied;
    if (n == 0) break;
    done += int(n);
  }
  return done;
}

int dos_write(int handle, const void* buffer, int count) {
  const int fd = fd_of(handle);
  if (fd < 0) return -kDosBadHandle;
  if (count < 0) return 0;
  if (count == 0) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(fd, at) != 0) return -kDosAccessDenied;
    return 0;
  }
  if (!buffer) return -kDosAccessDenied;
  int done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done ? done : -kDosAccessDenied;  // a full disk writes less
    done += int(n);
  }
  return done;
}

long dos_seek(int handle, long offset, int whence) {
  const int fd = fd_of(handle);
  if (fd < 0) return -kDosBadHandle;
  static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (whence < 0 || whence > 2) return -kDosInvalidFunction;
  const off_t at = ::lseek(fd, off_t(offset), kWhence[whence]);
  if (at < 0) return -kDosInvalidFunction;
  return long(at);
}

int dos_close(int handle) {
  const int fd = fd_of(handle);
  if (fd < 0) return kDosBadHandle;
  g_handle_fd[handle - kDosFirstHandle] = 0;
  ::close(fd);
  return 0;
}

// ------------------------------------------------------- find first, next

int dos_find_first(const char* pattern, uint8_t attributes, dos_find_block* block) {
  if (!block) return kDosInvalidFunction;
  std::memset(block, 0, sizeof *block);
  if (!pattern || ::strnlen(pattern, kMaxPath) >= kMaxPath) return kDosPathNotFound;
  // The folder part ends at the last separator, or after a drive letter.
  const std::string text = pattern;
  size_t cut = text.find_last_of("\\/");
  cut = cut == std::string::npos ? (text.size() >= 2 && text[1] == ':' ? 2 : 0) : cut + 1;
  Resolved r;
  if (resolve(text.substr(0, cut).c_str(), &r) != 0 || !r.exists || r.kind != 'd') return kDosPathNotFound;
  const std::string wanted = fcb_form(text.c_str() + cut);

  Search search;
  const std::string dir = r.path();
  const bool dirs = attributes & kAttrDirectory;
  struct stat st;
  if (dirs && !r.host.empty()) {
    if (::stat(dir.c_str(), &st) == 0 && fcb_match(wanted, fcb_form(".")))
      search.entries.push_back(found_of(".", st));
    const std::string parent = join(g_root[r.drive], r.host, r.host.size() - 1);
    if (::stat(parent.c_str(), &st) == 0 && fcb_match(wanted, fcb_form("..")))
      search.entries.push_back(found_of("..", st));
  }
  // Attribute 08h alone asks for the volume label; the folders have none.
  if (attributes != kAttrVolume) {
    for (const Named& n : names_in(dir)) {
      if (!fcb_match(wanted, fcb_form(n.dos.c_str()))) continue;
      const char kind = entry_kind(r.drive, dir + "/" + n.host, &st);
      if (kind == 'f' || (kind == 'd' && dirs)) search.entries.push_back(found_of(n.dos, st));
    }
  }
  if (search.entries.empty()) return kDosFileNotFound;

  search.serial = g_next_serial++;
  if (g_next_serial == 0) g_next_serial = 1;
  Search& kept = g_searches[search.serial % kSearches];
  kept = std::move(search);
  block->reserved[0] = kBlockMark;
  put32(block->reserved + 1, kept.serial);
  put32(block->reserved + 5, 1);
  fill_block(block, kept.entries[0]);
  return 0;
}

int dos_find_next(dos_find_block* block) {
  if (!block || block->reserved[0] != kBlockMark) return kDosNoMoreFiles;
  const uint32_t serial = get32(block->reserved + 1);
  const Search& s = g_searches[serial % kSearches];
  const uint32_t index = get32(block->reserved + 5);
  if (s.serial != serial || serial == 0 || index >= s.entries.size()) return kDosNoMoreFiles;
  put32(block->reserved + 5, index + 1);
  fill_block(block, s.entries[index]);
  return 0;
}

// ------------------------------------------------- drives and directories

int dos_get_drive() { return current_drive(); }

int dos_set_drive(int drive) {
  MachineState* s = state();
  if (s && mapped(drive) && drive != current_drive()) {
    const int old = current_drive();
    const std::string old_dir = dos_path_of(old, current_dir(old));
    Resolved r;
    r.drive = drive;
    std::string target = g_root[drive];
    if (walk(s->dos.drive_dir[drive], &r) == 0 && r.exists && r.kind == 'd') {
      target = r.path();
    } else {
      s->dos.drive_dir[drive][0] = 0;
    }
    if (::chdir(target.c_str()) == 0) {
      if (old_dir.size() < kMaxDir) std::snprintf(s->dos.drive_dir[old], kMaxDir, "%s", old_dir.c_str());
      s->dos.current_drive = uint8_t(drive);
    }
  }
  int last = 0;
  for (int d = 0; d < kDrives; ++d)
    if (mapped(d)) last = d + 1;
  return std::max(5, last);
}

int dos_drive_map(int drive) {
  if (drive == 0) return 0;
  return mapped(drive - 1) ? 0 : kDosInvalidDrive;
}

int dos_mkdir(const char* path) {
  Resolved r;
  if (int err = resolve(path, &r)) return err == kDosFileNotFound ? kDosPathNotFound : err;
  if (r.exists) return kDosAccessDenied;
  if (::mkdir(r.path().c_str(), 0777) != 0) return errno == ENOENT ? kDosPathNotFound : kDosAccessDenied;
  return 0;
}

int dos_rmdir(const char* path) {
  Resolved r;
  if (int err = resolve(path, &r)) return err == kDosFileNotFound ? kDosPathNotFound : err;
  if (!r.exists || r.kind != 'd') return kDosPathNotFound;
  if (r.host.empty()) return kDosAccessDenied;  // the drive's root
  const std::string target = real_path(r.path());
  for (int d = 0; d < kDrives; ++d)
    if (mapped(d) && real_path(join(g_root[d], current_dir(d), SIZE_MAX)) == target) return kDosCurrentDirectory;
  if (::rmdir(r.path().c_str()) != 0) return kDosAccessDenied;
  return 0;
}

int dos_chdir(const char* path) {
  Resolved r;
  if (resolve(path, &r) != 0 || !r.exists || r.kind != 'd') return kDosPathNotFound;
  const std::string dos = dos_path_of(r.drive, r.host);
  if (dos.size() >= kMaxDir) return kDosPathNotFound;
  if (r.drive == current_drive() && ::chdir(r.path().c_str()) != 0) return kDosPathNotFound;
  if (char* kept = drive_dir(r.drive)) std::snprintf(kept, kMaxDir, "%s", dos.c_str());
  return 0;
}

int dos_getcwd(int drive, char* buffer) {
  const int d = drive == 0 ? current_drive() : drive - 1;
  if (!mapped(d)) return kDosInvalidDrive;
  const std::string dos = dos_path_of(d, current_dir(d));
  if (!buffer) return 0;
  if (dos.size() >= kMaxDir) {
    buffer[0] = 0;
    return kDosPathNotFound;
  }
  std::memcpy(buffer, dos.c_str(), dos.size() + 1);
  return 0;
}
