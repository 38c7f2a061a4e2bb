// The emulated PC: memory map, power-on state, keyboard buffer, timer tick.
#include <cstring>
#include <type_traits>

#include "headless_fixture.h"
#include "platform/pc/bios.h"
#include "platform/pc/console.h"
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

}  // namespace
