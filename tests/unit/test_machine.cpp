// The emulated PC: memory map, power-on state, keyboard buffer, timer tick,
// and the machine that a parent program hands to its child.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "handed_machine.h"
#include "headless_fixture.h"
#include "quiet_front_end.h"
#include "platform/pc/bios.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/handover.h"
#include "platform/pc/machine.h"
#include "platform/pc/machine_state.h"

namespace {

class MachineTest : public HeadlessTest {};

TEST_F(MachineTest, PowerOnState) {
  EXPECT_EQ(bios_video_mode(), 3);
  EXPECT_EQ(pc::peekw(pc::kBiosDataSeg, pc::kBdaEquipment) & 0x30, 0x20);  // 80x25 colour
  EXPECT_EQ(pc::peekw(pc::kBiosDataSeg, pc::kBdaKbdFlags0), 0);
  EXPECT_EQ(pc::kbd_count(), 0);
  EXPECT_EQ(bios_cursor_type(), pc::kCursorNormal);
  int row = -1, col = -1;
  bios_get_cursor_pos(0, &row, &col);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(pc::cell_char(r, c), ' ');
      ASSERT_EQ(pc::cell_attr(r, c), 0x07);
    }
  EXPECT_EQ(pc::get_vector(0x1C), pc::kBiosTickEntry);
  // Both flag bytes clear, the buffer empty at 1Eh..3Dh, the ROM date.
  EXPECT_EQ(pc::peek(pc::kBiosDataSeg, pc::kBdaKbdFlags1), 0);
  EXPECT_EQ(pc::peekw(pc::kBiosDataSeg, pc::kBdaKbdHead), pc::kBdaKbdBuffer);
  EXPECT_EQ(pc::peekw(pc::kBiosDataSeg, pc::kBdaKbdTail), pc::kBdaKbdBuffer);
  EXPECT_EQ(pc::peekw(pc::kBiosDataSeg, pc::kBdaKbdBufStart), 0x1E);
  EXPECT_EQ(pc::peekw(pc::kBiosDataSeg, pc::kBdaKbdBufEndPtr), 0x3E);
  EXPECT_EQ(pc::peek(pc::kBiosDataSeg, pc::kBdaVideoMode), 3);
  EXPECT_EQ(std::memcmp(pc::real_ptr(pc::kRomSeg, pc::kRomDateOff, 8), "11/15/89", 8), 0);
  // Every page of colour memory and the monochrome page are blank in 07h.
  for (uint16_t off = 0; off < pc::kColourVideoSize; off += 2)
    ASSERT_EQ(pc::peekw(pc::kColourVideoSeg, off), 0x0720) << off;
  for (uint16_t off = 0; off < pc::kMonoVideoSize; off += 2) ASSERT_EQ(pc::peekw(pc::kMonoVideoSeg, off), 0x0720) << off;
}

// The state goes to child programs as plain bytes.
static_assert(std::is_trivially_copyable_v<pc::MachineState>);
static_assert(std::is_standard_layout_v<pc::MachineState>);

TEST_F(MachineTest, RegionsOfRealModeMemory) {
  const struct {
    uint16_t seg, off;
    size_t len;
    bool valid;
  } cases[] = {
      {0x0040, 0x0000, 256, true},  {0x0040, 0x00FF, 2, false}, {0xB800, 0x7FFF, 1, true},
      {0xB800, 0x8000, 1, false},   {0xB000, 0x0FFF, 1, true},  {0xB000, 0x1000, 1, false},
      {0xF000, 0xFFF5, 8, true},    {0xF000, 0xFFF4, 1, false}, {0xF000, 0xFFFC, 2, false},
      {0x0000, 0x0000, 1, false},   {0xA000, 0x0000, 1, false},
  };
  for (auto& c : cases) EXPECT_EQ(pc::valid_address(c.seg, c.off, c.len), c.valid) << std::hex << c.seg << ":" << c.off;
  // Mode 7 writes go to the monochrome segment.
  bios_set_video_mode(7);
  EXPECT_EQ(pc::video_segment(), pc::kMonoVideoSeg);
  move_to(1, 1);
  put_text("M");
  EXPECT_EQ(pc::peek(pc::kMonoVideoSeg, 0), 'M');
  EXPECT_EQ(pc::peek(pc::kColourVideoSeg, 0), ' ');
}

