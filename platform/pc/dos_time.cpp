// DOS date and time: the host's local time plus the machine's clock offset.
// Civil-date arithmetic on the proleptic Gregorian calendar; the host's
// local time is already local, so no time zone enters here.
#include <cstdint>

#include "platform/pc/dos.h"
#include "platform/pc/machine.h"

namespace {

constexpr int64_t kUsPerSecond = 1000000;
constexpr int64_t kUsPerDay = 86400 * kUsPerSecond;

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1 January 1970 of a civil date.
int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;                                   // 0..399
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // 0..365
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;           // 0..146096
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = int(doy - (153 * mp + 2) / 5 + 1);
  *m = int(mp < 10 ? mp + 3 : mp - 9);
  *y = int(yoe + era * 400 + (*m <= 2));
}

bool leap_year(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int days_in_month(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

int64_t host_now_us() { return pc::booted() ? pc::time_base().host_wall_us() : 0; }

// The DOS clock: microseconds since 1970 on the machine's local time.
int64_t dos_now_us() { return host_now_us() + pc::dos_clock_offset_us(); }

// The day of the DOS clock (days since 1970), held inside the years DOS
// can hold: a host clock outside them reads as the nearest end.
int64_t dos_day() {
  static const int64_t kFirst = days_from_civil(1980, 1, 1);
  static const int64_t kLast = days_from_civil(2099, 12, 31);
  const int64_t day = floor_div(dos_now_us(), kUsPerDay);
  return day < kFirst ? kFirst : day > kLast ? kLast : day;
}

// Moves the DOS clock to the given moment by its offset alone.
void set_dos_now_us(int64_t moment) { pc::set_dos_clock_offset_us(moment - host_now_us()); }

}  // namespace

void dos_get_date(int* year, int* month, int* day, int* weekday) {
  const int64_t days = dos_day();
  int y, m, d;
  civil_from_days(days, &y, &m, &d);
  if (year) *year = y;
  if (month) *month = m;
  if (day) *day = d;
  // 1 January 1970 was a Thursday.
  if (weekday) *weekday = int(((days + 4) % 7 + 7) % 7);
}

int dos_set_date(int year, int month, int day) {
  if (year < 1980 || year > 2099 || month < 1 || month > 12) return -1;
  if (day < 1 || day > days_in_month(year, month)) return -1;
  const int64_t now = dos_now_us();
  const int64_t time_of_day = now - floor_div(now, kUsPerDay) * kUsPerDay;
  set_dos_now_us(days_from_civil(year, month, day) * kUsPerDay + time_of_day);
  return 0;
}

void dos_get_time(int* hour, int* minute, int* second, int* hundredths) {
  const int64_t now = dos_now_us();
  const int64_t us = now - floor_div(now, kUsPerDay) * kUsPerDay;
  const int64_t s = us / kUsPerSecond;
  if (hour) *hour = int(s / 3600);
  if (minute) *minute = int(s / 60 % 60);
  if (second) *second = int(s % 60);
  if (hundredths) *hundredths = int(us % kUsPerSecond / 10000);
}

int dos_set_time(int hour, int minute, int second, int hundredths) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || hundredths < 0 ||
      hundredths > 99)
    return -1;
  const int64_t day_start = dos_day() * kUsPerDay;
  const int64_t us = ((int64_t(hour) * 60 + minute) * 60 + second) * kUsPerSecond + int64_t(hundredths) * 10000;
  set_dos_now_us(day_start + us);
  return 0;
}
