// The extension library's system routines and its clock, called by name
// through the run time.
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "extension/system_routines.h"
#include "platform/pc/bios.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "platform/pc/restart.h"
#include "platform/xbase/xbase.h"
#include "quiet_front_end.h"
#include "temp_dir_fixture.h"

namespace {

using pc::xnumber;
using pc::XValue;
using pc::xtext;

// Drive C: is the test's folder, drive A: a folder inside it.
class SystemRoutinesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(mkdir(path("adrive").c_str(), 0777), 0);
    setenv("KALVIR_DRIVES", ("A=" + path("adrive") + ";C=" + dir).c_str(), 1);
    // The base fixture has already booted a machine, so it is shut down and a new one is booted
    // with the two drives set above.
    pc::shutdown_machine();
    machine = &pc::boot_headless();
    // The symbol table is emptied first, so that a name called by a test can only lead to a
    // routine registered below.
    pc::xbase_clear_symbols();
    const struct {
      const char* name;
      xbase_routine entry;
    } routines[] = {{"SETTIME", SETTIME},     {"SETATTR", SETATTR},   {"SETDRIVE", SETDRIVE},
                    {"ISDRIVE", ISDRIVE},     {"CURDRIVE", CURDRIVE}, {"ALT_KEY", ALT_KEY},
                    {"KEYREADY", KEYREADY},   {"MAKEDIR", MAKEDIR},   {"REMOVEDIR", REMOVEDIR},
                    {"PRTSCR", PRTSCR},       {"CHANGEDIR", CHANGEDIR}, {"GETDIR", GETDIR},
                    {"REBOOT", REBOOT},       {"BIOSDATE", BIOSDATE}, {"SHOWCLOCK", SHOWCLOCK}};
    for (const auto& r : routines) pc::xbase_register(r.name, r.entry);
  }
  void TearDown() override {
    pc::xbase_clear_symbols();
    // The printer setting would otherwise send the output of a later PRTSCR test away from
    // PRN.TXT, where it is expected.
    unsetenv(kPrinterEnv);
    TempDirTest::TearDown();
  }

  // The parameters are taken by value, so what a routine writes into them is lost on return. Tests
  // that check a buffer afterwards call xbase_call with a vector of their own.
  static XValue call(const char* name, std::vector<XValue> params = {}) {
    return pc::xbase_call(name, std::span<XValue>(params));
  }
  // This asks the host's file system and not the DOS layer, so a folder counts only if it really
  // exists on disk.
  static bool host_dir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
};

// The handler stands for another program's timer routine. Its count shows whether ticks reach it
// while the clock is on and after it is off.
int g_other_ticks = 0;
void other_tick() { ++g_other_ticks; }

// --------------------------------------------------------------- SETATTR