TEST_F(MachineTest, OtherAddressesAreProgrammingErrors) {
  EXPECT_DEATH(pc::poke(0xA000, 0, 1), "no memory at A000:0000");
  EXPECT_DEATH(pc::peekw(0x0040, 0x00FF), "no memory at 0040:00FF");
  EXPECT_DEATH(pc::pokew(0xF000, 0xFFFC, 0), "no memory at F000:FFFC");
  EXPECT_DEATH(pc::real_ptr(0xB800, 0x7FFF, 2), "no memory at B800:7FFF");
  EXPECT_DEATH(pc::peek(0xF000, 0xFFF0), "no memory at F000:FFF0");
  EXPECT_DEATH(
      {
        pc::shutdown_machine();
        pc::peek(0x0040, 0x0017);
      },
      "no memory at 0040:0017");
}

TEST_F(MachineTest, KeyboardBufferHoldsFifteenKeys) {
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(pc::kbd_push(uint16_t(0x1E00 + 'a' + i)));
  EXPECT_FALSE(pc::kbd_push(0x1E7A));  // lost
  EXPECT_EQ(bios_store_key(0x1E7A), 1);
  uint16_t word = 0;
  EXPECT_EQ(bios_key_ready(&word), 1);
  EXPECT_EQ(word, 0x1E00 + 'a');
  EXPECT_EQ(pc::kbd_count(), 15);  // testing takes nothing
  for (int i = 0; i < 15; ++i) EXPECT_EQ(bios_read_key(), 0x1E00 + 'a' + i);
  EXPECT_EQ(bios_key_ready(&word), 0);
  // The ring wraps: more keys than its size, a few at a time.
  for (int round = 0; round < 10; ++round) {
    EXPECT_TRUE(pc::kbd_push(uint16_t(round)));
    EXPECT_TRUE(pc::kbd_push(uint16_t(round + 100)));
    EXPECT_EQ(bios_read_key(), round);
    EXPECT_EQ(bios_read_key(), round + 100);
  }
}

TEST_F(MachineTest, InsertKeyTogglesTheInsertState) {
  pc::deliver_key(0x5200);
  EXPECT_EQ(bios_shift_flags() & pc::kFlagInsert, pc::kFlagInsert);
  pc::deliver_key(0x1E61);
  pc::deliver_key(0x52E0);
  EXPECT_EQ(bios_shift_flags() & pc::kFlagInsert, 0);
  EXPECT_EQ(pc::kbd_count(), 3);
  // The keypad 0 (Insert with Shift or Num Lock) is a digit, not a toggle;
  // only bit 7 moves, the other flags stay.
  pc::poke(pc::kBiosDataSeg, pc::kBdaKbdFlags0, pc::kFlagCapsLock | pc::kFlagNumLock);
  pc::deliver_key(0x5230);
  EXPECT_EQ(bios_shift_flags(), pc::kFlagCapsLock | pc::kFlagNumLock);
  pc::deliver_key(0x5200);
  EXPECT_EQ(bios_shift_flags(), pc::kFlagInsert | pc::kFlagCapsLock | pc::kFlagNumLock);
  // With the buffer full the key is lost but the state still toggles.
  while (pc::kbd_push(0x1E61)) {
  }
  ASSERT_EQ(pc::kbd_count(), 15);
  pc::deliver_key(0x5200);
  EXPECT_EQ(bios_shift_flags() & pc::kFlagInsert, 0);
  EXPECT_EQ(pc::kbd_count(), 15);
  uint16_t last = 0;
  while (pc::kbd_pop(&last)) {
  }
  EXPECT_EQ(last, 0x1E61);
}

// exit_program ends with the code it is given: the test front end reports
// it, and a program that really ends exits with it.
TEST_F(MachineTest, ExitProgramEndsWithItsCode) {
  for (int code : {0, 1, 3, 255}) {
    int reported = -1;
    try {
      pc::exit_program(code);
    } catch (const pc::ProgramExit& e) {
      reported = e.code;
    }
    EXPECT_EQ(reported, code);
  }
  EXPECT_EXIT(
      {
        quiet::boot_real();
        pc::exit_program(3);
      },
      ::testing::ExitedWithCode(3), "front end given back");
}

int g_ticks = 0;
void count_tick() { ++g_ticks; }

