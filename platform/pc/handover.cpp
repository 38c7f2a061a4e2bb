/*
 * Keeps the memory block that holds the machine's state and lets a child process carry on with its
 * parent's. The block is a memory file mapped shared, and the number of its descriptor travels in
 * an environment variable, so parent and child work on the same bytes. open_machine_state adopts
 * the block a parent named once its contents pass check_machine_state, and otherwise starts a new
 * one. The functions after it leave notes in the open block for the other processes: keys,
 * terminal owner, restart mark and current directory.
 */
#include "platform/pc/handover.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pc/machine_state.h"

namespace pc {

namespace {

// The block of the machine booted now.
struct OpenBlock {
  MachineState* state = nullptr;
  // Stays -1 for a private heap block; hand_machine_to_child then passes nothing on.
  int fd = -1;
  // Chooses how close_machine_state gives the block back: munmap when true, delete when false.
  bool mapped = false;
  bool from_parent = false;
};
OpenBlock g_open;

// The parent's block, attached before boot when a front end asked first;
// kept for the same value of KALVIR_MACHINE_FD.
struct Found {
  // Tells "never looked" apart from "looked and the variable was empty", since value is empty in
  // both cases.
  bool looked = false;
  std::string value;
  HandedMachine machine;
};
Found g_found;

// No DOS clock lies further than this from the host's.
constexpr int64_t kMaxClockOffsetUs = 10000LL * 366 * 86400 * 1000000;

// The low byte comes first: bytes 1E 00 read as 001Eh.
uint16_t bda_word(const MachineState& s, uint16_t off) { return uint16_t(s.hw.bda[off] | (s.hw.bda[off + 1] << 8)); }

// The value as it may go into a message: printable, and not too long.
std::string shown(const std::string& value) {
  std::string out;
  for (char c : value.substr(0, 24)) out += c > ' ' && c < 0x7F ? c : '?';
  if (value.size() > 24) out += "...";
  return out;
}

void forget_found() {
  detach_handed_machine(&g_found.machine);
  g_found = Found{};
}

// The parent's machine that KALVIR_MACHINE_FD names, attached on the first
// look; a value that names none is reported once.
const HandedMachine& look_for_parent() {
  const char* env = std::getenv(kMachineEnv);
  const std::string value = env ? env : "";
  // A refusal is remembered like a success, so asking again with the same value neither maps the
  // file again nor repeats the message.
  if (g_found.looked && g_found.value == value) return g_found.machine;
  forget_found();
  g_found.looked = true;
  g_found.value = value;
  if (value.empty()) return g_found.machine;
  g_found.machine = attach_handed_machine(value.c_str());
  if (!g_found.machine.state)
    std::fprintf(stderr, "kalvir: %s=%s: %s; starting a fresh machine\n", kMachineEnv, shown(value).c_str(),
                 g_found.machine.why.c_str());
  return g_found.machine;
}

MachineState* make_shared_block(int* fd_out) {
  // Without the close-on-exec flag the descriptor stays open across exec, which is what lets a
  // child use its number.
  int fd = memfd_create("kalvir-machine", 0);
  if (fd < 0) return nullptr;
  // A new memory file has length 0, and touching a mapped page beyond the end of the file raises
  // SIGBUS. Growing it also fills the block with zeros.
  if (ftruncate(fd, sizeof(MachineState)) != 0) {
    close(fd);
    return nullptr;
  }
  void* p = mmap(nullptr, sizeof(MachineState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  *fd_out = fd;
  return static_cast<MachineState*>(p);
}

MachineState* current() { return g_open.state; }

}  // namespace

// ------------------------------------------------------------- the machine

std::string check_machine_state(const MachineState& s) {
  char why[96];
  // Magic, layout and size come first, because the fields below mean something only when both
  // programs agree on the structure.
  if (s.magic != kStateMagic) return "not a machine";
  if (s.layout != kStateLayout) {
    std::snprintf(why, sizeof why, "layout %u, not %u", s.layout, kStateLayout);
    return why;
  }
  if (s.size != sizeof(MachineState)) return "not a machine";

  // The keyboard ring: whole words inside the buffer's own area (keys put
  // anywhere else would overwrite other fields, the ring's own pointers
  // among them), room for a key at least, head and tail on its slots.
  const unsigned start = bda_word(s, kBdaKbdBufStart), end = bda_word(s, kBdaKbdBufEndPtr);
  const unsigned head = bda_word(s, kBdaKbdHead), tail = bda_word(s, kBdaKbdTail);
  // With start 1Eh and end 3Eh, 3Ch is a slot; 3Eh is past the last one and 1Fh falls inside a
  // word.
  auto slot = [&](unsigned p) { return p >= start && p < end && (p - start) % 2 == 0; };
  // Four bytes are two slots. Equal head and tail mean an empty ring, so one slot always stays
  // unused and a single slot could hold no key.
  if (start < kBdaKbdBuffer || end > kBdaKbdBufferEnd || start + 4 > end || (end - start) % 2 != 0 ||
      !slot(head) || !slot(tail)) {
    std::snprintf(why, sizeof why, "keyboard buffer %04X..%04X, head %04X, tail %04X", start, end, head, tail);
    return why;
  }
  const unsigned mode = s.hw.bda[kBdaVideoMode], page = s.hw.bda[kBdaActivePage];
  if (mode > 3 && mode != 7) {
    std::snprintf(why, sizeof why, "video mode %u", mode);
    return why;
  }
  if (page > 7) {
    std::snprintf(why, sizeof why, "display page %u", page);
    return why;
  }

  if (s.dos.ready != 1) return "DOS not set up";
  if (s.dos.current_drive >= kDriveCount) {
    std::snprintf(why, sizeof why, "default drive %u", unsigned(s.dos.current_drive));
    return why;
  }
  for (int d = 0; d < kDriveCount; ++d) {
    // The zero must lie within the field, so a directory has at most 63 characters.
    if (!std::memchr(s.dos.drive_dir[d], 0, kDosDirSize)) {
      std::snprintf(why, sizeof why, "directory of drive %c: not ended", 'A' + d);
      return why;
    }
  }
  if (s.dos.clock_offset_us > kMaxClockOffsetUs || s.dos.clock_offset_us < -kMaxClockOffsetUs)
    return "DOS clock out of range";

  // 1: a program on it jumped to the reset entry, and the programs above
  // end as their children do.
  if (s.handover.restarting > 1) {
    std::snprintf(why, sizeof why, "restart flag %u", unsigned(s.handover.restarting));
    return why;
  }
  if (s.handover.typeahead_count > kTypeaheadCapacity) {
    std::snprintf(why, sizeof why, "%u keys typed ahead", s.handover.typeahead_count);
    return why;
  }
  return "";
}

HandedMachine attach_handed_machine(const char* value) {
  HandedMachine m;
  char* end = nullptr;
  errno = 0;
  // The first character must be a digit because strtol itself would accept blanks and a sign. The
  // -1 also ends the next test early, so end is read only after strtol has set it. "12x" fails on
  // the character left over, a huge number on errno or INT_MAX.
  const long fd = value && *value >= '0' && *value <= '9' ? std::strtol(value, &end, 10) : -1;
  if (fd < 0 || *end || errno || fd > INT_MAX) {
    m.why = "not a file descriptor";
    return m;
  }
  struct stat st;
  if (fstat(int(fd), &st) != 0) {
    m.why = "no open file";
    return m;
  }
  // The size must match exactly, as a mapping longer than its file would fault when its tail is
  // touched.
  if (!S_ISREG(st.st_mode) || size_t(st.st_size) != sizeof(MachineState)) {
    m.why = "a file of another size";
    return m;
  }
  void* p = mmap(nullptr, sizeof(MachineState), PROT_READ | PROT_WRITE, MAP_SHARED, int(fd), 0);
  if (p == MAP_FAILED) {
    m.why = "cannot be mapped";
    return m;
  }
  auto* s = static_cast<MachineState*>(p);
  m.why = check_machine_state(*s);
  if (!m.why.empty()) {
    munmap(p, sizeof(MachineState));
    return m;
  }
  m.state = s;
  m.fd = int(fd);
  return m;
}

// May be called again, since state is null afterwards. The descriptor stays open, so the same
// number can be attached once more.
void detach_handed_machine(HandedMachine* m) {
  if (m->state) munmap(m->state, sizeof(MachineState));
  m->state = nullptr;
}

MachineState* open_machine_state(bool share, bool* fresh) {
  // The old block goes first, so pointers into it are invalid after this call, whatever it
  // returns.
  close_machine_state();
  *fresh = true;
  if (share) {
    const HandedMachine& parent = look_for_parent();
    if (parent.state) {
      g_open = {parent.state, parent.fd, true, true};
      // The mapping now belongs to g_open, so the record is only cleared; forget_found would unmap
      // the block in use.
      g_found = Found{};  // taken: the next boot looks again
      *fresh = false;
      return g_open.state;
    }
    forget_found();
    int fd = -1;
    if (MachineState* s = make_shared_block(&fd)) {
      g_open = {s, fd, true, false};
      return s;
    }
  } else {
    forget_found();
  }
  // Reached when sharing is not wanted or no shared block could be made. The machine still runs,
  // but its children cannot join it.
  g_open = {new MachineState(), -1, false, false};
  return g_open.state;
}

void close_machine_state() {
  if (!g_open.state) return;
  if (g_open.mapped) {
    munmap(g_open.state, sizeof(MachineState));
  } else {
    delete g_open.state;
  }
  if (g_open.fd >= 0) close(g_open.fd);
  g_open = OpenBlock{};
}

int machine_fd() { return g_open.fd; }

// Before boot this attaches the parent's block, and open_machine_state then takes over that same
// mapping.
bool machine_inherited() { return g_open.state ? g_open.from_parent : look_for_parent().state != nullptr; }

void hand_machine_to_child(std::vector<std::string>* environment) {
  const std::string name = std::string(kMachineEnv) + "=";
  // An inherited entry is removed even when none replaces it, so the child never sees an outdated
  // number. The '=' in the prefix spares variables whose names merely begin alike.
  std::erase_if(*environment, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
  if (g_open.fd >= 0) environment->push_back(name + std::to_string(g_open.fd));
}

// ------------------------------------------------------------ the terminal

bool hand_on_key(TypedKey key) {
  MachineState* s = current();
  if (!s || s->handover.typeahead_count >= kTypeaheadCapacity) return false;
  s->handover.typeahead[s->handover.typeahead_count++] = key;
  return true;
}

std::vector<TypedKey> take_handed_keys() {
  MachineState* s = current();
  if (!s || s->handover.typeahead_count == 0) return {};
  // Other processes can write to the block after it was checked, so the count is bounded again
  // where it is used.
  const uint32_t n = std::min<uint32_t>(s->handover.typeahead_count, kTypeaheadCapacity);
  std::vector<TypedKey> keys(s->handover.typeahead, s->handover.typeahead + n);
  s->handover.typeahead_count = 0;
  return keys;
}

void note_terminal_taken() {
  if (MachineState* s = current()) s->handover.terminal_owner = getpid();
}

void note_terminal_left() {
  // Only the process on record clears the entry; if a child has taken the terminal since, its
  // claim stays.
  if (MachineState* s = current(); s && s->handover.terminal_owner == getpid()) s->handover.terminal_owner = 0;
}

void mark_restart() {
  if (MachineState* s = current()) s->handover.restarting = 1;
}

bool restart_marked() {
  const MachineState* s = current();
  return s && s->handover.restarting;
}

// ------------------------------------------------------------------- DOS

DirectoryMark mark_directory() {
  DirectoryMark mark;
  if (const MachineState* s = current(); s && s->dos.current_drive < kDriveCount) {
    mark.drive = s->dos.current_drive;
    const char* dir = s->dos.drive_dir[mark.drive];
    mark.dir.assign(dir, strnlen(dir, kDosDirSize));
  }
  return mark;
}

std::string directory_left_by_child(const DirectoryMark& mark) {
  const MachineState* s = current();
  if (!s || mark.drive < 0 || s->dos.current_drive != mark.drive) return "";
  const char* kept = s->dos.drive_dir[mark.drive];
  const std::string dir(kept, strnlen(kept, kDosDirSize));
  // The added backslash tells a move to the root, which gives "\", from no move, which gives "".
  // From WORK to WORK\SUB the result is "\WORK\SUB".
  return dir == mark.dir ? "" : "\\" + dir;
}

}  // namespace pc
