// The machine block that a parent hands to its child through
// KALVIR_MACHINE_FD: a booted block with any bytes changed (the fields
// that the attach check reads most often), in a memory file of its size or
// of another, then boot on it. A block the check accepts runs the keyboard,
// print-screen, console, DOS and hand-over calls without fault; its keyboard
// ring and typed-ahead keys keep their order and capacity. A refused block
// gives a fresh machine, with one line on standard error, and is left as
// it was.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/pc/bios.h"
#include "platform/pc/console.h"
#include "platform/pc/handover.h"
#include "platform/pc/machine_state.h"

namespace {

using pc::MachineState;

const MachineState& booted_block() {
  static const std::unique_ptr<MachineState> block = [] {
    pc::boot_headless();
    auto b = std::make_unique<MachineState>(*pc::state());
    pc::shutdown_machine();
    return b;
  }();
  return *block;
}

// The bytes of the fields that the attach check reads.
const std::vector<size_t>& checked_fields() {
  static const std::vector<size_t> fields = [] {
    std::vector<size_t> f;
    const size_t bda = offsetof(MachineState, hw.bda);
    for (uint16_t off : {pc::kBdaKbdHead, pc::kBdaKbdTail, pc::kBdaKbdBufStart, pc::kBdaKbdBufEndPtr})
      for (size_t i = 0; i < 2; ++i) f.push_back(bda + off + i);
    f.push_back(bda + pc::kBdaVideoMode);
    f.push_back(bda + pc::kBdaActivePage);
    for (size_t i = 0; i < 12; ++i) f.push_back(i);  // magic, layout, size
    for (size_t i = 0; i < 8; ++i) f.push_back(offsetof(MachineState, dos.clock_offset_us) + i);
    f.push_back(offsetof(MachineState, dos.current_drive));
    f.push_back(offsetof(MachineState, dos.ready));
    for (int d = 0; d < pc::kDriveCount; ++d)
      f.push_back(offsetof(MachineState, dos.drive_dir) + size_t(d + 1) * pc::kDosDirSize - 1);
    f.push_back(offsetof(MachineState, handover.restarting));
    for (size_t i = 0; i < 4; ++i) f.push_back(offsetof(MachineState, handover.typeahead_count) + i);
    return f;
  }();
  return fields;
}

void put_word(MachineState& s, uint16_t off, uint16_t value) {
  s.hw.bda[off] = uint8_t(value);
  s.hw.bda[off + 1] = uint8_t(value >> 8);
}

uint16_t bda_word(const MachineState& s, uint16_t off) { return uint16_t(s.hw.bda[off] | s.hw.bda[off + 1] << 8); }

// A block made from the input: mostly the booted one with a few changes.
void make_block(FuzzedDataProvider& in, MachineState* block) {
  auto* bytes = reinterpret_cast<uint8_t*>(block);
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: std::memset(bytes, 0, sizeof *block); break;
    case 1: {  // any bytes, the first ones from the input
      std::memset(bytes, 0, sizeof *block);
      const std::string raw = in.ConsumeRandomLengthString(sizeof *block);
      std::memcpy(bytes, raw.data(), raw.size());
      break;
    }
    default: *block = booted_block(); break;
  }
  const int changes = in.ConsumeIntegralInRange<int>(0, 12);
  for (int i = 0; i < changes && in.remaining_bytes() > 0; ++i) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
      case 1: {
        const auto& f = checked_fields();
        bytes[f[in.ConsumeIntegralInRange<size_t>(0, f.size() - 1)]] = in.ConsumeIntegral<uint8_t>();
        break;
      }
      case 2: {  // a keyboard pointer near the buffer's area
        static const uint16_t kPointers[] = {pc::kBdaKbdHead, pc::kBdaKbdTail, pc::kBdaKbdBufStart,
                                             pc::kBdaKbdBufEndPtr};
        put_word(*block, kPointers[in.ConsumeIntegralInRange<int>(0, 3)],
                 in.ConsumeIntegralInRange<uint16_t>(0x10, 0x50));
        break;
      }
      case 3:
        block->hw.bda[in.ConsumeIntegralInRange<size_t>(0, pc::kBiosDataSize - 1)] = in.ConsumeIntegral<uint8_t>();
        break;
      case 4:
        bytes[in.ConsumeIntegralInRange<size_t>(offsetof(MachineState, dos), sizeof *block - 1)] =
            in.ConsumeIntegral<uint8_t>();
        break;
      default:
        bytes[in.ConsumeIntegralInRange<size_t>(0, sizeof *block - 1)] = in.ConsumeIntegral<uint8_t>();
        break;
    }
  }
}

