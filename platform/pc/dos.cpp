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
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The mark between an alias's name part and its number: "#" shows as
// itself in YUSCII, where "~" would read as a letter.
constexpr char kAliasMark = '#';

// The name part (at least one character) and extension an alias of a host
// name is made of.
void alias_parts(const std::string& host, std::string* base, std::string* ext) {
  size_t dot = host.rfind('.');
  if (dot == 0) dot = std::string::npos;
  *base = alias_part(host.substr(0, dot), 8);
  *ext = dot == std::string::npos ? std::string() : alias_part(host.substr(dot + 1), 3);
  if (base->empty()) base->push_back('_');
}

// Alias number n: the name part cut so that the mark and the number fit 8.
std::string make_alias(const std::string& base, const std::string& ext, int n) {
  std::string tail(1, kAliasMark);
  tail += std::to_string(n);
  std::string name = base.substr(0, tail.size() < 8 ? std::min(base.size(), 8 - tail.size()) : 0);
  name += tail;
  if (!ext.empty()) {
    name += '.';
    name += ext;
  }
  return name;
}

// ------------------------------------------------------------ folder views

// The DOS view of one host folder: its names in the byte order of the host
// names (searched by halves), each with its DOS name (hashed). A view is
// kept and used while the folder's modification and change times (to the
// nanosecond) stay what they were when the folder was listed, whoever
// changes it; the change time catches a tool that puts the modification
// time back. A listing made within one clock step of those times is not
// trusted, since a change in the same step leaves them as they were.
struct FolderView {
  struct Entry {
    std::string host;
    std::string dos;
    unsigned char type;  // readdir's d_type
  };
  std::string dir;
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};
  int64_t listed_ns = 0;  // host clock just before the listing
  bool stale = false;     // changed by a DOS call of ours since
  uint64_t used = 0;
  std::vector<Entry> entries;
  std::unordered_map<std::string_view, uint32_t> by_dos;

  const Entry* find_dos(const std::string& name) const {
    const auto it = by_dos.find(name);
    return it == by_dos.end() ? nullptr : &entries[it->second];
  }
  const Entry* find_host(const std::string& name) const {
    const auto it = std::lower_bound(entries.begin(), entries.end(), name,
                                     [](const Entry& e, const std::string& h) { return e.host < h; });
    return it == entries.end() || it->host != name ? nullptr : &*it;
  }
};

// How long after a folder's time a listing is trusted: filesystems with
// whole (or two) seconds keep nanoseconds at 0; the others step with the
// kernel's clock tick.
constexpr int64_t kSettleNs = 20'000'000;
constexpr int64_t kSettleWholeSecondsNs = 2'100'000'000;
constexpr size_t kViews = 8;  // folders whose views are kept

std::vector<std::shared_ptr<FolderView>> g_views;
uint64_t g_view_clock = 0;

int64_t ns_of(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

int64_t host_now_ns() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return ns_of(t);
}

