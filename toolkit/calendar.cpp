// The month calendar. DOS finds the weekdays and the month's length: the
// calendar sets the DOS date to each day in turn and reads the weekday
// back; the first day that DOS refuses ends the month.
#include <cstdint>

#include "platform/pc/dos.h"
#include "toolkit/boxes_in_place.h"
#include "toolkit/screen_toolkit.h"

namespace {

constexpr int kNumberColour = 0x70;  // month, year and day numbers
constexpr int kLabelColour = 0x70;
constexpr int kFieldColour = 1;  // the edit field preset

struct date {
  int day;
  int month;
  int year;
};

// Days since 1 January 1970.
int64_t day_number(const date& d) {
  const int y = d.year - (d.month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (d.month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + d.day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return int64_t(era) * 146097 + doe - 719468;
}

date date_of(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int doe = int(days - era * 146097);
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  const int m = mp < 10 ? mp + 3 : mp - 9;
  const int y = int(yoe + era * 400) + (m <= 2 ? 1 : 0);
  return {d, m, y};
}

date dos_date() {
  int year, month, day, weekday;
  dos_get_date(&year, &month, &day, &weekday);
  return {day, month, year};
}

// The dates of one call. Midnight may pass while the calendar waits; the
// days that passed are counted on every change of the DOS date, so that
// the way out sets the real date and not the one of the opening.
struct calendar_state {
  date opened;          // today, as read at the opening
  date expected;        // what the DOS date should be now
  int64_t days_passed;  // midnights since the opening
};

void count_midnights(calendar_state* s) {
  const date now = dos_date();
  s->days_passed += day_number(now) - day_number(s->expected);
  s->expected = now;
}

int set_date(calendar_state* s, int day, int month, int year) {
  count_midnights(s);
  if (!try_set_date(day, month, year)) return 0;
  s->expected = {day, month, year};
  return 1;
}

date today(const calendar_state* s) { return date_of(day_number(s->opened) + s->days_passed); }

void back_to_today(calendar_state* s) {
  count_midnights(s);
  const date t = today(s);
  set_date(s, t.day, t.month, t.year);
}

// Leading blanks, an optional sign, then digits up to the first other
// character; no digits give 0.
int number_in(const char* text) {
  while (*text == ' ') ++text;
  int sign = 1;
  if (*text == '+' || *text == '-') {
    if (*text == '-') sign = -1;
    ++text;
  }
  int n = 0;
  for (; *text >= '0' && *text <= '9' && n < 10000; ++text) n = n * 10 + (*text - '0');
  return sign * n;
}

void show_month(calendar_state* s, int row, int col, const uint8_t* empty, int month, int year) {
  restore_screen(empty);
  set_date(s, 1, month, year);
  set_text_attribute(kNumberColour);
  print_number_at(row - 2, col + 8, month);
  print_number_at(row - 2, col + 28, year);

  const date t = today(s);
  int line = row + 2;
  int day = 1;
  for (;;) {
    const int weekday = weekday_today();
    if (day == t.day && month == t.month && year == t.year) blink_magenta_on_red_colours();
    print_number_at(line, col + 5 * weekday + (day <= 9 ? 1 : 0), day);
    set_text_attribute(kNumberColour);
    if (weekday_today() == 6) ++line;
    ++day;
    set_date(s, day, month, year);
    park_cursor();
    if (!set_date(s, day, month, year)) break;
  }
}

}  // namespace

int show_calendar(int row, int col, int fill, int frame, int shadow) {
  set_keyboard_toggles(0x0020);
  calendar_state s{};
  s.opened = dos_date();
  s.expected = s.opened;
  const date start = dos_date();
  set_date(&s, 1, start.month, start.year);

  // At its lowest right position without a shadow the box ends in the
  // screen's last cell, which must not scroll the screen.
  explode_box_in_place(col - 3, row - 3, col + 35, row + 8, 2, 3, 50, fill, frame, shadow, 3, 0);
  set_text_attribute(frame);
  draw_separator(col - 3, col + 35, row - 1, 0xC3, 0xC4, 0xB4);
  draw_separator(col - 3, col + 35, row + 1, 0xC3, 0xC4, 0xB4);
  white_on_grey_colours();
  print_at(row - 2, col, "Mjesec :             Godina: ");
  print_at(row, col, "Ned  Pon  Uto  Sri  ^et  Pet  Sub");
  set_text_attribute(kNumberColour);
  uint8_t empty[SCREEN_SAVE_SIZE];
  save_screen(empty);

  char month_text[3] = "  ";
  char year_text[5] = "    ";
  int month = start.month;
  int year = start.year;
  for (;;) {
    show_month(&s, row, col, empty, month, year);
    if (get_key() != KEY_ENTER) {
      back_to_today(&s);
      return 0;
    }
    draw_box(col + 7, row + 2, col + 25, row + 5, fill, frame, shadow, 3);
    print_at_colour(row + 3, col + 9, kLabelColour, 0, "Mjesec  :");
    print_at_colour(row + 4, col + 9, kLabelColour, 0, "Godina  :");
    for (;;) {
      bool esc = edit_field(row + 3, col + 18, 2, "", month_text, kFieldColour, 0, 0) == 0;
      const int typed_month = number_in(month_text);
      esc = esc || edit_field(row + 4, col + 18, 4, "", year_text, kFieldColour, 0, 0) == 0;
      if (esc) {
        month = start.month;
        year = start.year;
        set_date(&s, 1, month, year);
        back_to_today(&s);
        break;
      }
      const int typed_year = number_in(year_text);
      if (set_date(&s, 1, typed_month, typed_year) && set_date(&s, 1, typed_month, typed_year)) {
        month = typed_month;
        year = typed_year;
        back_to_today(&s);
        break;
      }
    }
  }
}