TEST_F(MachineTest, TimerTickRunsOnTheTimeBaseWhileTheProgramWaits) {
  g_ticks = 0;
  pc::set_vector(0x1C, pc::handler_address(count_tick));
  delay_ms(1000);
  EXPECT_EQ(g_ticks, 18);  // 18.2 a second
  // A key wait wakes for every tick: an hour of waiting, then the headless
  // front end gives up.
  const int before = g_ticks;
  EXPECT_THROW(read_key(), pc::NoMoreInput);
  EXPECT_NEAR(g_ticks - before, 3600 * 18.2065, 2);

  pc::hold_interrupts(true);
  const int held = g_ticks;
  delay_ms(500);
  EXPECT_EQ(g_ticks, held);
  pc::hold_interrupts(false);

  pc::set_vector(0x1C, pc::kBiosTickEntry);
  const int stopped = g_ticks;
  delay_ms(500);
  EXPECT_EQ(g_ticks, stopped);
}

TEST_F(MachineTest, KeyWaitWithoutAClockNeedsNoWakeUps) {
  // Nothing to wake for: the front end is asked to wait with no deadline,
  // which the headless one reports as a program that waits for good.
  EXPECT_THROW(read_key(), pc::NoMoreInput);
  EXPECT_EQ(machine->now_us(), 0);
}

TEST_F(MachineTest, TickCountInTheBiosDataAreaFollowsTime) {
  pc::set_vector(0x1C, pc::handler_address(count_tick));
  delay_ms(550);
  const uint32_t ticks = pc::peekw(pc::kBiosDataSeg, pc::kBdaTimerTicks);
  EXPECT_EQ(ticks, 10u);
}

TEST_F(MachineTest, TickDueWhileBusyRunsAtTheNextEntryIntoThePlatform) {
  g_ticks = 0;
  pc::set_vector(0x1C, pc::handler_address(count_tick));
  // Busy for ten tick periods: nothing runs behind the program's back.
  machine->advance_us(10 * pc::kTickMicros + 1);
  EXPECT_EQ(g_ticks, 0);
  EXPECT_EQ(pc::peekw(pc::kBiosDataSeg, pc::kBdaTimerTicks), 0);
  // The next entry runs the handler once; the count catches up.
  bios_shift_flags();
  EXPECT_EQ(g_ticks, 1);
  EXPECT_EQ(pc::peekw(pc::kBiosDataSeg, pc::kBdaTimerTicks), 10);
  bios_shift_flags();
  EXPECT_EQ(g_ticks, 1);  // the next one is not due yet
  machine->advance_us(pc::kTickMicros);
  bios_shift_flags();
  EXPECT_EQ(g_ticks, 2);
  pc::set_vector(0x1C, pc::kBiosTickEntry);
}

// ------------------------------------------- the machine a parent hands on

void put_word(pc::MachineState& s, uint16_t off, uint16_t value) {
  s.hw.bda[off] = uint8_t(value);
  s.hw.bda[off + 1] = uint8_t(value >> 8);
}

void keyboard_ring(pc::MachineState& s, uint16_t start, uint16_t end, uint16_t head, uint16_t tail) {
  put_word(s, pc::kBdaKbdBufStart, start);
  put_word(s, pc::kBdaKbdBufEndPtr, end);
  put_word(s, pc::kBdaKbdHead, head);
  put_word(s, pc::kBdaKbdTail, tail);
}

struct BlockCase {
  const char* name;
  std::function<void(pc::MachineState&)> change;
  const char* why;  // "": the block attaches
};

