// The BIOS event wait (INT 15h function 83h) and the platform's blocking
// wait for it or for a key.
#include "headless_fixture.h"
#include "platform/pc/bios.h"
#include "platform/pc/machine.h"

namespace {

class EventWaitTest : public HeadlessTest {
 protected:
  // A wait left pending by a failed check must not mark a flag that is gone.
  void TearDown() override {
    bios_event_wait_cancel();
    HeadlessTest::TearDown();
  }
};

int g_ticks = 0;
void count_tick() { ++g_ticks; }

TEST_F(EventWaitTest, FlagGetsBitSevenWhenTheIntervalRunsOut) {
  volatile uint8_t flag = 0x05;
  volatile uint8_t other = 0;
  ASSERT_EQ(bios_event_wait(250000, &flag), 0);
  EXPECT_EQ(bios_event_wait(1000, &other), 1);  // one wait at a time
  EXPECT_EQ(flag, 0x05);
  bios_wait_event_or_key();
  EXPECT_EQ(machine->now_us(), 250000);
  EXPECT_EQ(flag, 0x85);  // only bit 7 is set
  EXPECT_EQ(other, 0);
  // Run out, the wait is no longer pending.
  EXPECT_EQ(bios_event_wait(1000, &other), 0);
  bios_event_wait_cancel();
  EXPECT_EQ(bios_event_wait(1000, nullptr), 1);
}

TEST_F(EventWaitTest, CancelledWaitNoLongerMarksItsFlag) {
  volatile uint8_t flag = 0;
  ASSERT_EQ(bios_event_wait(100000, &flag), 0);
  bios_event_wait_cancel();
  machine->advance_us(500000);
  // Nothing pending: only a key would end the wait.
  EXPECT_THROW(bios_wait_event_or_key(), pc::NoMoreInput);
  EXPECT_EQ(flag, 0);
}

TEST_F(EventWaitTest, KeyEndsTheWaitAndStaysInTheBuffer) {
  volatile uint8_t flag = 0;
  ASSERT_EQ(bios_event_wait(10000000, &flag), 0);
  machine->queue_step([] {});
  machine->queue_step([this] {
    machine->advance_us(40000);
    pc::deliver_key(pc::key_char('a'));
  });
  bios_wait_event_or_key();
  EXPECT_EQ(machine->now_us(), 40000);
  EXPECT_EQ(flag, 0);
  uint16_t word = 0;
  ASSERT_EQ(bios_key_ready(&word), 1);
  EXPECT_EQ(word & 0xFF, 'a');
  bios_event_wait_cancel();
}

TEST_F(EventWaitTest, TicksOfAHookedHandlerArriveDuringTheWait) {
  g_ticks = 0;
  pc::set_vector(0x1C, pc::handler_address(count_tick));
  volatile uint8_t flag = 0;
  ASSERT_EQ(bios_event_wait(1000000, &flag), 0);
  bios_wait_event_or_key();
  EXPECT_EQ(flag, 0x80);
  EXPECT_EQ(g_ticks, 1000000 / pc::kTickMicros);  // every tick, none lumped together
  pc::set_vector(0x1C, pc::kBiosTickEntry);
}

}  // namespace