// Lists a host folder and gives its names DOS names. Names that fit 8.3 are
// given first, so an alias never takes a name that fits; then the aliases,
// numbered in the byte order of the host names. Names that `before` (an
// older view of the folder) named keep their DOS names where they can.
// extra: one more host name taken as present.
std::shared_ptr<FolderView> list_folder(const std::string& dir, const struct stat& st, const FolderView* before,
                                        const std::string* extra = nullptr) {
  auto v = std::make_shared<FolderView>();
  v->dir = dir;
  v->dev = st.st_dev;
  v->ino = st.st_ino;
  v->mtime = st.st_mtim;
  v->ctime = st.st_ctim;
  v->listed_ns = host_now_ns();
  std::vector<FolderView::Entry>& list = v->entries;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') list.push_back({e->d_name, {}, e->d_type});
    ::closedir(d);
  }
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.host < b.host; });
  if (extra && !extra->empty() && (*extra)[0] != '.') {
    const auto at = std::lower_bound(list.begin(), list.end(), *extra,
                                     [](const auto& e, const std::string& h) { return e.host < h; });
    if (at == list.end() || at->host != *extra) list.insert(at, {*extra, {}, DT_UNKNOWN});
  }
  const size_t n = list.size();
  v->by_dos.reserve(n);
  auto take = [&](uint32_t i, std::string dos) {
    if (v->by_dos.count(dos)) return false;
    list[i].dos = std::move(dos);
    v->by_dos.emplace(list[i].dos, i);
    return true;
  };
  auto kept = [&](uint32_t i) -> const std::string* {
    const FolderView::Entry* e = before ? before->find_host(list[i].host) : nullptr;
    return e ? &e->dos : nullptr;
  };
  std::vector<std::string> own(n);  // the upper-case name of each name that fits
  for (uint32_t i = 0; i < n; ++i)
    if (fits_83(list[i].host)) own[i] = upper(list[i].host);
  // Names keep what they had: names that fit their own names, then the new
  // names that fit theirs (an alias never takes a name that fits), then
  // aliases where still free. The rest fit and get their own names where
  // free, else new aliases, each the lowest number free for its name part
  // and extension.
  for (uint32_t i = 0; i < n; ++i)
    if (const std::string* k = kept(i); k && !own[i].empty() && *k == own[i]) take(i, own[i]);
  for (uint32_t i = 0; i < n; ++i)
    if (!own[i].empty() && list[i].dos.empty() && !kept(i)) take(i, own[i]);
  for (uint32_t i = 0; i < n; ++i)
    if (const std::string* k = kept(i); k && list[i].dos.empty() && *k != own[i]) take(i, *k);
  for (uint32_t i = 0; i < n; ++i)
    if (!own[i].empty() && list[i].dos.empty()) take(i, own[i]);
  std::unordered_map<std::string, int> next;  // by name part and extension
  for (uint32_t i = 0; i < n; ++i) {
    if (!list[i].dos.empty()) continue;
    std::string base, ext;
    alias_parts(list[i].host, &base, &ext);
    int& number = next[base + '.' + ext];
    if (number == 0) number = 1;
    while (!take(i, make_alias(base, ext, number))) ++number;
    ++number;
  }
  return v;
}

bool view_current(const FolderView& v, const struct stat& st) {
  if (v.stale || v.dev != st.st_dev || v.ino != st.st_ino) return false;
  if (ns_of(v.mtime) != ns_of(st.st_mtim) || ns_of(v.ctime) != ns_of(st.st_ctim)) return false;
  const int64_t latest = std::max(ns_of(st.st_mtim), ns_of(st.st_ctim));
  const int64_t settle = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0 ? kSettleWholeSecondsNs : kSettleNs;
  return v.listed_ns - latest >= settle;
}

// The DOS view of a host folder, listed afresh only when the folder changed;
// null when it is no folder.
std::shared_ptr<const FolderView> folder_view(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  std::shared_ptr<FolderView>* slot = nullptr;
  for (auto& v : g_views)
    if (v->dir == dir) slot = &v;
  if (slot && view_current(**slot, st)) {
    (*slot)->used = ++g_view_clock;
    return *slot;
  }
  auto fresh = list_folder(dir, st, slot ? slot->get() : nullptr);
  fresh->used = ++g_view_clock;
  if (!slot && g_views.size() < kViews) {
    g_views.push_back(fresh);
  } else {
    if (!slot) slot = &*std::min_element(g_views.begin(), g_views.end(),
                                         [](const auto& a, const auto& b) { return a->used < b->used; });
    *slot = fresh;
  }
  return fresh;
}

// The view kept for a host folder, current or not; null when none is kept.
const FolderView* kept_view(const std::string& dir) {
  for (const auto& v : g_views)
    if (v->dir == dir) return v.get();
  return nullptr;
}

// The host name that a DOS name (as dos_component gives it) stands for in a
// host folder; "" when none. Where no view of the folder is kept yet, a
// host name spelt as the DOS name is taken without listing the folder: in
// upper case it comes first of the names that differ from it only in case,
// and a name that fits 8.3 is never an alias's.
std::string host_name_of(const std::string& dir, const std::string& dos) {
  if (!kept_view(dir) && fits_83(dos)) {
    struct stat st;
    if (::lstat((dir + "/" + dos).c_str(), &st) == 0) return dos;
  }
  if (const auto view = folder_view(dir))
    if (const FolderView::Entry* e = view->find_dos(dos)) return e->host;
  return {};
}