TEST_F(SystemRoutinesTest, SetattrPaintsRowsTopToBottomColumnsLeftToRightMinusOne) {
  struct Case {
    std::vector<XValue> params;
    int top, left, bottom, right;  // the cells painted: rows top..bottom, columns left..right-1
    uint8_t attribute;
  };
  // The parameters are top, left, bottom, right and attribute; the numbers after them are the area
  // once cut to the screen. 23, 78, 30, 90 leaves rows 23 to 24 and columns 78 to 79. Only the low
  // byte of the attribute is used: 1F3h paints F3h, and -1 paints FFh. A bottom of -1 stands for
  // nothing painted.
  const Case cases[] = {
      {{xnumber(2), xnumber(10), xnumber(2), xnumber(11), xnumber(0x4E)}, 2, 10, 2, 11, 0x4E},
      {{xnumber(0), xnumber(0), xnumber(24), xnumber(80), xnumber(0x17)}, 0, 0, 24, 80, 0x17},
      {{xnumber(3), xnumber(5), xnumber(6), xnumber(9), xnumber(0x1F3)}, 3, 5, 6, 9, 0xF3},
      {{xnumber(3), xnumber(5), xnumber(4), xnumber(5), xnumber(0x70)}, 0, 0, -1, 0, 0},   // right = left
      {{xnumber(5), xnumber(0), xnumber(4), xnumber(10), xnumber(0x70)}, 0, 0, -1, 0, 0},  // bottom above top
      {{xnumber(23), xnumber(78), xnumber(30), xnumber(90), xnumber(0x2A)}, 23, 78, 24, 80, 0x2A},
      {{xnumber(-2), xnumber(-3), xnumber(1), xnumber(2), xnumber(0x2A)}, 0, 0, 1, 2, 0x2A},
      // Parameters of another type read as 0: top 0, left 0, attribute 0.
      {{xtext("1"), pc::xlogical(true), xnumber(1), xnumber(3), xtext("x")}, 0, 0, 1, 3, 0x00},
      // A missing attribute reads as 0; numbers passed by reference count.
      {{xnumber(7), xnumber(40), xnumber(7), xnumber(44)}, 7, 40, 7, 44, 0x00},
      {{pc::xref(xnumber(1)), pc::xref(xnumber(2)), pc::xref(xnumber(3)), pc::xref(xnumber(4)),
        pc::xref(xnumber(0x5C))},
       1, 2, 3, 4, 0x5C},
      {{xnumber(10), xnumber(0), xnumber(10), xnumber(80), xnumber(-1)}, 10, 0, 10, 80, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << "," << c.left << "," << c.bottom << "," << c.right);
    uint8_t* cells = pc::video_page0();
    // The 2000 cells of 80 by 25 are filled again for each case, since the previous one left its
    // paint. The characters follow a running pattern, so a routine that touches characters as well
    // as attributes is caught.
    for (int i = 0; i < 2000; ++i) {
      cells[i * 2] = uint8_t(i);
      cells[i * 2 + 1] = 0x07;
    }
    call("SETATTR", c.params);
    // Wrong cells are counted and checked once, so a failure gives one message for the case and
    // not one for each cell.
    int wrong = 0;
    for (int r = 0; r < 25; ++r) {
      for (int col = 0; col < 80; ++col) {
        // The right column is not part of the area: left 10 and right 11 paint column 10 alone,
        // and equal values paint nothing.
        const bool inside = r >= c.top && r <= c.bottom && col >= c.left && col < c.right;
        const int i = r * 80 + col;
        if (cells[i * 2 + 1] != (inside ? c.attribute : 0x07) || cells[i * 2] != uint8_t(i)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(SystemRoutinesTest, SetattrFollowsTheEquipmentWord) {
  // The bits 30h of the equipment word name the display. With both set, SETATTR must write to the
  // monochrome segment; with 10h alone, to the colour one.
  const uint16_t equipment = pc::peekw(pc::kBiosDataSeg, pc::kBdaEquipment);
  pc::pokew(pc::kBiosDataSeg, pc::kBdaEquipment, uint16_t(equipment | 0x30));  // monochrome adapter
  call("SETATTR", {xnumber(24), xnumber(79), xnumber(24), xnumber(80), xnumber(0x70)});
  // Offset 3999 is the attribute of the last cell: (24 * 80 + 79) * 2 + 1. The other segment is
  // checked too, to show that only one was written.
  EXPECT_EQ(pc::peek(pc::kMonoVideoSeg, 3999), 0x70);
  EXPECT_EQ(pc::peek(pc::kColourVideoSeg, 3999), 0x07);
  pc::pokew(pc::kBiosDataSeg, pc::kBdaEquipment, uint16_t((equipment & ~0x30) | 0x10));  // 40-column colour
  call("SETATTR", {xnumber(24), xnumber(79), xnumber(24), xnumber(80), xnumber(0x1E)});
  EXPECT_EQ(pc::peek(pc::kColourVideoSeg, 3999), 0x1E);
  EXPECT_EQ(pc::peek(pc::kMonoVideoSeg, 3999), 0x70);
}

// ------------------------------------------------------ ALT_KEY, KEYREADY

TEST_F(SystemRoutinesTest, AltKeyGivesTheFirstHeldKeyInItsOrder) {
  // The order is Ctrl 1, Alt 2, left Shift 3, right Shift 4, and the first one held wins: Alt with
  // right Shift gives 2. The lock keys and Insert are passed over, so alone they give 0.
  const struct {
    uint8_t flags;
    int result;
  } cases[] = {
      {pc::kFlagCtrl | pc::kFlagAlt, 1},
      {pc::kFlagLeftShift | pc::kFlagRightShift, 3},
      {pc::kFlagCapsLock, 0},
      {pc::kFlagAlt | pc::kFlagRightShift, 2},
      {pc::kFlagRightShift, 4},
      {pc::kFlagCtrl | pc::kFlagLeftShift | pc::kFlagNumLock, 1},
      {pc::kFlagScrollLock | pc::kFlagNumLock | pc::kFlagInsert, 0},
  };
  for (const auto& c : cases) {
    // The flags are written straight into the BIOS data area, so no key press is needed and each
    // case replaces the state of the one before.
    pc::poke(pc::kBiosDataSeg, pc::kBdaKbdFlags0, c.flags);
    EXPECT_EQ(call("ALT_KEY"), xnumber(c.result)) << "flags " << int(c.flags);
  }
}

TEST_F(SystemRoutinesTest, KeyreadyLeavesTheKeyWaiting) {
  EXPECT_EQ(call("KEYREADY"), pc::xlogical(false));
  pc::deliver_key(pc::key_char('q'));
  EXPECT_EQ(call("KEYREADY"), pc::xlogical(true));
  // The second call would answer false if the first had taken the key out of the buffer; the count
  // of 1 confirms that it is still there.
  EXPECT_EQ(call("KEYREADY"), pc::xlogical(true));
  EXPECT_EQ(pc::kbd_count(), 1);
}

// ---------------------------------------------------------------- SETTIME

TEST_F(SystemRoutinesTest, SettimeSetsTheDosTime) {
  struct Case {
    std::vector<XValue> params;
    int h, m, s, hs;
  };
  // Missing parameters and those of another type read as 0, so 13 alone means 13:00:00. 263 is
  // 107h, whose low byte gives hour 7. An hour of 25 is refused and the time set below stays,
  // hundredths included; an accepted time has its hundredths set to 0.
  const Case cases[] = {
      {{}, 0, 0, 0, 0},
      {{xnumber(13), xnumber(14), xnumber(15)}, 13, 14, 15, 0},
      {{xnumber(25), xnumber(0), xnumber(0)}, 10, 20, 30, 40},  // refused: unchanged
      {{xnumber(256 + 7), xnumber(8), xnumber(9)}, 7, 8, 9, 0},  // low 8 bits
      {{xtext("12"), xnumber(30)}, 0, 30, 0, 0},
      {{xnumber(13)}, 13, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Date and time are set anew for each case, so that a refused time can be told from an
    // accepted one and a change of the date would show.
    ASSERT_EQ(dos_set_date(1996, 2, 29), 0);
    ASSERT_EQ(dos_set_time(10, 20, 30, 40), 0);
    EXPECT_EQ(call("SETTIME", c.params), pc::xnil());
    int h, m, s, hs;
    dos_get_time(&h, &m, &s, &hs);
    EXPECT_EQ((std::vector<int>{h, m, s, hs}), (std::vector<int>{c.h, c.m, c.s, c.hs}));
    int year, month, day, weekday;
    dos_get_date(&year, &month, &day, &weekday);
    EXPECT_EQ((std::vector<int>{year, month, day}), (std::vector<int>{1996, 2, 29}));
  }
}

// On the real time base: the machine's clock moves, the host's does not.
TEST_F(SystemRoutinesTest, SettimeLeavesTheHostClockAlone) {
  quiet::boot_real();
  const std::time_t host_before = std::time(nullptr);
  std::tm local{};
  localtime_r(&host_before, &local);
  // Twelve hours away from the host's hour, for example 15 becomes 3, so the hour read back cannot
  // be right by chance.
  const int hour = (local.tm_hour + 12) % 24;
  call("SETTIME", {xnumber(hour), xnumber(34), xnumber(56)});
  int h, m, s, hs;
  dos_get_time(&h, &m, &s, &hs);
  EXPECT_EQ(h, hour);
  // Seconds are not compared because the real clock runs on. Starting at 56 seconds leaves about
  // four before the minute changes.
  EXPECT_EQ(m, 34);
  const std::time_t host_after = std::time(nullptr);
  EXPECT_GE(host_after, host_before);
  // Had the host clock been set, it would be off by more than 11 hours one way or the other, and
  // one of these two checks would fail.
  EXPECT_LT(host_after - host_before, 3600);
  // The new time is held as an offset from the host's clock, so after the call it can no longer be
  // 0.
  EXPECT_NE(pc::dos_clock_offset_us(), 0);
}

// ----------------------------------------------------------------- drives

TEST_F(SystemRoutinesTest, SetdriveAndCurdriveCountFromA) {
  ASSERT_EQ(call("CURDRIVE"), xnumber(2));
  // A missing parameter reads as 0, which here is drive A and not the default drive as in ISDRIVE.
  call("SETDRIVE");
  EXPECT_EQ(call("CURDRIVE"), xnumber(0));
  call("SETDRIVE", {xnumber(2)});
  EXPECT_EQ(call("CURDRIVE"), xnumber(2));
  call("SETDRIVE", {xnumber(3)});  // D: does not exist
  EXPECT_EQ(call("CURDRIVE"), xnumber(2));
  call("SETDRIVE", {xnumber(256)});  // low byte 0: A
  EXPECT_EQ(call("CURDRIVE"), xnumber(0));
}

TEST_F(SystemRoutinesTest, IsdriveCountsFromOneWithZeroTheDefault) {
  struct Case {
    std::vector<XValue> params;
    bool exists;
  };
  // Here 1 is A, 2 is B and 3 is C, one more than in SETDRIVE. Only the low byte counts: 103h asks
  // for C, which exists, and 102h for B, which does not.
  const Case cases[] = {{{xnumber(0)}, true},     {{xnumber(1)}, true},  {{xnumber(2)}, false},
                        {{xnumber(3)}, true},     {{xnumber(4)}, false}, {{}, true},
                        {{xnumber(0x103)}, true}, {{xnumber(0x102)}, false}};
  for (const Case& c : cases) EXPECT_EQ(call("ISDRIVE", c.params), pc::xlogical(c.exists));
}

// ------------------------------------------------------------ directories

TEST_F(SystemRoutinesTest, DirectoriesAreMadeEnteredShownAndRemoved) {
  std::vector<XValue> buffer{xtext(std::string(64, ' '))};
  EXPECT_EQ(pc::xbase_call("GETDIR", buffer), xtext(""));  // the root
  // The path is written with a zero byte after it and the rest of the buffer is left alone. For
  // the root that is the zero byte only, followed by 63 of the 64 blanks.
  EXPECT_EQ(buffer[0].text, std::string(1, '\0') + std::string(63, ' '));

  call("MAKEDIR", {xtext("sub")});
  EXPECT_TRUE(host_dir(path("SUB")));
  call("MAKEDIR", {xtext("SUB\\INNER")});
  call("CHANGEDIR", {xtext("sub\\inner")});
  buffer = {xtext(std::string(64, ' '))};
  EXPECT_EQ(pc::xbase_call("GETDIR", buffer), xtext("SUB\\INNER"));
  // Nine characters of path, the zero byte and 54 untouched blanks make up the 64 again; the
  // length of the text does not change.
  EXPECT_EQ(buffer[0].text, std::string("SUB\\INNER") + '\0' + std::string(54, ' '));

  // A short buffer takes what it can hold; without one the path is returned.
  buffer = {xtext("abc")};
  EXPECT_EQ(pc::xbase_call("GETDIR", buffer), xtext("SUB"));
  // Three characters hold only the start of the path and leave no room for the zero byte. The
  // result is what the buffer holds, not the full path.
  EXPECT_EQ(buffer[0].text, "SUB");
  EXPECT_EQ(call("GETDIR"), xtext("SUB\\INNER"));
  EXPECT_EQ(call("GETDIR", {xnumber(5)}), xtext("SUB\\INNER"));

  // The current directory cannot be removed, so the test leaves SUB\INNER first. The relative
  // paths below also count from the root.
  call("CHANGEDIR", {xtext("\\")});
  EXPECT_EQ(call("GETDIR", {xtext(std::string(64, ' '))}), xtext(""));
  call("REMOVEDIR", {xtext("SUB\\INNER")});
  EXPECT_FALSE(host_dir(path("SUB/INNER")));
  EXPECT_TRUE(host_dir(path("SUB")));
  // Without a path nothing happens.
  call("MAKEDIR");
  call("REMOVEDIR");
  // A number is not a path and is treated like a missing one, so the current directory stays at
  // the root.
  call("CHANGEDIR", {xnumber(1)});
  EXPECT_TRUE(host_dir(path("SUB")));
  EXPECT_EQ(call("GETDIR"), xtext(""));
}

// What DOS refuses is not reported: no result, and nothing changed.
TEST_F(SystemRoutinesTest, RefusedCallsGiveNoResult) {
  // KEEP is made and then entered, so it serves both as a name that already exists and as the
  // current directory that must not be removed.
  call("MAKEDIR", {xtext("KEEP")});
  call("CHANGEDIR", {xtext("KEEP")});
  const struct {
    const char* name;
    std::vector<XValue> params;
  } cases[] = {
      {"MAKEDIR", {xtext("\\KEEP")}},        {"MAKEDIR", {xtext("NO\\SUCH\\DIR")}},
      {"REMOVEDIR", {xtext("\\NOSUCH")}},    {"REMOVEDIR", {xtext("\\KEEP")}},  // current directory
      {"CHANGEDIR", {xtext("\\NOSUCH")}},    {"CHANGEDIR", {xtext("Q:\\")}},
      {"SETDRIVE", {xnumber(25)}},           {"SETTIME", {xnumber(24), xnumber(60), xnumber(60)}},
      {"SETATTR", {xnumber(5), xnumber(9), xnumber(4), xnumber(3), xnumber(1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty result is the same as after a call that worked, so only the state checks below can
    // show that nothing was changed.
    EXPECT_EQ(call(c.name, c.params), pc::xnil());
    EXPECT_EQ(call("GETDIR"), xtext("KEEP"));
    EXPECT_EQ(call("CURDRIVE"), xnumber(2));
  }
  EXPECT_TRUE(host_dir(path("KEEP")));
}

TEST_F(SystemRoutinesTest, GetdirReadsTheDefaultDrive) {
  // Each drive has a current directory of its own. Entering a folder on A neither makes A the
  // default drive nor moves C away from its root.
  call("CHANGEDIR", {xtext("A:\\")});
  call("MAKEDIR", {xtext("A:\\WORK")});
  // Without a backslash after the colon the path counts from A's own current directory, which the
  // first call set to the root.
  call("CHANGEDIR", {xtext("A:WORK")});
  EXPECT_EQ(call("GETDIR"), xtext(""));  // C: stays at its root
  call("SETDRIVE", {xnumber(0)});
  EXPECT_EQ(call("GETDIR"), xtext("WORK"));
  // A buffer passed by reference.
  std::vector<XValue> buffer{pc::xref(xtext(std::string(64, '.')))};
  EXPECT_EQ(pc::xbase_call("GETDIR", buffer), xtext("WORK"));
  // Four characters, the zero byte and 59 dots make 64: the buffer is filled through the reference
  // just as when it is passed directly.
  EXPECT_EQ(buffer[0].text, std::string("WORK") + '\0' + std::string(59, '.'));
}

// --------------------------------------------------------------- BIOSDATE

TEST_F(SystemRoutinesTest, BiosdateCopiesTheRomDateOverTheBuffer) {
  const char rom[] = "03/07/94";
  // Only the eight characters of the date are written to the ROM area; the zero byte that ends the
  // array stays out.
  for (int i = 0; i < 8; ++i) pc::poke(pc::kRomSeg, uint16_t(pc::kRomDateOff + i), uint8_t(rom[i]));
  struct Case {
    std::string buffer;
    std::string result;
    std::string buffer_after;
  };
  // At most eight characters are overwritten and the buffer keeps its length. The result is the
  // buffer up to its first zero byte, so 123456789 gives 03/07/949: the 9 was already there, and
  // the zz behind the zero byte is kept but not returned.
  const Case cases[] = {
      {std::string(10, ' '), "03/07/94  ", "03/07/94  "},
      {"xxxxxxxx", "03/07/94", "03/07/94"},
      {"abc", "03/", "03/"},
      {std::string("123456789") + '\0' + "zz", "03/07/949", std::string("03/07/949") + '\0' + "zz"},
  };
  for (const Case& c : cases) {
    std::vector<XValue> params{xtext(c.buffer)};
    EXPECT_EQ(pc::xbase_call("BIOSDATE", params), xtext(c.result));
    EXPECT_EQ(params[0].text, c.buffer_after);
  }
  // Without a buffer the date itself is returned.
  EXPECT_EQ(call("BIOSDATE"), xtext("03/07/94"));
  std::vector<XValue> by_ref{pc::xref(xtext(std::string(8, ' ')))};
  EXPECT_EQ(pc::xbase_call("BIOSDATE", by_ref), xtext("03/07/94"));
  EXPECT_EQ(by_ref[0].text, "03/07/94");
}

// ----------------------------------------------------------------- REBOOT

TEST_F(SystemRoutinesTest, RebootMarksAWarmRestartOnlyWhenAsked) {
  struct Case {
    std::vector<XValue> params;
    uint16_t flag;
  };
  // Only a number other than 0 asks for a warm restart and sets 1234h. The text "1" is not a
  // number, so it counts like a missing parameter.
  const Case cases[] = {{{xnumber(1)}, 0x1234}, {{xnumber(-1)}, 0x1234}, {{xnumber(0)}, 0xABCD},
                        {{}, 0xABCD},           {{xtext("1")}, 0xABCD}};
  for (const Case& c : cases) {
    // The flag starts with a value that REBOOT does not write, so a flag left alone can be told
    // from one that was set.
    pc::pokew(pc::kBiosDataSeg, pc::kBdaWarmFlag, 0xABCD);
    // The -1 stays if REBOOT returns without throwing, and the check of the code then fails.
    int code = -1;
    try {
      call("REBOOT", c.params);
    } catch (const pc::ProgramExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, pc::kRestartExitCode);
    EXPECT_EQ(pc::peekw(pc::kBiosDataSeg, pc::kBdaWarmFlag), c.flag);
    // The exception passes through the run time's call, so the depth has to be counted down on
    // that way out too.
    EXPECT_EQ(pc::xbase_call_depth(), 0);
  }
}

// Outside the headless front end the program ends with the restart code and
// nothing else: the terminal given back, no exit routines, no buffered
// output. The host goes on.
TEST_F(SystemRoutinesTest, RebootEndsOnlyTheProgram) {
  for (const int warm : {0, 1}) {
    // The block runs in a process of its own, so its end does not end the tests. The pattern is
    // anchored at both ends: any further output on the error stream would make it fail.
    EXPECT_EXIT(
        {
          quiet::boot_real();
          pc::xbase_register("REBOOT", REBOOT);
          quiet::arm_normal_ending_probes();
          call("REBOOT", {xnumber(warm)});
        },
        ::testing::ExitedWithCode(pc::kRestartExitCode), "^front end given back\n$");
  }
}

// ----------------------------------------------------------------- PRTSCR

TEST_F(SystemRoutinesTest, PrtscrAppendsTheScreenTextToThePrinterFile) {
  bios_write_string(0, 0, 0, 0x1F, "Hello", 5);
  // In the printed text these four bytes become Š, č and two box lines, written as UTF-8 as the
  // expected page below shows.
  const char yu[] = {'[', '~', char(0xC4), char(0xB3)};
  bios_write_string(0, 24, 76, 0x1F, yu, 4);
  call("PRTSCR");
  std::string page;
  page += "Hello\n";
  // Blanks at the end of a row are cut, so the 23 rows between the first and the last are bare
  // newlines. Blanks before text stay, as the 76 in the last row show.
  for (int r = 1; r < 24; ++r) page += "\n";
  page += std::string(76, ' ') + "Š" + "č" + "─" + "│" + "\n";
  EXPECT_EQ(read_file("PRN.TXT"), page);
  call("PRTSCR");
  // A second print is added behind the first; the file is not started over.
  EXPECT_EQ(read_file("PRN.TXT"), page + page);
}

TEST_F(SystemRoutinesTest, PrtscrPrintsTheScreenOnDisplay) {
  bios_write_string(0, 0, 0, 7, "page zero", 9);
  bios_write_string(1, 0, 0, 7, "page one", 8);
  // Page 0 holds text as well, so the printout shows that the page on display is read and not
  // simply the first one.
  bios_set_active_page(1);
  call("PRTSCR");
  EXPECT_EQ(read_file("PRN.TXT"), "page one\n" + std::string(24, '\n'));

  // Mode 7 has its text in another segment, so PRTSCR has to follow the mode too. The expected
  // file still begins with the colour page because printing appends.
  bios_set_video_mode(7);
  bios_write_string(0, 1, 2, 7, "mono", 4);
  call("PRTSCR");
  EXPECT_EQ(read_file("PRN.TXT"), "page one\n" + std::string(24, '\n') + "\n  mono\n" + std::string(23, '\n'));
}

TEST_F(SystemRoutinesTest, PrtscrWritesWhereTheSettingSaysInsideItsDrive) {
  call("MAKEDIR", {xtext("OUT")});
  // The setting is a DOS path, so it goes through the drive map: C:\OUT is the folder OUT inside
  // the test's folder.
  setenv(kPrinterEnv, "C:\\OUT\\LIST.TXT", 1);
  bios_write_string(0, 0, 0, 7, "x", 1);
  call("PRTSCR");
  EXPECT_EQ(read_file("OUT/LIST.TXT").substr(0, 2), "x\n");
  setenv(kPrinterEnv, "C:\\..\\..\\P.TXT", 1);  // .. stops at the drive's folder
  call("PRTSCR");
  EXPECT_EQ(read_file("P.TXT").substr(0, 2), "x\n");
  setenv(kPrinterEnv, "Q:\\P.TXT", 1);  // no such drive: nothing printed
  call("PRTSCR");
  // The default file was never made, so a setting that cannot be used does not fall back on it.
  EXPECT_EQ(read_file("PRN.TXT"), "");
}

// -------------------------------------------------------------- SHOWCLOCK

TEST_F(SystemRoutinesTest, ShowclockShowsTheTimeWithoutMovingTheCursor) {
  ASSERT_EQ(dos_set_time(9, 5, 7, 0), 0);
  bios_set_cursor_pos(0, 12, 34);
  call("SHOWCLOCK", {xnumber(0), xnumber(72), xnumber(112)});
  // The clock is drawn from the timer tick, not by the call itself. Ticks come about every 55 ms,
  // so the wait lets one happen.
  pc::wait_ms(55);
  // SHOWCLOCK counts from 0 and row_text from 1: row 0, column 72 is read back as row 1, column
  // 73.
  EXPECT_EQ(pc::row_text(1, 73, 8), "09:05:07");
  for (int col = 73; col <= 80; ++col) EXPECT_EQ(pc::cell_attr(1, col), 112);
  EXPECT_EQ(std::string(clock_text, 8), "09:05:07");
  int row = -1, col = -1;
  bios_get_cursor_pos(0, &row, &col);
  EXPECT_EQ(row, 12);
  EXPECT_EQ(col, 34);
  // A mode of 1 switches the clock off, so that its handler does not stay in the timer vector
  // after the test.
  call("SHOWCLOCK", {xnumber(0), xnumber(0), xnumber(0), xnumber(1)});
}

TEST_F(SystemRoutinesTest, ShowclockHighByteOfTheAttributeIsThePage) {
  ASSERT_EQ(dos_set_time(9, 5, 7, 0), 0);
  call("SHOWCLOCK", {xnumber(2), xnumber(5), xnumber(256 + 0x4F)});
  pc::wait_ms(55);
  // Page 1 starts at 1000h in the colour segment. Row 2, column 5 lies (2 * 80 + 5) * 2 = 330
  // bytes further on, with character and attribute side by side.
  const uint16_t at = 0x1000 + (2 * 80 + 5) * 2;
  std::string shown;
  for (int i = 0; i < 8; ++i) {
    shown += char(pc::peek(pc::kColourVideoSeg, uint16_t(at + i * 2)));
    EXPECT_EQ(pc::peek(pc::kColourVideoSeg, uint16_t(at + i * 2 + 1)), 0x4F);
  }
  EXPECT_EQ(shown, "09:05:07");
  EXPECT_EQ(pc::row_text(3, 6, 8), std::string(8, ' '));  // page 0 untouched
  call("SHOWCLOCK", {xnumber(0), xnumber(0), xnumber(0), xnumber(1)});
}

TEST_F(SystemRoutinesTest, ShowclockOffGivesTheVectorBackAndKeepsTheText) {
  g_other_ticks = 0;
  const uint32_t other = pc::handler_address(other_tick);
  // Another handler is put in the vector first, so the test can tell whether the clock saves and
  // returns what it found or just the BIOS entry.
  pc::set_vector(0x1C, other);
  ASSERT_EQ(dos_set_time(9, 5, 7, 0), 0);
  call("SHOWCLOCK", {xnumber(0), xnumber(0), xnumber(7)});
  EXPECT_EQ(clock_saved_vector, other);
  EXPECT_EQ(pc::get_vector(0x1C), pc::handler_address(CLOCKTICK));
  // On while on: the clock moves, the vector saved first stays.
  call("SHOWCLOCK", {xnumber(1), xnumber(0), xnumber(7), xnumber(0)});
  EXPECT_EQ(clock_saved_vector, other);
  pc::wait_ms(2100);
  // While the clock is on it does not pass the tick on to the handler it replaced.
  EXPECT_EQ(g_other_ticks, 0);
  EXPECT_EQ(pc::row_text(2, 1, 8), "09:05:09");

  // When switching off, the other parameters have no effect: the time stays where it was last
  // drawn, in the second row.
  call("SHOWCLOCK", {xnumber(5), xnumber(5), xnumber(5), xnumber(1)});
  EXPECT_EQ(pc::get_vector(0x1C), other);
  pc::wait_ms(2000);
  // Two seconds hold about 36 ticks at 18.2 a second, so more than 30 shows that the other handler
  // is running again.
  EXPECT_GT(g_other_ticks, 30);
  EXPECT_EQ(pc::row_text(2, 1, 8), "09:05:09");
  // Off while off: no saved vector to put back, the vector stays.
  call("SHOWCLOCK", {xnumber(0), xnumber(0), xnumber(0), xnumber(1)});
  EXPECT_EQ(pc::get_vector(0x1C), other);
}

TEST_F(SystemRoutinesTest, ShowclockKeepsWordsAndDrawsWithTheirLowBytes) {
  ASSERT_EQ(dos_set_time(9, 5, 7, 0), 0);
  // Row 102h and column 20Ah: row 2, column 10. A mode of 257 or of another
  // type is not 1: the clock goes on.
  call("SHOWCLOCK", {xnumber(0x102), xnumber(0x20A), xnumber(0x1E), xtext("1")});
  EXPECT_EQ(pc::get_vector(0x1C), pc::handler_address(CLOCKTICK));
  // The variables keep the full words as they were passed; only the drawing cuts them to their low
  // bytes.
  EXPECT_EQ(clock_row, 0x102);
  EXPECT_EQ(clock_column, 0x20A);
  pc::wait_ms(55);
  EXPECT_EQ(pc::row_text(3, 11, 8), "09:05:07");
  EXPECT_EQ(pc::cell_attr(3, 11), 0x1E);
  // Unlike row and column, the mode is compared as a whole: 257 has a low byte of 1 and still does
  // not switch the clock off. A plain 1 passed by reference does.
  call("SHOWCLOCK", {xnumber(0), xnumber(0), xnumber(7), xnumber(257)});
  EXPECT_EQ(pc::get_vector(0x1C), pc::handler_address(CLOCKTICK));
  call("SHOWCLOCK", {xnumber(0), xnumber(0), xnumber(7), pc::xref(xnumber(1))});
  EXPECT_EQ(pc::get_vector(0x1C), pc::kBiosTickEntry);
}

TEST_F(SystemRoutinesTest, ShowclockWithoutParametersIsOnAtTheTopLeftInAttributeZero) {
  ASSERT_EQ(dos_set_time(23, 59, 58, 0), 0);
  // Each missing parameter reads as 0, and a mode of 0 is not 1, so a bare call switches the clock
  // on.
  call("SHOWCLOCK");
  pc::wait_ms(55);
  EXPECT_EQ(pc::row_text(1, 1, 8), "23:59:58");
  for (int col = 1; col <= 8; ++col) EXPECT_EQ(pc::cell_attr(1, col), 0);
  EXPECT_EQ(clock_row, 0);
  EXPECT_EQ(clock_column, 0);
  EXPECT_EQ(clock_attribute, 0);
  // The texts read as 0 and do no harm; the mode alone decides, and the vector goes back to the
  // BIOS entry it held before.
  call("SHOWCLOCK", {xtext("a"), xtext("b"), xtext("c"), xnumber(1)});
  EXPECT_EQ(pc::get_vector(0x1C), pc::kBiosTickEntry);
}

}  // namespace