// A block of the right size is taken only when every field that the
// machine trusts holds a value that it can work with.
TEST(HandedMachine, EveryTrustedFieldIsCheckedOnAttach) {
  const auto booted = handed::booted_block();
  constexpr int64_t kYearUs = 365LL * 86400 * 1000000;
  const BlockCase cases[] = {
      {"as booted", [](pc::MachineState&) {}, ""},
      {"magic", [](pc::MachineState& s) { s.magic ^= 1; }, "not a machine"},
      {"layout", [](pc::MachineState& s) { s.layout = 1; }, "layout 1, not 2"},
      {"size", [](pc::MachineState& s) { s.size -= 4; }, "not a machine"},
      {"zeroed body",
       [](pc::MachineState& s) { std::memset(&s.hw, 0, sizeof s - offsetof(pc::MachineState, hw)); },
       "keyboard buffer 0000..0000, head 0000, tail 0000"},
      {"head past the ring", [](pc::MachineState& s) { put_word(s, pc::kBdaKbdHead, 0x3E); },
       "keyboard buffer 001E..003E, head 003E, tail 001E"},
      {"tail between two slots", [](pc::MachineState& s) { put_word(s, pc::kBdaKbdTail, 0x21); },
       "keyboard buffer 001E..003E, head 001E, tail 0021"},
      {"ring of one slot", [](pc::MachineState& s) { keyboard_ring(s, 0x1E, 0x20, 0x1E, 0x1E); },
       "keyboard buffer 001E..0020, head 001E, tail 001E"},
      {"ring ends inside a word", [](pc::MachineState& s) { keyboard_ring(s, 0x1E, 0x3D, 0x1E, 0x1E); },
       "keyboard buffer 001E..003D, head 001E, tail 001E"},
      {"ring upside down", [](pc::MachineState& s) { keyboard_ring(s, 0x3E, 0x1E, 0x3E, 0x3E); },
       "keyboard buffer 003E..001E, head 003E, tail 003E"},
      {"ring past the data area", [](pc::MachineState& s) { keyboard_ring(s, 0xF0, 0x102, 0xF0, 0xF0); },
       "keyboard buffer 00F0..0102, head 00F0, tail 00F0"},
      {"ring over its own pointers", [](pc::MachineState& s) { keyboard_ring(s, 0x1A, 0x3E, 0x1E, 0x1E); },
       "keyboard buffer 001A..003E, head 001E, tail 001E"},
      {"ring elsewhere in the data area", [](pc::MachineState& s) { keyboard_ring(s, 0xA0, 0x100, 0xFE, 0xA2); },
       "keyboard buffer 00A0..0100, head 00FE, tail 00A2"},
      {"smaller ring in the buffer", [](pc::MachineState& s) { keyboard_ring(s, 0x22, 0x2A, 0x28, 0x22); }, ""},
      {"graphics mode", [](pc::MachineState& s) { s.hw.bda[pc::kBdaVideoMode] = 0x13; }, "video mode 19"},
      {"monochrome mode", [](pc::MachineState& s) { s.hw.bda[pc::kBdaVideoMode] = 7; }, ""},
      {"page past the last", [](pc::MachineState& s) { s.hw.bda[pc::kBdaActivePage] = 8; }, "display page 8"},
      {"last page", [](pc::MachineState& s) { s.hw.bda[pc::kBdaActivePage] = 7; }, ""},
      {"restart flag not a flag", [](pc::MachineState& s) { s.handover.restarting = 0xA5; }, "restart flag 165"},
      {"restarting", [](pc::MachineState& s) { s.handover.restarting = 1; }, ""},
      {"DOS never set up", [](pc::MachineState& s) { s.dos.ready = 0; }, "DOS not set up"},
      {"DOS flag not a flag", [](pc::MachineState& s) { s.dos.ready = 0xA5; }, "DOS not set up"},
      {"no such drive", [](pc::MachineState& s) { s.dos.current_drive = 26; }, "default drive 26"},
      {"last drive", [](pc::MachineState& s) { s.dos.current_drive = 25; }, ""},
      {"directory not ended",
       [](pc::MachineState& s) { std::memset(s.dos.drive_dir[3], 'A', sizeof s.dos.drive_dir[3]); },
       "directory of drive D: not ended"},
      {"directory ended in its last byte",
       [](pc::MachineState& s) {
         std::memset(s.dos.drive_dir[25], 'A', sizeof s.dos.drive_dir[25]);
         s.dos.drive_dir[25][sizeof s.dos.drive_dir[25] - 1] = 0;
       },
       ""},
      {"DOS clock at the end of time", [](pc::MachineState& s) { s.dos.clock_offset_us = INT64_MAX; },
       "DOS clock out of range"},
      {"DOS clock before all time", [](pc::MachineState& s) { s.dos.clock_offset_us = INT64_MIN; },
       "DOS clock out of range"},
      {"DOS clock set back 50 years", [=](pc::MachineState& s) { s.dos.clock_offset_us = -50 * kYearUs; }, ""},
      {"more keys typed ahead than there is room for",
       [](pc::MachineState& s) { s.handover.typeahead_count = pc::kTypeaheadCapacity + 1; },
       "257 keys typed ahead"},
      {"every key typed ahead",
       [](pc::MachineState& s) { s.handover.typeahead_count = pc::kTypeaheadCapacity; }, ""},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto block = std::make_unique<pc::MachineState>(*booted);
    c.change(*block);
    const int fd = handed::memory_file(*block);
    ASSERT_GE(fd, 0);
    pc::HandedMachine m = pc::attach_handed_machine(std::to_string(fd).c_str());
    EXPECT_EQ(m.why, c.why);
    EXPECT_EQ(pc::check_machine_state(*block), c.why);
    EXPECT_EQ(m.state != nullptr, *c.why == 0);
    if (m.state) {
      EXPECT_EQ(m.fd, fd);
      EXPECT_EQ(std::memcmp(m.state, block.get(), sizeof *block), 0);
      // The mapping is the parent's memory, not a copy.
      m.state->hw.colour_video[0] = 'K';
      char back = 0;
      ASSERT_EQ(pread(fd, &back, 1, off_t(offsetof(pc::MachineState, hw.colour_video))), 1);
      EXPECT_EQ(back, 'K');
    }
    pc::detach_handed_machine(&m);
    EXPECT_EQ(m.state, nullptr);
    close(fd);
  }
}