// A DOS call of ours changed the names of a host folder.
void folder_changed(const std::string& dir) {
  for (auto& v : g_views)
    if (v->dir == dir) v->stale = true;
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
// with ? and ends that part. A part cut short loses letters, never a dot:
// a second dot leaves the form empty, which matches nothing.
std::string fcb_form(const char* s) {
  std::string out(11, ' ');
  if (std::strcmp(s, ".") == 0 || std::strcmp(s, "..") == 0) {
    out.replace(0, std::strlen(s), s);
    return out;
  }
  if (const char* dot = std::strchr(s, '.'); dot && std::strchr(dot + 1, '.')) return {};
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
  if (pattern.size() != 11 || name.size() != 11) return false;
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
  // The folder that holds the last component (host not empty).
  std::string folder() const { return join(g_root[drive], host, host.size() - 1); }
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
    const std::string host = host_name_of(dir, name);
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

// A search holds the view of its folder as it stood at find first and the
// entries that matched; each entry is looked at (kind, size, time) when
// find next comes to it, and passed over when it is gone by then.
struct Search {
  uint32_t serial = 0;
  int drive = kDriveC;
  bool dirs = false;
  std::string dir;
  std::vector<Found> dots;  // . and .., looked at by find first
  std::shared_ptr<const FolderView> view;
  std::vector<uint32_t> matches;  // entries of the view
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

// The search's entry at *at or the next one still there; *at moves past it.
bool next_found(const Search& s, uint32_t* at, Found* f) {
  while (*at < s.dots.size() + s.matches.size()) {
    const uint32_t i = (*at)++;
    if (i < s.dots.size()) {
      *f = s.dots[i];
      return true;
    }
    const FolderView::Entry& e = s.view->entries[s.matches[i - s.dots.size()]];
    struct stat st;
    const char kind = entry_kind(s.drive, s.dir + "/" + e.host, &st);
    if (kind == 'f' || (kind == 'd' && s.dirs)) {
      *f = found_of(e.dos, st);
      return true;
    }
  }
  return false;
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
  if (const auto view = folder_view(directory))
    if (const FolderView::Entry* e = view->find_host(host_name)) return e->dos;
  // A name not in the folder is named as a fresh listing with it would name it.
  struct stat st {};
  const auto with = list_folder(directory, st, nullptr, &host_name);
  const FolderView::Entry* e = with->find_host(host_name);
  return e ? e->dos : std::string();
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
  if (!r.exists) folder_changed(r.folder());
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
  search.drive = r.drive;
  search.dir = r.path();
  search.dirs = attributes & kAttrDirectory;
  const std::string& dir = search.dir;
  struct stat st;
  if (search.dirs && !r.host.empty()) {
    if (::stat(dir.c_str(), &st) == 0 && fcb_match(wanted, fcb_form(".")))
      search.dots.push_back(found_of(".", st));
    if (::stat(r.folder().c_str(), &st) == 0 && fcb_match(wanted, fcb_form("..")))
      search.dots.push_back(found_of("..", st));
  }
  // Attribute 08h alone asks for the volume label; the folders have none.
  // A name without wildcards is looked up, not matched against every name.
  const std::string part = text.substr(cut);
  const std::string exact = part.find_first_of("*?") == std::string::npos ? dos_component(part) : std::string();
  if (attributes == kAttrVolume) {
    // nothing to find
  } else if (!exact.empty()) {
    if (const std::string host = host_name_of(dir, exact); !host.empty()) {
      auto lone = std::make_shared<FolderView>();
      lone->entries.push_back({host, exact, DT_UNKNOWN});
      search.view = std::move(lone);
      search.matches.push_back(0);
    }
  } else if ((search.view = folder_view(dir))) {
    const auto& entries = search.view->entries;
    for (uint32_t i = 0; i < entries.size(); ++i) {
      if (entries[i].type == DT_DIR && !search.dirs) continue;
      if (fcb_match(wanted, fcb_form(entries[i].dos.c_str()))) search.matches.push_back(i);
    }
  }
  uint32_t at = 0;
  Found first;
  if (!next_found(search, &at, &first)) return kDosFileNotFound;

  search.serial = g_next_serial++;
  if (g_next_serial == 0) g_next_serial = 1;
  Search& kept = g_searches[search.serial % kSearches];
  kept = std::move(search);
  block->reserved[0] = kBlockMark;
  put32(block->reserved + 1, kept.serial);
  put32(block->reserved + 5, at);
  fill_block(block, first);
  return 0;
}

int dos_find_next(dos_find_block* block) {
  if (!block || block->reserved[0] != kBlockMark) return kDosNoMoreFiles;
  const uint32_t serial = get32(block->reserved + 1);
  const Search& s = g_searches[serial % kSearches];
  uint32_t at = get32(block->reserved + 5);
  Found f;
  if (s.serial != serial || serial == 0 || !next_found(s, &at, &f)) return kDosNoMoreFiles;
  put32(block->reserved + 5, at);
  fill_block(block, f);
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
  if (!r.host.empty()) folder_changed(r.folder());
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
  folder_changed(r.folder());
  folder_changed(r.path());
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
