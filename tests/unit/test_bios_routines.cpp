// The toolkit's BIOS routines and its on-screen clock.
#include <string>

#include "headless_fixture.h"
#include "platform/pc/bios.h"
#include "platform/pc/boot.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "quiet_front_end.h"
#include "toolkit/screen_toolkit.h"

namespace {

// Drives the toolkit's keyboard, cursor, wait and clock routines on the headless machine and
// checks what they leave in the key buffer, the video memory, the 1Ch vector and the simulated
// time. Key presses are either delivered beforehand or queued as steps that run while a routine is
// waiting, so durations can be compared to the exact microsecond. Tests that start the clock or
// hook 1Ch end with stop_clock, which puts the BIOS entry back.
class BiosRoutinesTest : public HeadlessTest {
 protected:
  // Measures on the machine's own clock, not the host's. A return value other than 0 is reported
  // but does not stop the test, so the time is still handed back.
  int64_t elapsed_us(int tenths) {
    const int64_t start = machine->now_us();
    EXPECT_EQ(wait_tenths_or_key(tenths), 0);
    return machine->now_us() - start;
  }
};

// Global because the 1Ch handler is a plain function without arguments; tests that use it set it
// to 0 first.
int g_other_ticks = 0;
void other_tick() { ++g_other_ticks; }

// ------------------------------------------------------------- stuff_key

struct StuffCase {
  int argument;
  // A character code, or 256 plus the scan code when the character byte is 0: 256 + 0x1E = 286.
  int key;  // what get_key gives back
};

TEST_F(BiosRoutinesTest, StuffedKeyReadsBackLikeATypedOne) {
  // Only the low byte is stuffed, so 0x141 reads back as 0x41 = 65, while stuff_key still returns
  // the whole argument.
  const StuffCase cases[] = {{65, 65}, {0, 286}, {0x141, 65}, {255, 255}};
  for (const StuffCase& c : cases) {
    SCOPED_TRACE(c.argument);
    pc::kbd_clear();
    EXPECT_EQ(stuff_key(c.argument), c.argument);
    uint16_t word = 0;
    ASSERT_TRUE(pc::kbd_peek(&word));
    // The scan code is the same 0x1E whatever the character is.
    EXPECT_EQ(word >> 8, 0x1E);
    EXPECT_EQ(get_key(), c.key);
    EXPECT_EQ(pc::kbd_count(), 0);
  }
}

TEST_F(BiosRoutinesTest, StuffedKeyComesAfterWaitingKeys) {
  pc::deliver_key(pc::key_char('x'));
  stuff_key('y');
  EXPECT_EQ(get_key(), 'x');
  EXPECT_EQ(get_key(), 'y');
}

TEST_F(BiosRoutinesTest, FullBufferLosesTheStuffedKey) {
  for (int i = 0; i < 15; ++i) ASSERT_EQ(stuff_key('a' + i), 'a' + i);
  EXPECT_EQ(pc::kbd_count(), 15);
  // The return value does not reveal the loss: with 15 keys waiting, 'Z' is returned as usual but
  // never reaches the buffer.
  EXPECT_EQ(stuff_key('Z'), 'Z');
  EXPECT_EQ(pc::kbd_count(), 15);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(get_key(), 'a' + i);
  EXPECT_EQ(pc::kbd_count(), 0);
}

// ---------------------------------------------------------------- cursor

TEST_F(BiosRoutinesTest, GotoMeetsTheConsoleCursor) {
  struct Case {
    int row, column;  // arguments
    int at_row, at_column;  // where the cursor lands, from 0
  };
  // The last case shows that only the low bytes count: 0x105 gives row 5 and 0x203 gives column 3.
  const Case cases[] = {{0, 0, 0, 0}, {24, 79, 24, 79}, {12, 40, 12, 40}, {0x105, 0x203, 5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // Moves the cursor away first, so that a bios_goto that did nothing could not pass on the
    // position left by the case before. move_to takes the column first and counts from 1, unlike
    // bios_goto.
    move_to(30, 7);
    EXPECT_EQ(bios_goto(c.row, c.column), 0);
    int row = -1, col = -1;
    bios_get_cursor_pos(0, &row, &col);
    EXPECT_EQ(row, c.at_row);
    EXPECT_EQ(col, c.at_column);
    EXPECT_EQ(cursor_row(), c.at_row + 1);
    EXPECT_EQ(cursor_column(), c.at_column + 1);
    move_to(c.at_column + 1, c.at_row + 1);
    bios_get_cursor_pos(0, &row, &col);
    EXPECT_EQ(row, c.at_row);
    EXPECT_EQ(col, c.at_column);
  }
}

TEST_F(BiosRoutinesTest, ParkedCursorIsOffTheScreen) {
  bios_goto(3, 4);
  EXPECT_EQ(park_cursor(), 0);
  int row = -1, col = -1;
  bios_get_cursor_pos(0, &row, &col);
  // Counted from 0, the last visible cell is row 24, column 79, so this is one past it both ways.
  EXPECT_EQ(row, 25);
  EXPECT_EQ(col, 80);
}

TEST_F(BiosRoutinesTest, CursorLineZeroIsOneTopScanLine) {
  ASSERT_EQ(bios_cursor_type(), pc::kCursorNormal);
  EXPECT_EQ(cursor_line_zero(), 0);
  EXPECT_EQ(bios_cursor_type(), 0x0000);
}

TEST_F(BiosRoutinesTest, ColourDisplayByVideoMode) {
  const struct {
    int mode;
    // Mode 7 comes back at the end to show that the answer follows the current mode and is not
    // kept from an earlier call.
    int colour;
  } cases[] = {{7, 0}, {3, 1}, {2, 1}, {7, 0}};
  for (const auto& c : cases) {
    bios_set_video_mode(c.mode);
    EXPECT_EQ(is_colour_display(), c.colour) << "mode " << c.mode;
  }
}

TEST_F(BiosRoutinesTest, TerminateNowEndsTheProgram) {
  // Starts at -1 so that a terminate_now that simply returned would fail the check too.
  int code = -1;
  try {
    terminate_now();
  } catch (const pc::ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
}

// Outside the headless front end the program really ends: exit code 0,
// the terminal given back, no exit routines and no buffered output.
TEST_F(BiosRoutinesTest, TerminateNowSkipsTheNormalEnding) {
  // The block runs in a child process, so its real exit does not end the test run. The anchored
  // pattern has to match all of the child's stderr, so any further text there fails the test.
  EXPECT_EXIT(
      {
        quiet::boot_real();
        quiet::arm_normal_ending_probes();
        terminate_now();
      },
      ::testing::ExitedWithCode(0), "^front end given back\n$");
}

// ------------------------------------------------------ wait for a key

TEST_F(BiosRoutinesTest, WaitWithoutKeyLastsItsTenths) {
  const struct {
    int tenths;
    int64_t us;
  } cases[] = {{10, 1000000}, {0, 0}, {1, 100000}, {255, 25500000}, {256, 0}, {300, 4400000}, {10, 1000000}};
  // The count is taken as a byte: 256 becomes 0 and ends at once, 300 becomes 44 tenths, or 4.4 s.
  for (const auto& c : cases) {
    EXPECT_EQ(elapsed_us(c.tenths), c.us) << c.tenths << " tenths";
    EXPECT_EQ(pc::kbd_count(), 0);
  }
}

TEST_F(BiosRoutinesTest, KeyDuringTheWaitEndsItAndStays) {
  machine->queue_step([] {});  // nothing waits at the call
  machine->queue_step([this] {
    machine->advance_us(300000);
    pc::deliver_key(pc::key_char('k'));
  });
  EXPECT_EQ(elapsed_us(10), 300000);
  ASSERT_EQ(pc::kbd_count(), 1);
  EXPECT_EQ(get_key(), 'k');
  // The wait was cancelled: the next one runs its full time.
  EXPECT_EQ(elapsed_us(5), 500000);
}

TEST_F(BiosRoutinesTest, KeyWaitingAtTheCallIsDropped) {
  pc::deliver_key(pc::key_char('a'));
  EXPECT_EQ(elapsed_us(10), 1000000);
  EXPECT_EQ(pc::kbd_count(), 0);

  // Only one waiting key is dropped: 'a' goes, then 'b' ends the wait at time 0 and stays to be
  // read.
  pc::deliver_key(pc::key_char('a'));
  pc::deliver_key(pc::key_char('b'));
  EXPECT_EQ(elapsed_us(10), 0);
  ASSERT_EQ(pc::kbd_count(), 1);
  EXPECT_EQ(get_key(), 'b');
}

// A wait already pending elsewhere: the set-up fails, the flag is never
// set, and only a key ends the wait.
TEST_F(BiosRoutinesTest, WaitThatCannotBeSetUpEndsOnlyOnAKey) {
  volatile uint8_t other_flag = 0;
  ASSERT_EQ(bios_event_wait(5000000, &other_flag), 0);
  const int64_t start = machine->now_us();
  // With no key scripted the wait ends in an exception, but only after the other wait has run its
  // 5 s and marked its own flag, which does not end this one.
  EXPECT_THROW(wait_tenths_or_key(1), pc::NoMoreInput);  // still waiting
  EXPECT_EQ(other_flag, 0x80);
  EXPECT_EQ(machine->now_us() - start, 5000000);

  // Succeeds because the first wait ran out and is no longer pending.
  ASSERT_EQ(bios_event_wait(5000000, &other_flag), 0);
  machine->queue_step([] {});
  machine->queue_step([this] {
    machine->advance_us(9000000);
    pc::deliver_key(pc::key_char('k'));
  });
  // Neither the 0.1 s asked for nor the other wait's 5 s ends it, only the key at 9 s.
  EXPECT_EQ(elapsed_us(1), 9000000);
  EXPECT_EQ(get_key(), 'k');
  // Its cancel dropped the other wait too: the next wait runs its time.
  EXPECT_EQ(elapsed_us(3), 300000);
}

TEST_F(BiosRoutinesTest, ClockKeepsTickingDuringTheWait) {
  dos_set_time(9, 5, 7, 0);
  start_clock(0, 0, 7);
  EXPECT_EQ(elapsed_us(20), 2000000);
  // The clock is redrawn on ticks of about 54.9 ms. The 36th and last tick within 2 s falls at
  // 1.98 s, when the time is 09:05:08.98, so 09 is not shown yet.
  EXPECT_EQ(pc::row_text(1, 1, 8), "09:05:08");
  stop_clock();
}

// ----------------------------------------------------------------- clock

TEST_F(BiosRoutinesTest, ClockShowsTheRealTimeClock) {
  const struct {
    int h, m, s, hs;
    const char* shown;
  } cases[] = {
      {9, 5, 7, 0, "09:05:07"}, {23, 59, 59, 0, "23:59:59"}, {23, 59, 59, 96, "00:00:00"}, {12, 0, 0, 0, "12:00:00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // A stopped clock leaves its text on the screen, and the check before the first tick expects
    // eight blanks.
    pc::reset_state();
    ASSERT_EQ(dos_set_time(c.h, c.m, c.s, c.hs), 0);
    bios_goto(10, 20);
    // start_clock counts from 0, row_text and cell_attr from 1: column 72 here is column 73 there.
    // In the 23:59:59.96 case the first tick already falls after midnight.
    EXPECT_EQ(start_clock(0, 72, 112), 0);
    EXPECT_EQ(pc::row_text(1, 73, 8), std::string(8, ' '));  // nothing before the first tick
    pc::wait_ms(55);
    EXPECT_EQ(pc::row_text(1, 73, 8), c.shown);
    for (int col = 73; col <= 80; ++col) EXPECT_EQ(pc::cell_attr(1, col), 112);
    EXPECT_EQ(pc::cell_attr(1, 72), 7);
    int row = -1, col = -1;
    bios_get_cursor_pos(0, &row, &col);
    EXPECT_EQ(row, 10);
    EXPECT_EQ(col, 20);
    stop_clock();
  }
}

TEST_F(BiosRoutinesTest, ChangedSecondShowsAtTheNextTick) {
  // Starting at .93 puts the change of second between the first and the second tick.
  dos_set_time(9, 5, 7, 93);
  start_clock(3, 10, 0x1E);
  pc::wait_ms(55);  // first tick: 07.98
  EXPECT_EQ(pc::row_text(4, 11, 8), "09:05:07");
  pc::wait_ms(55);  // second tick: 08.03
  EXPECT_EQ(pc::row_text(4, 11, 8), "09:05:08");
  stop_clock();
}

TEST_F(BiosRoutinesTest, StoppedClockLeavesItsLastTime) {
  g_other_ticks = 0;
  pc::set_vector(0x1C, pc::handler_address(other_tick));
  dos_set_time(9, 5, 7, 0);
  start_clock(0, 0, 7);
  pc::wait_ms(1000);
  // About 18 ticks have passed, yet the handler hooked before saw none: start_clock replaces it
  // and does not pass ticks on.
  EXPECT_EQ(g_other_ticks, 0);
  const std::string shown = pc::row_text(1, 1, 8);
  EXPECT_EQ(shown, "09:05:07");
  EXPECT_EQ(stop_clock(), 0);
  // The BIOS's own entry, not the handler found at the start.
  EXPECT_EQ(pc::get_vector(0x1C), pc::kBiosTickEntry);
  pc::wait_ms(3000);
  EXPECT_EQ(pc::row_text(1, 1, 8), shown);
  EXPECT_EQ(g_other_ticks, 0);
}

TEST_F(BiosRoutinesTest, StopClockPutsTheBiosEntryBackEvenWhenOff) {
  g_other_ticks = 0;
  pc::set_vector(0x1C, pc::handler_address(other_tick));
  pc::wait_ms(550);
  // 550 ms hold ten ticks, which proves the hook was live before stop_clock removed it, although
  // no clock was running.
  ASSERT_GT(g_other_ticks, 5);
  EXPECT_EQ(stop_clock(), 0);
  EXPECT_EQ(pc::get_vector(0x1C), pc::kBiosTickEntry);
  const int seen = g_other_ticks;
  pc::wait_ms(550);
  EXPECT_EQ(g_other_ticks, seen);
  EXPECT_EQ(pc::row_text(1, 1, 8), std::string(8, ' '));
}

TEST_F(BiosRoutinesTest, ClockIsWrittenOnPageZero) {
  dos_set_time(9, 5, 7, 0);
  bios_set_active_page(1);
  start_clock(2, 3, 0x4F);
  pc::wait_ms(55);
  std::string page0, page1;
  for (int i = 0; i < 8; ++i) {
    // Two bytes a cell, character then attribute: row 2, column 3 starts at (2 * 80 + 3) * 2 =
    // 326. Page 1 begins 0x1000 bytes further on and must stay blank although it is the active
    // page.
    const uint16_t at = uint16_t((2 * 80 + 3 + i) * 2);
    page0 += char(pc::peek(pc::kColourVideoSeg, at));
    EXPECT_EQ(pc::peek(pc::kColourVideoSeg, uint16_t(at + 1)), 0x4F);
    page1 += char(pc::peek(pc::kColourVideoSeg, uint16_t(0x1000 + at)));
  }
  EXPECT_EQ(page0, "09:05:07");
  EXPECT_EQ(page1, std::string(8, ' '));
  stop_clock();

  // On a monochrome adapter page 0 lies at B000h.
  bios_set_video_mode(7);
  start_clock(0, 0, 0x70);
  pc::wait_ms(55);
  std::string mono;
  for (int i = 0; i < 8; ++i) {
    mono += char(pc::peek(pc::kMonoVideoSeg, uint16_t(i * 2)));
    EXPECT_EQ(pc::peek(pc::kMonoVideoSeg, uint16_t(i * 2 + 1)), 0x70);
  }
  EXPECT_EQ(mono, "09:05:07");
  stop_clock();
}

TEST_F(BiosRoutinesTest, StartingAgainMovesTheClock) {
  dos_set_time(9, 5, 7, 0);
  start_clock(0, 0, 7);
  pc::wait_ms(55);
  // No stop_clock in between: the second start takes over, and the old place keeps 09:05:07
  // because nothing updates or erases it any more.
  start_clock(0x105, 0x10A, 0x11F);  // low bytes: row 5, column 10, attribute 1Fh
  dos_set_time(10, 11, 12, 0);
  pc::wait_ms(55);
  EXPECT_EQ(pc::row_text(1, 1, 8), "09:05:07");
  EXPECT_EQ(pc::row_text(6, 11, 8), "10:11:12");
  EXPECT_EQ(pc::cell_attr(6, 11), 0x1F);
  stop_clock();
}

}  // namespace