// A descriptor that is not open, a file of any other size, text that names
// no descriptor: no machine.
TEST(HandedMachine, ValuesThatNameNoBlock) {
  const auto booted = handed::booted_block();
  std::vector<int> open_fds;
  auto keep = [&](int fd) {
    open_fds.push_back(fd);
    return std::to_string(fd);
  };
  int closed = 1000;
  while (fcntl(closed, F_GETFD) != -1) ++closed;
  FILE* text = std::tmpfile();
  ASSERT_NE(text, nullptr);
  std::fputs("KLV1 and then some\n", text);
  std::fflush(text);
  // The whole block in a file that this program may only read.
  FILE* whole = std::tmpfile();
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(std::fwrite(booted.get(), sizeof *booted, 1, whole), 1u);
  std::fflush(whole);
  const int read_only = open(("/proc/self/fd/" + std::to_string(fileno(whole))).c_str(), O_RDONLY);
  ASSERT_GE(read_only, 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  open_fds.push_back(pipe_fds[1]);
  const pc::MachineState zero{};

  const struct {
    std::string value;
    const char* why;
  } cases[] = {
      {"abc", "not a file descriptor"},
      {"-1", "not a file descriptor"},
      {"+3", "not a file descriptor"},
      {" 3", "not a file descriptor"},
      {"3 ", "not a file descriptor"},
      {"3x", "not a file descriptor"},
      {"99999999999999999999", "not a file descriptor"},
      {"2147483648", "not a file descriptor"},
      {std::to_string(closed), "no open file"},
      {std::to_string(fileno(text)), "a file of another size"},
      {keep(handed::memory_file(*booted, 100)), "a file of another size"},
      {keep(handed::memory_file(*booted, sizeof *booted + 4096)), "a file of another size"},
      {keep(handed::memory_file(*booted, 0)), "a file of another size"},
      {keep(handed::memory_file(zero)), "not a machine"},
      {std::to_string(pipe_fds[0]), "a file of another size"},
      {keep(read_only), "cannot be mapped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    pc::HandedMachine m = pc::attach_handed_machine(c.value.c_str());
    EXPECT_EQ(m.state, nullptr);
    EXPECT_EQ(m.why, c.why);
  }
  for (int fd : open_fds) close(fd);
  close(pipe_fds[0]);
  std::fclose(text);
  std::fclose(whole);
}

class HandOverBoot : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv(pc::kMachineEnv);
    pc::shutdown_machine();
  }
  // Boots a machine that shares itself with its children, as a program
  // does, and returns what it said on standard error.
  std::string boot_with(const std::string& value) {
    setenv(pc::kMachineEnv, value.c_str(), 1);
    pc::HeadlessOptions options;
    options.share_with_children = true;
    ::testing::internal::CaptureStderr();
    pc::boot_headless(options);
    return ::testing::internal::GetCapturedStderr();
  }
};

