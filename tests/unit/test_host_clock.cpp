// The DOS clock on the real time base: setting it moves the machine's
// offset and never the host's clock. The calls that set a host clock are
// caught here for the whole test program: each one is counted and refused.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <sys/timex.h>
#include <time.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <vector>

#include "extension/system_routines.h"
#include "platform/pc/boot.h"
#include "platform/pc/dos.h"
#include "platform/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/xbase/xbase.h"

namespace {
int g_host_clock_sets = 0;

int refuse() {
  ++g_host_clock_sets;
  errno = EPERM;
  return -1;
}
}  // namespace

extern "C" {
int settimeofday(const struct timeval*, const struct timezone*) noexcept { return refuse(); }
int clock_settime(clockid_t, const struct timespec*) noexcept { return refuse(); }
int adjtime(const struct timeval*, struct timeval*) noexcept { return refuse(); }
int adjtimex(struct timex*) noexcept { return refuse(); }
int ntp_adjtime(struct timex*) noexcept { return refuse(); }
int clock_adjtime(clockid_t, struct timex*) noexcept { return refuse(); }
}

namespace {

class HostClock : public ::testing::Test {
 protected:
  void SetUp() override {
    g_host_clock_sets = 0;
    pc::boot(std::make_unique<pc::Headless>(), pc::make_real_time_base(), pc::BootOptions{false});
  }
  void TearDown() override {
    EXPECT_EQ(g_host_clock_sets, 0);
    pc::shutdown_machine();
  }
};

TEST_F(HostClock, SettingTheDosDateAndTimeMovesOnlyTheOffset) {
  const time_t host_before = std::time(nullptr);
  ASSERT_EQ(pc::dos_clock_offset_us(), 0);
  struct Setting {
    int year, month, day, hour, minute, second;
  } settings[] = {{1980, 1, 1, 0, 0, 0}, {2099, 12, 31, 23, 59, 58}, {1996, 2, 29, 12, 30, 0}};
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.year);
    ASSERT_EQ(dos_set_date(s.year, s.month, s.day), 0);
    ASSERT_EQ(dos_set_time(s.hour, s.minute, s.second, 0), 0);
    int y, mo, d, wd, h, mi, se, hs;
    dos_get_date(&y, &mo, &d, &wd);
    dos_get_time(&h, &mi, &se, &hs);
    EXPECT_EQ(std::vector<int>({y, mo, d}), std::vector<int>({s.year, s.month, s.day}));
    // Real time runs on between the calls: a second at most.
    const int ran = (h * 60 + mi) * 60 + se - ((s.hour * 60 + s.minute) * 60 + s.second);
    EXPECT_GE(ran, 0);
    EXPECT_LE(ran, 1);
    EXPECT_NE(pc::dos_clock_offset_us(), 0);
  }
  // Refused settings leave the offset where it was.
  const int64_t offset = pc::dos_clock_offset_us();
  EXPECT_EQ(dos_set_date(1979, 12, 31), -1);
  EXPECT_EQ(dos_set_date(2100, 1, 1), -1);
  EXPECT_EQ(dos_set_time(24, 0, 0, 0), -1);
  EXPECT_EQ(pc::dos_clock_offset_us(), offset);

  // The extension's SETTIME goes the same way.
  pc::xbase_clear_symbols();
  pc::xbase_register("SETTIME", SETTIME);
  pc::xbase_call("SETTIME", {pc::xnumber(7), pc::xnumber(0), pc::xnumber(0)});
  pc::xbase_clear_symbols();
  int h = -1;
  dos_get_time(&h, nullptr, nullptr, nullptr);
  EXPECT_EQ(h, 7);

  // The host's clock is where it was: the DOS clock is decades away from
  // it, the host's a few seconds at most.
  const time_t host_after = std::time(nullptr);
  EXPECT_GE(host_after, host_before);
  EXPECT_LT(host_after - host_before, 600);
}

}  // namespace