size_t file_size(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 0: return 0;
    case 1: return 64;
    case 2: return sizeof(MachineState) - 1;
    case 3: return sizeof(MachineState) + 1;
    case 4: return sizeof(MachineState) + in.ConsumeIntegralInRange<size_t>(1, 8192);
    default: return sizeof(MachineState);
  }
}

// A memory file of size bytes that begins with the block.
int memory_file(const MachineState& block, size_t size) {
  const int fd = memfd_create("fuzz-machine", 0);
  if (fd < 0) fuzz::fail("no memory file");
  const size_t n = std::min(size, sizeof block);
  if (ftruncate(fd, off_t(size)) != 0 || pwrite(fd, &block, n, 0) != ssize_t(n)) fuzz::fail("memory file not written");
  return fd;
}

// Boots a shared machine on KALVIR_MACHINE_FD=fd and returns what it said
// on standard error, which goes to a file in the scratch folder meanwhile
// (a crash in boot leaves its report there).
std::string boot_on(int fd) {
  ::setenv(pc::kMachineEnv, std::to_string(fd).c_str(), 1);
  const std::string said_in = (fuzz::scratch() / "boot-stderr").string();
  const int said = ::open(said_in.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  const int saved = ::dup(2);
  if (said < 0 || saved < 0) fuzz::fail("no file for standard error");
  ::dup2(said, 2);
  pc::HeadlessOptions options;
  options.share_with_children = true;
  pc::boot_headless(options);
  ::dup2(saved, 2);
  ::close(saved);
  std::string text(4096, 0);
  const ssize_t n = pread(said, text.data(), text.size(), 0);
  ::close(said);
  text.resize(n > 0 ? size_t(n) : 0);
  ::unsetenv(pc::kMachineEnv);
  return text;
}

// The keyboard ring keeps the keys in order up to its capacity.
void drive_keyboard(const MachineState& block, FuzzedDataProvider& in) {
  const int start = bda_word(block, pc::kBdaKbdBufStart), end = bda_word(block, pc::kBdaKbdBufEndPtr);
  const int capacity = (end - start) / 2 - 1;
  for (int n = in.ConsumeIntegralInRange<int>(0, 20); n > 0; --n) pc::deliver_key(fuzz::any_key(in));
  const int before = pc::kbd_count();
  if (before < 0 || before > capacity) fuzz::fail("keys in the ring", std::to_string(before));
  int pushed = 0;
  for (int i = 0; i < 40 && pc::kbd_push(uint16_t(0x1E61 + i)); ++i) ++pushed;
  if (before + pushed != capacity) fuzz::fail("ring took", std::to_string(pushed) + " of " + std::to_string(capacity));
  uint16_t key = 0;
  for (int i = 0; i < before; ++i)
    if (!pc::kbd_pop(&key)) fuzz::fail("a key in the ring lost");
  for (int i = 0; i < pushed; ++i)
    if (!pc::kbd_pop(&key) || key != uint16_t(0x1E61 + i)) fuzz::fail("ring order");
  if (pc::kbd_pop(&key) || pc::kbd_count() != 0) fuzz::fail("ring not empty");
}

// The typed-ahead keys come back as the block holds them, and take at most
// the capacity.
void drive_handover(const MachineState& block) {
  const auto held = pc::take_handed_keys();
  if (held.size() != block.handover.typeahead_count) fuzz::fail("handed keys", std::to_string(held.size()));
  for (size_t i = 0; i < held.size(); ++i)
    if (held[i].word != block.handover.typeahead[i].word || held[i].mods != block.handover.typeahead[i].mods)
      fuzz::fail("handed key changed");
  size_t given = 0;
  while (given <= pc::kTypeaheadCapacity && pc::hand_on_key({uint16_t(given), uint8_t(given)})) ++given;
  if (given != pc::kTypeaheadCapacity) fuzz::fail("hand-over took", std::to_string(given));
  const auto back = pc::take_handed_keys();
  if (back.size() != given) fuzz::fail("hand-over gave back", std::to_string(back.size()));
  for (size_t i = 0; i < back.size(); ++i)
    if (back[i].word != uint16_t(i)) fuzz::fail("hand-over order");
  if (!pc::take_handed_keys().empty()) fuzz::fail("hand-over not emptied");
  pc::note_terminal_taken();
  pc::note_terminal_left();
  pc::directory_left_by_child(pc::mark_directory());
  std::vector<std::string> env = {"A=1"};
  pc::hand_machine_to_child(&env);
  if (env.size() != 2 || env[1] != std::string(pc::kMachineEnv) + "=" + std::to_string(pc::machine_fd()))
    fuzz::fail("child's environment");
}

void drive_machine(FuzzedDataProvider& in) {
  int row = 0, col = 0;
  bios_get_cursor_pos(bios_active_page(), &row, &col);
  bios_print_screen();
  move_to(in.ConsumeIntegralInRange<int>(1, 25), in.ConsumeIntegralInRange<int>(1, 80));
  put_text(in.ConsumeRandomLengthString(100).c_str());
  int year = 0, month = 0, day = 0, weekday = 0;
  dos_get_date(&year, &month, &day, &weekday);
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31) fuzz::fail("DOS date");
  dos_get_time(&row, &col, &day, &weekday);
  char dir[pc::kDosDirSize];
  for (int drive = 0; drive <= 26; ++drive) {
    std::memset(dir, 'x', sizeof dir);
    if (dos_getcwd(drive, dir) == 0 && !std::memchr(dir, 0, sizeof dir)) fuzz::fail("getcwd not ended");
  }
  dos_set_drive(in.ConsumeIntegralInRange<int>(0, 26));
  pc::front_end().present();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::KeepWorkingDirectory keep;  // first: the boot below changes it
  static const bool ready = [] {
    ::setenv("KALVIR_DRIVES", ("C=" + fuzz::scratch().string()).c_str(), 1);
    booted_block();
    return true;
  }();
  (void)ready;
  if (::chdir(fuzz::scratch().c_str()) != 0) std::abort();
  FuzzedDataProvider in(data, size);
  const size_t length = file_size(in);
  auto block = std::make_unique<MachineState>();
  make_block(in, block.get());
  const bool good = length == sizeof(MachineState) && pc::check_machine_state(*block).empty();

  const int fd = memory_file(*block, length);
  pc::HandedMachine attached = pc::attach_handed_machine(std::to_string(fd).c_str());
  if ((attached.state != nullptr) != good) fuzz::fail("attach and check disagree", attached.why);
  pc::detach_handed_machine(&attached);

  const std::string said = boot_on(fd);
  if (pc::machine_inherited() != good) fuzz::fail("inherited", good ? "no" : "yes");
  // One line for a refused block, with its reason; nothing for a good one.
  const std::string line =
      good ? "" : "kalvir: KALVIR_MACHINE_FD=" + std::to_string(fd) + ": " + attached.why + "; starting a fresh machine\n";
  if (said != line) fuzz::fail("said on standard error", said);
  if (good) {
    if (pc::machine_fd() != fd) fuzz::fail("not on the handed machine");
    drive_keyboard(*block, in);
    drive_handover(*block);
    drive_machine(in);
    pc::shutdown_machine();  // closes fd
  } else {
    // A fresh machine of its own, shared with its children; the block as it was.
    if (pc::machine_fd() < 0 || pc::machine_fd() == fd) fuzz::fail("not a fresh shared machine");
    if (bios_video_mode() != 3 || pc::cell_char(1, 1) != ' ' || pc::kbd_count() != 0) fuzz::fail("not fresh");
    drive_keyboard(booted_block(), in);
    drive_machine(in);
    pc::shutdown_machine();
    std::vector<uint8_t> back(length);
    if (length && pread(fd, back.data(), length, 0) != ssize_t(length)) fuzz::fail("block unreadable");
    const size_t n = std::min(length, sizeof *block);
    if (n && std::memcmp(back.data(), block.get(), n) != 0) fuzz::fail("refused block changed");
    for (size_t i = n; i < length; ++i)
      if (back[i]) fuzz::fail("refused file changed");
    ::close(fd);
  }
  return 0;
}