// With a value that names no good machine the program starts on a fresh
// machine of its own, which it shares with its own children, and says so
// in one line.
TEST_F(HandOverBoot, AValueThatNamesNoGoodBlockBootsAFreshMachine) {
  auto bad = handed::booted_block();
  put_word(*bad, pc::kBdaKbdTail, 0x21);
  bad->hw.bda[pc::kBdaVideoMode] = 7;
  bad->hw.colour_video[0] = 'X';
  const int bad_fd = handed::memory_file(*bad);
  const int short_fd = handed::memory_file(*bad, 64);
  const struct {
    std::string value, said;
  } cases[] = {
      {"abc", "=abc: not a file descriptor"},
      {"99", "=99: no open file"},
      {std::to_string(short_fd), "=" + std::to_string(short_fd) + ": a file of another size"},
      {std::to_string(bad_fd),
       "=" + std::to_string(bad_fd) + ": keyboard buffer 001E..003E, head 001E, tail 0021"},
      {"\x1b[2J\x1b]0;title\x07", "=?[2J?]0;title?: not a file descriptor"},
      {std::string(40, '7'), "=777777777777777777777777...: not a file descriptor"},
  };
  ASSERT_EQ(fcntl(99, F_GETFD), -1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string said = boot_with(c.value);
    EXPECT_EQ(said, "kalvir: KALVIR_MACHINE_FD" + c.said + "; starting a fresh machine\n");
    EXPECT_FALSE(pc::machine_inherited());
    // A fresh machine, every key kept, shared with the program's children.
    EXPECT_EQ(bios_video_mode(), 3);
    EXPECT_EQ(pc::cell_char(1, 1), ' ');
    for (int i = 0; i < pc::kKbdCapacity; ++i) EXPECT_TRUE(pc::kbd_push(uint16_t(0x1E61 + i)));
    EXPECT_EQ(pc::kbd_count(), pc::kKbdCapacity);
    EXPECT_GE(pc::machine_fd(), 0);
    EXPECT_NE(pc::machine_fd(), bad_fd);
    std::vector<std::string> env = {"A=1", std::string(pc::kMachineEnv) + "=" + c.value};
    pc::hand_machine_to_child(&env);
    EXPECT_EQ(env, (std::vector<std::string>{"A=1", "KALVIR_MACHINE_FD=" + std::to_string(pc::machine_fd())}));
    pc::shutdown_machine();
  }
  // The bad block is left as it was.
  char back = 0;
  ASSERT_EQ(pread(bad_fd, &back, 1, off_t(offsetof(pc::MachineState, hw.colour_video))), 1);
  EXPECT_EQ(back, 'X');
  close(bad_fd);
  close(short_fd);
}

// A good block is the parent's machine as it stands; the program says
// nothing.
TEST_F(HandOverBoot, AGoodBlockIsTheParentsMachine) {
  auto block = handed::booted_block();
  block->hw.colour_video[0] = 'P';
  block->hw.bda[pc::kBdaKbdFlags0] = pc::kFlagCapsLock;
  block->dos.clock_offset_us = 3600LL * 1000000;
  const int fd = handed::memory_file(*block);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(boot_with(std::to_string(fd)), "");
  EXPECT_TRUE(pc::machine_inherited());
  EXPECT_EQ(pc::machine_fd(), fd);
  EXPECT_EQ(pc::cell_char(1, 1), 'P');
  EXPECT_EQ(bios_shift_flags(), pc::kFlagCapsLock);
  EXPECT_EQ(pc::dos_clock_offset_us(), 3600LL * 1000000);
  pc::poke(pc::kColourVideoSeg, 2, 'Q');
  char back = 0;
  ASSERT_EQ(pread(fd, &back, 1, off_t(offsetof(pc::MachineState, hw.colour_video) + 2)), 1);
  EXPECT_EQ(back, 'Q');
  std::vector<std::string> env = {"KALVIR_MACHINE_FD=77", "B=2"};
  pc::hand_machine_to_child(&env);
  EXPECT_EQ(env, (std::vector<std::string>{"B=2", "KALVIR_MACHINE_FD=" + std::to_string(fd)}));
}

