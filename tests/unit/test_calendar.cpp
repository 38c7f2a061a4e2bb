// The month calendar.
#include <chrono>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "platform/pc/bios.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "toolkit/screen_toolkit.h"

namespace {

// The header line at row 6, column 20: the box spans columns 17 to 55 and
// rows 3 to 14.
constexpr int kRow = 6;
constexpr int kCol = 20;
constexpr int kFill = 0x13;
constexpr int kInterior = 0x30;  // draw_box takes the background of fill
constexpr int kFrame = 0x1F;
constexpr int kShadow = 0x08;

constexpr int kNumber = 0x70;  // the calendar's number attribute
constexpr int kToday = 0xCD;

struct ymd {
  int year, month, day;
  bool operator==(const ymd&) const = default;
};

ymd dos_today() {
  int y, m, d, w;
  dos_get_date(&y, &m, &d, &w);
  return {y, m, d};
}

std::ostream& operator<<(std::ostream& os, const ymd& d) { return os << d.day << "." << d.month << "." << d.year; }

std::string week_line(int line) { return pc::row_text(kRow + 2 + line, kCol, 34); }

// The six week lines of a month as they should read, worked out with the
// standard library's calendar rather than DOS.
std::vector<std::string> expected_weeks(int year, int month) {
  using namespace std::chrono;
  const year_month ym{std::chrono::year{year}, std::chrono::month{unsigned(month)}};
  const int first = int(weekday{sys_days{ym / 1}}.c_encoding());
  const int days = int(unsigned(year_month_day_last{ym / std::chrono::last}.day()));
  std::vector<std::string> lines(6, std::string(34, ' '));
  for (int d = 1; d <= days; ++d) {
    const int cell = first + d - 1;
    const std::string n = std::to_string(d);
    lines[size_t(cell / 7)].replace(size_t(5 * (cell % 7) + (d <= 9 ? 1 : 0)), n.size(), n);
  }
  return lines;
}

class CalendarTest : public HeadlessTest {
 protected:
  int run() { return show_calendar(kRow, kCol, kFill, kFrame, kShadow); }
  // Enter, then the month and the year, each ended by Enter.
  void enter(const char* month, const char* year) {
    key(pc::kKeyEnter);
    type(month);
    key(pc::kKeyEnter);
    type(year);
    key(pc::kKeyEnter);
  }
};

TEST_F(CalendarTest, ShowsDecember1995WithTodayMarked) {
  bool looked = false;
  step([&] {
    looked = true;
    EXPECT_EQ(pc::row_text(kRow - 2, kCol, 32), "Mjesec :12           Godina:1995");
    EXPECT_EQ(pc::cell_attr(kRow - 2, kCol), 0x7F);
    EXPECT_EQ(pc::cell_attr(kRow - 2, kCol + 8), kNumber);
    EXPECT_EQ(pc::cell_attr(kRow - 2, kCol + 28), kNumber);
    EXPECT_EQ(pc::row_text(kRow, kCol, 33), "Ned  Pon  Uto  Sri  ^et  Pet  Sub");
    EXPECT_EQ(pc::cell_attr(kRow, kCol + 30), 0x7F);
    const char* const weeks[] = {
        "                          1    2  ", " 3    4    5    6    7    8    9  ",
        "10   11   12   13   14   15   16  ", "17   18   19   20   21   22   23  ",
        "24   25   26   27   28   29   30  ", "31                                ",
    };
    for (int i = 0; i < 6; ++i) EXPECT_EQ(week_line(i), weeks[i]) << i;
    const std::vector<std::string> expected = expected_weeks(1995, 12);
    for (int i = 0; i < 6; ++i)
      for (int col = 0; col < 34; ++col) {
        const bool today = i == 3 && (col == 15 || col == 16);
        const int attr = today ? kToday : expected[size_t(i)][size_t(col)] == ' ' ? kInterior : kNumber;
        EXPECT_EQ(pc::cell_attr(kRow + 2 + i, kCol + col), attr) << i << " " << col;
      }
    EXPECT_EQ(pc::cell_attr(kRow + 5, kCol + 15), kToday);
    EXPECT_EQ(pc::cell_attr(kRow + 5, kCol + 16), kToday);
    EXPECT_EQ(pc::cell_attr(kRow + 5, kCol + 10), kNumber);
    EXPECT_EQ(pc::cell_attr(kRow + 5, kCol + 21), kNumber);
    EXPECT_EQ(pc::cell_attr(kRow + 2, kCol + 26), kNumber);
    // Box, frame style 3, and the two separators joining its sides.
    EXPECT_EQ(pc::cell_char(kRow - 3, kCol - 3), 0xD5);
    EXPECT_EQ(pc::cell_char(kRow + 8, kCol + 35), 0xBE);
    EXPECT_EQ(pc::cell_attr(kRow - 3, kCol - 3), kFrame);
    for (int r : {kRow - 1, kRow + 1}) {
      EXPECT_EQ(pc::cell_char(r, kCol - 3), 0xC3);
      EXPECT_EQ(pc::cell_char(r, kCol + 4), 0xC4);
      EXPECT_EQ(pc::cell_char(r, kCol + 35), 0xB4);
      EXPECT_EQ(pc::cell_attr(r, kCol), kFrame);
    }
    EXPECT_EQ(pc::cell_attr(kRow + 9, kCol + 10), kShadow);
    // While it waits, DOS holds the month's last day.
    EXPECT_EQ(dos_today(), (ymd{1995, 12, 31}));
    int r, c;
    bios_get_cursor_pos(0, &r, &c);
    EXPECT_GE(r, 25);
  });
  key(pc::kKeyEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(looked);
  EXPECT_EQ(dos_today(), (ymd{1995, 12, 20}));
  EXPECT_EQ(pc::peekw(pc::kBiosDataSeg, pc::kBdaKbdFlags0), 0x0020);
  EXPECT_EQ(current_text_attribute(), kNumber);
  // The box stays on the screen.
  EXPECT_EQ(week_line(3), "17   18   19   20   21   22   23  ");
  // The cell buffer holds the screen as the box opened: frame and blank
  // interior, no separator, title or numbers.
  auto buffered = [](int r, int c, int byte) { return cell_buffer[((r - 1) * 80 + (c - 1)) * 2 + byte]; };
  EXPECT_EQ(buffered(kRow - 3, kCol - 3, 0), 0xD5);
  EXPECT_EQ(buffered(kRow - 1, kCol - 3, 0), 0xB3);
  EXPECT_EQ(buffered(kRow - 2, kCol, 0), ' ');
  EXPECT_EQ(buffered(kRow - 2, kCol, 1), kInterior);
  EXPECT_EQ(buffered(kRow + 5, kCol + 16, 0), ' ');
}

// The screens of one run of the calendar: the month of the opening, the
// entry box, a month of six week lines typed in it, and the screen left
// after the calendar closed. The screen before is a pattern that shows any
// scroll: every row and column its own character and attribute.
std::vector<std::vector<uint8_t>> calendar_screens(int row, int col, int shadow) {
  pc::Headless& m = pc::boot_headless();
  uint8_t* v = pc::video_page0();
  for (int i = 0; i < 2000; ++i) {
    v[2 * i] = uint8_t('A' + i / 80 % 26);
    v[2 * i + 1] = uint8_t(0x01 + i % 80 % 15);
  }
  std::vector<std::vector<uint8_t>> screens;
  auto snap = [&] { screens.emplace_back(pc::video_page0(), pc::video_page0() + 4000); };
  m.queue_step(snap);
  m.queue_key(pc::kKeyEnter);
  m.queue_step(snap);
  for (const char* k = "3\r1996\r"; *k; ++k) m.queue_key(pc::key_char(uint8_t(*k)));
  m.queue_step(snap);
  m.queue_key(pc::kKeyEsc);
  EXPECT_EQ(show_calendar(row, col, kFill, kFrame, shadow), 0);
  snap();
  return screens;
}

TEST_F(CalendarTest, EveryAllowedCornerDrawsAsAnyOtherPositionAndNothingScrolls) {
  // The lowest and rightmost places, without a shadow and with one; at
  // (17, 45) without a shadow the box ends in the screen's last cell.
  const struct {
    int row, col, shadow;
  } corners[] = {{17, 45, 0}, {17, 4, 0}, {4, 45, 0}, {4, 4, 0}, {16, 43, kShadow}, {16, 4, kShadow}, {4, 43, kShadow}};
  // The reference: the box well inside the screen.
  constexpr int kRefRow = 10, kRefCol = 30;
  for (const auto& corner : corners) {
    SCOPED_TRACE(std::to_string(corner.row) + "," + std::to_string(corner.col) + " shadow " +
                 std::to_string(corner.shadow));
    const std::vector<std::vector<uint8_t>> reference = calendar_screens(kRefRow, kRefCol, corner.shadow);
    const std::vector<std::vector<uint8_t>> screens = calendar_screens(corner.row, corner.col, corner.shadow);
    ASSERT_EQ(reference.size(), 4u);
    ASSERT_EQ(screens.size(), reference.size());
    const int left = corner.col - 3, top = corner.row - 3, right = corner.col + 35, bottom = corner.row + 8;
    for (size_t n = 0; n < screens.size(); ++n) {
      SCOPED_TRACE(n);
      int wrong = 0;
      for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
          // Inside the box what the reference shows at the same place in
          // its box; under the shadow the pattern's characters in the
          // shadow's attribute; elsewhere the pattern untouched.
          const bool in_box = r >= top && r <= bottom && c >= left && c <= right;
          const bool shaded = corner.shadow != 0 && r >= top + 1 && r <= bottom + 1 && c >= left + 2 && c <= right + 2;
          const size_t at = size_t(((r - 1) * 80 + (c - 1)) * 2);
          const size_t ref_at = size_t(((r - corner.row + kRefRow - 1) * 80 + (c - corner.col + kRefCol - 1)) * 2);
          uint8_t want_char = uint8_t('A' + (r - 1) % 26);
          uint8_t want_attr = uint8_t(0x01 + (c - 1) % 15);
          if (in_box) {
            want_char = reference[n][ref_at];
            want_attr = reference[n][ref_at + 1];
          } else if (shaded) {
            want_attr = uint8_t(corner.shadow);
          }
          if (screens[n][at] != want_char || screens[n][at + 1] != want_attr) {
            if (++wrong <= 5) ADD_FAILURE() << "cell " << r << "," << c;
          }
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST_F(CalendarTest, TheDaysStandOnTheirRowsInTheLowestRightCorner) {
  const std::vector<std::vector<uint8_t>> screens = calendar_screens(17, 45, 0);
  ASSERT_EQ(screens.size(), 4u);
  auto text = [&](const std::vector<uint8_t>& s, int r, int c, int len) {
    std::string t;
    for (int i = 0; i < len; ++i) t += char(s[size_t(((r - 1) * 80 + (c - 1 + i)) * 2)]);
    return t;
  };
  // December 1995 and March 1996 both end on the sixth week line, row 24;
  // the bottom frame line stays on row 25.
  EXPECT_EQ(text(screens[0], 15, 45, 32), "Mjesec :12           Godina:1995");
  EXPECT_EQ(text(screens[0], 24, 45, 34), "31                                ");
  EXPECT_EQ(text(screens[2], 24, 45, 34), "31                                ");
  for (const auto& s : screens) {
    EXPECT_EQ(text(s, 14, 42, 1), "\xD5");
    EXPECT_EQ(text(s, 14, 80, 1), "\xB8");
    EXPECT_EQ(text(s, 25, 42, 39), "\xD4" + std::string(37, '\xCD') + "\xBE");
    EXPECT_EQ(text(s, 1, 1, 80), std::string(80, 'A'));
  }
}

TEST_F(CalendarTest, TheBoxOpensInThreeStagesOf50Ms) {
  step([&] { EXPECT_EQ(machine->waited_us(pc::WaitKind::Delay), 150000); });
  key(pc::kKeyEsc);
  run();
}

TEST_F(CalendarTest, MonthsTypedInTheEntryShowTheirDaysAsDosCountsThem) {
  const struct {
    const char* month;
    const char* year;
    int last_day;
    int lines;        // week lines filled
    int first_cell;   // column offset of day 1
  } cases[] = {
      {"2", "1996", 29, 5, 21},   // Thursday
      {"2", "1995", 28, 5, 16},   // Wednesday
      {"2", "2000", 29, 5, 11},   // Tuesday
      {"2", "1998", 28, 4, 1},    // Sunday: four lines
      {"1", "2000", 31, 6, 31},   // Saturday: six lines
      {"4", "1996", 30, 5, 6},    // Monday
      {"1", "1980", 31, 5, 11},   // Tuesday
      {"12", "2099", 31, 5, 11},  // Tuesday
      {"12", "1996", 31, 5, 1},   // Sunday
      {"3", "1996", 31, 6, 26},   // Friday: six lines
      {"11", "1995", 30, 5, 16},  // Wednesday, the month before today's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.month) + "." + c.year);
    machine = &pc::boot_headless();
    const int month = std::stoi(c.month);
    const int year = std::stoi(c.year);
    bool looked = false;
    enter(c.month, c.year);
    step([&] {
      looked = true;
      EXPECT_EQ(dos_today(), (ymd{year, month, c.last_day}));
      EXPECT_EQ(pc::row_text(kRow - 2, kCol + 8, 2), (std::to_string(month) + " ").substr(0, 2));
      EXPECT_EQ(pc::row_text(kRow - 2, kCol + 28, 4), c.year);
      EXPECT_EQ(pc::cell_char(kRow + 2, kCol + c.first_cell), '1');
      // The last day ends the last line filled; the lines below are empty.
      const std::string last = week_line(c.lines - 1);
      EXPECT_NE(last.find(std::to_string(c.last_day)), std::string::npos);
      EXPECT_EQ(last.find(std::to_string(c.last_day + 1)), std::string::npos);
      for (int i = c.lines; i < 6; ++i) EXPECT_EQ(week_line(i), std::string(34, ' ')) << i;
      // Every Sunday begins a line; Saturday ends one.
      for (int i = 1; i < c.lines; ++i) EXPECT_NE(pc::cell_char(kRow + 2 + i, kCol + 1), ' ') << i;
      for (int i = 0; i < 6; ++i)
        for (int col = 0; col < 34; ++col) EXPECT_NE(pc::cell_attr(kRow + 2 + i, kCol + col), kToday);
      // Every number in its place and in the number attribute; the entry
      // box is gone and the cells between show the box's fill.
      const std::vector<std::string> weeks = expected_weeks(year, month);
      for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(week_line(i), weeks[size_t(i)]) << i;
        for (int col = 0; col < 34; ++col)
          EXPECT_EQ(pc::cell_attr(kRow + 2 + i, kCol + col), weeks[size_t(i)][size_t(col)] == ' ' ? kInterior : kNumber)
              << i << " " << col;
      }
    });
    key(pc::kKeyEsc);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(looked);
    EXPECT_EQ(dos_today(), (ymd{1995, 12, 20}));
  }
}

TEST_F(CalendarTest, AMonthOfOneDigitMayStandInEitherCellOrHaveALeadingZero) {
  const struct {
    std::vector<uint16_t> month_keys;
  } cases[] = {
      {{pc::key_char('5')}},
      {{pc::kKeyRight, pc::key_char('5')}},
      {{pc::key_char('0'), pc::key_char('5')}},
  };
  for (const auto& c : cases) {
    machine = &pc::boot_headless();
    key(pc::kKeyEnter);
    for (uint16_t k : c.month_keys) key(k);
    key(pc::kKeyEnter);
    type("1996");
    key(pc::kKeyEnter);
    ymd seen{};
    step([&] { seen = dos_today(); });
    key(pc::kKeyEsc);
    run();
    EXPECT_EQ(seen, (ymd{1996, 5, 31}));
  }
}

TEST_F(CalendarTest, ARefusedMonthOrYearSendsTheUserBackToTheMonthField) {
  const struct {
    const char* month;
    const char* year;
    const char* month_shown;
    const char* year_shown;
  } cases[] = {
      {"13", "1996", "13", "1996"}, {"0", "1996", "0 ", "1996"}, {"", "1996", "  ", "1996"},
      {"5", "1979", "5 ", "1979"},  {"5", "2100", "5 ", "2100"}, {"5", "96", "5 ", "96  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.month) + "." + c.year);
    machine = &pc::boot_headless();
    enter(c.month, c.year);
    bool looked = false;
    step([&] {
      looked = true;
      // Editing starts again in the month field; the entry box stays.
      EXPECT_EQ(cursor_row(), kRow + 3);
      EXPECT_EQ(cursor_column(), kCol + 18);
      EXPECT_EQ(pc::row_text(kRow + 3, kCol + 9, 9), "Mjesec  :");
      EXPECT_EQ(pc::row_text(kRow + 3, kCol + 18, 2), c.month_shown);
      EXPECT_EQ(pc::row_text(kRow + 4, kCol + 9, 9), "Godina  :");
      EXPECT_EQ(pc::row_text(kRow + 4, kCol + 18, 4), c.year_shown);
      EXPECT_EQ(pc::cell_attr(kRow + 3, kCol + 9), 0x70);
      EXPECT_EQ(pc::cell_char(kRow + 2, kCol + 7), 0xD5);
      EXPECT_EQ(pc::cell_char(kRow + 5, kCol + 25), 0xBE);
      EXPECT_EQ(dos_today(), (ymd{1995, 12, 31}));
    });
    key(pc::kKeyEsc);  // month field: the start month again
    ymd shown{};
    step([&] { shown = dos_today(); });
    key(pc::kKeyEsc);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(looked);
    EXPECT_EQ(shown, (ymd{1995, 12, 31}));
    EXPECT_EQ(dos_today(), (ymd{1995, 12, 20}));
  }
}

TEST_F(CalendarTest, EscInEitherFieldShowsTheStartMonthAndKeepsTheTexts) {
  // First a month shown, so that the start month is not what stands there.
  enter("3", "1996");
  // Esc in the month field.
  key(pc::kKeyEnter);
  type("7");
  key(pc::kKeyEsc);
  std::vector<std::string> titles;
  std::vector<ymd> dates;
  auto look = [&] {
    step([&] {
      titles.push_back(pc::row_text(kRow - 2, kCol, 32));
      dates.push_back(dos_today());
    });
  };
  look();
  // Esc in the year field.
  key(pc::kKeyEnter);
  step([&] {
    EXPECT_EQ(pc::row_text(kRow + 3, kCol + 18, 2), "73");
    EXPECT_EQ(cursor_column(), kCol + 18);
  });
  key(pc::kKeyEnter);
  step([&] { EXPECT_EQ(pc::row_text(kRow + 4, kCol + 18, 4), "1996"); });
  key(pc::kKeyEsc);
  look();
  key(pc::kKeyEsc);
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0], "Mjesec :12           Godina:1995");
  EXPECT_EQ(titles[1], "Mjesec :12           Godina:1995");
  EXPECT_EQ(dates[0], (ymd{1995, 12, 31}));
  EXPECT_EQ(dates[1], (ymd{1995, 12, 31}));
  EXPECT_EQ(dos_today(), (ymd{1995, 12, 20}));
}

TEST_F(CalendarTest, TheEntryBoxEditsItsFieldsInTheFieldAttribute) {
  key(pc::kKeyEnter);
  step([&] {
    EXPECT_EQ(cursor_row(), kRow + 3);
    EXPECT_EQ(cursor_column(), kCol + 18);
    EXPECT_EQ(bios_cursor_type(), pc::kCursorNormal);
    EXPECT_EQ(current_text_attribute(), 0x78);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(pc::cell_attr(kRow + 3, kCol + 18 + i), 0x78) << i;
    EXPECT_EQ(pc::cell_attr(kRow + 4, kCol + 9), 0x70);
    EXPECT_EQ(pc::row_text(kRow + 3, kCol + 18, 2), "  ");
    EXPECT_EQ(pc::row_text(kRow + 4, kCol + 18, 4), "    ");
    // The box's interior around the labels and its frame.
    EXPECT_EQ(pc::cell_attr(kRow + 3, kCol + 8), kInterior);
    EXPECT_EQ(pc::cell_attr(kRow + 2, kCol + 7), kFrame);
    EXPECT_EQ(pc::cell_attr(kRow + 6, kCol + 12), kShadow);
  });
  type("4");
  key(pc::kKeyEnter);
  step([&] {
    EXPECT_EQ(cursor_row(), kRow + 4);
    EXPECT_EQ(cursor_column(), kCol + 18);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pc::cell_attr(kRow + 4, kCol + 18 + i), 0x78) << i;
    EXPECT_EQ(pc::row_text(kRow + 3, kCol + 18, 2), "4 ");
  });
  key(pc::kKeyEsc);
  key(pc::kKeyEsc);
  EXPECT_EQ(run(), 0);
}

TEST_F(CalendarTest, EveryCallStartsWithBlankTextsAndTheCurrentMonth) {
  enter("3", "1996");
  key(pc::kKeyEsc);
  EXPECT_EQ(run(), 0);
  std::string title, month_field, year_field;
  step([&] { title = pc::row_text(kRow - 2, kCol, 32); });
  key(pc::kKeyEnter);
  step([&] {
    month_field = pc::row_text(kRow + 3, kCol + 18, 2);
    year_field = pc::row_text(kRow + 4, kCol + 18, 4);
  });
  key(pc::kKeyEsc);
  key(pc::kKeyEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(title, "Mjesec :12           Godina:1995");
  EXPECT_EQ(month_field, "  ");
  EXPECT_EQ(year_field, "    ");
}

TEST_F(CalendarTest, TodayIsMarkedOnlyInTodaysMonthAndYear) {
  enter("12", "1996");
  int attr_other_year = -1;
  step([&] { attr_other_year = pc::cell_attr(kRow + 4, kCol + 25); });  // Friday 20.12.1996
  enter("12", "1995");
  int attr_today = -1;
  step([&] { attr_today = pc::cell_attr(kRow + 5, kCol + 15); });
  key(pc::kKeyEsc);
  run();
  EXPECT_EQ(attr_other_year, kNumber);
  EXPECT_EQ(attr_today, kToday);
}

TEST_F(CalendarTest, EveryKeyButEnterClosesAndPutsTheDateBack) {
  const uint16_t keys[] = {pc::kKeyEsc, pc::key_char(' '), pc::key_char('x'), pc::kKeyF1, pc::kKeyDown};
  for (uint16_t k : keys) {
    SCOPED_TRACE(k);
    machine = &pc::boot_headless();
    enter("7", "2001");
    ymd shown{};
    step([&] { shown = dos_today(); });
    key(k);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(shown, (ymd{2001, 7, 31}));
    EXPECT_EQ(dos_today(), (ymd{1995, 12, 20}));
    EXPECT_EQ(key_waiting(), 0);
    // The clock is where it was: the date back, the time of day untouched.
    EXPECT_EQ(pc::dos_clock_offset_us(), 0);
  }
}

TEST_F(CalendarTest, AMidnightPassedWhileOpenLeavesTheNextDay) {
  pc::shutdown_machine();
  pc::HeadlessOptions options;
  options.host_wall_us += (13LL * 3600 + 59 * 60) * 1000000;  // 23:59 on 20.12.1995
  machine = &pc::boot_headless(options);
  ASSERT_EQ(dos_today(), (ymd{1995, 12, 20}));
  ymd before{}, after{};
  step([&] {
    before = dos_today();
    machine->advance_us(2LL * 60 * 1000000);
    after = dos_today();
  });
  key(pc::kKeyEsc);
  run();
  EXPECT_EQ(before, (ymd{1995, 12, 31}));
  EXPECT_EQ(after, (ymd{1996, 1, 1}));
  EXPECT_EQ(dos_today(), (ymd{1995, 12, 21}));
  EXPECT_EQ(pc::dos_clock_offset_us(), 0);
}

TEST_F(CalendarTest, AMidnightPassedDuringTheEntryCountsToo) {
  pc::shutdown_machine();
  pc::HeadlessOptions options;
  options.host_wall_us += (13LL * 3600 + 59 * 60) * 1000000;
  machine = &pc::boot_headless(options);
  key(pc::kKeyEnter);
  step([&] { machine->advance_us(2LL * 60 * 1000000); });  // in the month field
  type("12");
  key(pc::kKeyEnter);
  type("1995");
  key(pc::kKeyEnter);
  int marked = -1;
  step([&] { marked = pc::cell_attr(kRow + 5, kCol + 20); });  // 21.12 is a Thursday
  key(pc::kKeyEsc);
  run();
  EXPECT_EQ(marked, kToday);
  EXPECT_EQ(dos_today(), (ymd{1995, 12, 21}));
  EXPECT_EQ(pc::dos_clock_offset_us(), 0);
}

}  // namespace