// Whatever block passes the checks is one the machine runs on: blocks with
// a few bytes of the BIOS data area or of the DOS and hand-over parts
// changed at random either fail their checks or take the routines that
// read those fields without fault.
TEST_F(HandOverBoot, EveryBlockThatAttachesRuns) {
  char folder[] = "/tmp/kalvir-handover-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("KALVIR_DRIVES", (std::string("C=") + folder).c_str(), 1);
  const auto booted = handed::booted_block();
  std::mt19937 random(12);
  const size_t bda = offsetof(pc::MachineState, hw.bda), dos = offsetof(pc::MachineState, dos);
  // The bytes of the fields that the checks look at, and any others.
  std::vector<size_t> fields;
  for (uint16_t off : {pc::kBdaKbdHead, pc::kBdaKbdTail, pc::kBdaKbdBufStart, pc::kBdaKbdBufEndPtr})
    for (size_t i = 0; i < 2; ++i) fields.push_back(bda + off + i);
  fields.push_back(bda + pc::kBdaVideoMode);
  fields.push_back(bda + pc::kBdaActivePage);
  for (size_t i = 0; i < 8; ++i) fields.push_back(offsetof(pc::MachineState, dos.clock_offset_us) + i);
  fields.push_back(offsetof(pc::MachineState, dos.current_drive));
  fields.push_back(offsetof(pc::MachineState, dos.ready));
  for (int d = 0; d < pc::kDriveCount; ++d)
    fields.push_back(offsetof(pc::MachineState, dos.drive_dir) + size_t(d + 1) * pc::kDosDirSize - 1);
  fields.push_back(offsetof(pc::MachineState, handover.restarting));
  for (size_t i = 0; i < 4; ++i) fields.push_back(offsetof(pc::MachineState, handover.typeahead_count) + i);
  int attached = 0, refused = 0;
  for (int round = 0; round < 2000; ++round) {
    auto block = std::make_unique<pc::MachineState>(*booted);
    auto* bytes = reinterpret_cast<uint8_t*>(block.get());
    for (int n = 1 + int(random() % 3); n > 0; --n) {
      size_t off;
      switch (random() % 3) {
        case 0: off = fields[random() % fields.size()]; break;
        case 1: off = bda + random() % pc::kBiosDataSize; break;
        default: off = dos + random() % (sizeof *block - dos); break;
      }
      bytes[off] = uint8_t(random());
    }
    if (!pc::check_machine_state(*block).empty()) {
      ++refused;
      continue;
    }
    ++attached;
    const int fd = handed::memory_file(*block);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(boot_with(std::to_string(fd)), "") << round;
    ASSERT_TRUE(pc::machine_inherited());
    for (int i = 0; i < 20; ++i) pc::deliver_key(uint16_t(0x1E61 + i));
    uint16_t key = 0;
    for (int i = 0; i < 40 && pc::kbd_pop(&key); ++i) {
    }
    EXPECT_EQ(pc::kbd_count(), 0) << round;
    int row = 0, col = 0;
    bios_get_cursor_pos(bios_active_page(), &row, &col);
    bios_print_screen();
    move_to(1, 1);
    put_text("x");
    int year = 0, month = 0, day = 0, weekday = 0;
    dos_get_date(&year, &month, &day, &weekday);
    dos_get_time(&row, &col, &day, &weekday);
    char dir[pc::kDosDirSize];
    for (int drive = 0; drive <= 26; ++drive) dos_getcwd(drive, dir);
    dos_set_drive(2);
    pc::front_end().present();
    pc::take_handed_keys();
    pc::directory_left_by_child(pc::mark_directory());
    pc::shutdown_machine();
  }
  EXPECT_GT(attached, 100);
  EXPECT_GT(refused, 100);
  unsetenv("KALVIR_DRIVES");
  std::system((std::string("rm -rf '") + folder + "'").c_str());
}

// Without sharing (a test machine) the variable is not looked at; a machine
// of this process alone hands nothing on.
TEST_F(HandOverBoot, AMachineThatIsNotSharedHandsNothingOn) {
  setenv(pc::kMachineEnv, "abc", 1);
  ::testing::internal::CaptureStderr();
  pc::boot_headless();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(pc::machine_inherited());
  EXPECT_EQ(pc::machine_fd(), -1);
  std::vector<std::string> env = {"KALVIR_MACHINE_FD=5"};
  pc::hand_machine_to_child(&env);
  EXPECT_TRUE(env.empty());
}

}  // namespace
