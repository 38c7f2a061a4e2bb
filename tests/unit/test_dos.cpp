// DOS services: clock, names, find first/next, files, paths, drives.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/dos.h"
#include "platform/headless/headless.h"
#include "platform/pc/machine.h"
#include "toolkit/screen_toolkit.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder per test: c/ is drive C: (the working directory at boot),
// d/ is drive D: (mapped by KALVIR_DRIVES), outside/ lies beyond both.
class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    if (const char* e = std::getenv("KALVIR_DRIVES")) {
      had_env_ = true;
      saved_env_ = e;
    }
    char tmpl[] = "/tmp/kalvir-dos-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = fs::canonical(tmpl);
    c_ = base_ / "c";
    d_ = base_ / "d";
    fs::create_directories(c_);
    fs::create_directories(d_);
    fs::create_directories(base_ / "outside");
    put(base_ / "outside" / "secret.txt", "secret");
    setenv("KALVIR_DRIVES", ("D=" + d_.string()).c_str(), 1);
    boot_in(c_);
  }

  void TearDown() override {
    pc::shutdown_machine();
    if (chdir(saved_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_cwd_;
    if (had_env_) {
      setenv("KALVIR_DRIVES", saved_env_.c_str(), 1);
    } else {
      unsetenv("KALVIR_DRIVES");
    }
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  void boot_in(const fs::path& dir) {
    ASSERT_EQ(chdir(dir.c_str()), 0);
    machine = &pc::boot_headless();
  }

  static void put(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }

  static std::string host_cwd() { return fs::current_path().string(); }

  // Reads a whole file through DOS; on failure the (negative) error as text.
  static std::string dos_slurp(const char* name) {
    const int h = dos_open(name, kOpenRead);
    if (h < 0) return "error " + std::to_string(h);
    std::string out;
    char buf[64];
    int n;
    while ((n = dos_read(h, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    dos_close(h);
    return out;
  }

  // Every name a search returns, and the code that ended it.
  static std::vector<std::string> find_all(const char* pattern, uint8_t attributes, int* end_code) {
    std::vector<std::string> names;
    dos_find_block block;
    int rc = dos_find_first(pattern, attributes, &block);
    while (rc == 0) {
      names.push_back(block.name);
      rc = dos_find_next(&block);
    }
    *end_code = rc;
    return names;
  }

  static std::string cwd_of(int drive) {
    char buf[64] = "junk";
    const int rc = dos_getcwd(drive, buf);
    return rc ? "error " + std::to_string(rc) : std::string(buf);
  }

  pc::Headless* machine = nullptr;
  fs::path base_, c_, d_;

 private:
  std::string saved_cwd_;
  std::string saved_env_;
  bool had_env_ = false;
};

// ------------------------------------------------------------- date, time

TEST_F(DosTest, SetDateValidatesAsDosAndKeepsTimeOfDay) {
  struct Case {
    int day, month, year;
    bool taken;
  } cases[] = {
      {31, 2, 1996, false}, {29, 2, 1996, true},  {29, 2, 1997, false}, {29, 2, 2000, true},
      {1, 1, 1980, true},   {31, 12, 1979, false}, {31, 12, 2099, true}, {1, 1, 2100, false},
      {0, 5, 1996, false},  {31, 4, 1996, false},  {1, 0, 1996, false},  {1, 13, 1996, false},
      {31, 12, 1996, true},
  };
  ASSERT_EQ(dos_set_time(13, 45, 30, 12), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.day) + "." + std::to_string(c.month) + "." + std::to_string(c.year));
    ASSERT_EQ(dos_set_date(1995, 12, 20), 0);
    EXPECT_EQ(dos_set_date(c.year, c.month, c.day), c.taken ? 0 : -1);
    int y, m, d, wd;
    dos_get_date(&y, &m, &d, &wd);
    if (c.taken) {
      EXPECT_EQ(std::vector<int>({y, m, d}), std::vector<int>({c.year, c.month, c.day}));
    } else {
      EXPECT_EQ(std::vector<int>({y, m, d}), std::vector<int>({1995, 12, 20}));
    }
    int h, mi, s, hs;
    dos_get_time(&h, &mi, &s, &hs);
    EXPECT_EQ(std::vector<int>({h, mi, s, hs}), std::vector<int>({13, 45, 30, 12}));
  }
}

TEST_F(DosTest, WeekdayIsComputed) {
  int y, m, d, wd;
  dos_get_date(&y, &m, &d, &wd);  // the headless host clock's own day
  EXPECT_EQ(std::vector<int>({d, m, y, wd}), std::vector<int>({20, 12, 1995, 3}));
  struct Case {
    int day, month, year, weekday;
  } cases[] = {{1, 1, 1980, 2}, {29, 2, 2000, 2}, {5, 3, 1996, 2}, {21, 12, 1995, 4}, {31, 12, 2099, 4},
               {24, 12, 2000, 0}, {6, 1, 2001, 6}};
  for (const Case& c : cases) {
    ASSERT_EQ(dos_set_date(c.year, c.month, c.day), 0);
    dos_get_date(nullptr, nullptr, nullptr, &wd);
    EXPECT_EQ(wd, c.weekday) << c.day << "." << c.month << "." << c.year;
  }
}

TEST_F(DosTest, SetTimeMovesOnlyTheOffset) {
  // (The host's own clock on the real time base: test_host_clock.cpp.)
  ASSERT_EQ(pc::dos_clock_offset_us(), 0);
  ASSERT_EQ(dos_set_time(8, 30, 15, 50), 0);
  // 10:00:00.00 on the host became 08:30:15.50.
  EXPECT_EQ(pc::dos_clock_offset_us(), -int64_t(5384500000));
  int h, m, s, hs;
  dos_get_time(&h, &m, &s, &hs);
  EXPECT_EQ(std::vector<int>({h, m, s, hs}), std::vector<int>({8, 30, 15, 50}));

  const int refused[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 100}, {-1, 0, 0, 0}};
  for (const auto& r : refused) {
    EXPECT_EQ(dos_set_time(r[0], r[1], r[2], r[3]), -1) << r[0] << ":" << r[1] << ":" << r[2] << "." << r[3];
    EXPECT_EQ(pc::dos_clock_offset_us(), -int64_t(5384500000));
  }

  // The DOS clock runs with the host clock and turns the date at midnight.
  machine->advance_us(3600LL * 1000000);
  dos_get_time(&h, &m, &s, &hs);
  EXPECT_EQ(std::vector<int>({h, m, s, hs}), std::vector<int>({9, 30, 15, 50}));
  ASSERT_EQ(dos_set_time(23, 59, 59, 99), 0);
  machine->advance_us(10000);
  int y, mo, d, wd;
  dos_get_date(&y, &mo, &d, &wd);
  dos_get_time(&h, &m, &s, &hs);
  EXPECT_EQ(std::vector<int>({d, mo, y, wd, h, m, s, hs}), std::vector<int>({21, 12, 1995, 4, 0, 0, 0, 0}));
}

// Host local time as microseconds since 1970 for a civil date and hour.
int64_t host_us(int year, int month, int day, int hour) {
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t days = int64_t(era) * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  return (days * 86400 + hour * 3600) * 1000000;
}

TEST(DosClock, AHostClockOutsideTheDosYearsHoldsTheDateAtTheNearestEnd) {
  struct Case {
    int64_t host_us;
    std::vector<int> date;   // year, month, day, weekday
    std::vector<int> later;  // the same 20 hours on
  } cases[] = {
      {host_us(1970, 1, 1, 10), {1980, 1, 1, 2}, {1980, 1, 1, 2}},
      {host_us(1901, 6, 15, 10), {1980, 1, 1, 2}, {1980, 1, 1, 2}},
      {host_us(1979, 12, 31, 10), {1980, 1, 1, 2}, {1980, 1, 1, 2}},
      {host_us(1980, 1, 1, 10), {1980, 1, 1, 2}, {1980, 1, 2, 3}},
      {host_us(2099, 12, 30, 10), {2099, 12, 30, 3}, {2099, 12, 31, 4}},
      {host_us(2099, 12, 31, 10), {2099, 12, 31, 4}, {2099, 12, 31, 4}},
      {host_us(2150, 7, 4, 10), {2099, 12, 31, 4}, {2099, 12, 31, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_us);
    pc::HeadlessOptions options;
    options.host_wall_us = c.host_us;
    pc::Headless& machine = pc::boot_headless(options);
    int y, m, d, wd, h, mi, s, hs;
    dos_get_date(&y, &m, &d, &wd);
    EXPECT_EQ(std::vector<int>({y, m, d, wd}), c.date);
    // The time of day runs on with the host's.
    dos_get_time(&h, &mi, &s, &hs);
    EXPECT_EQ(std::vector<int>({h, mi, s, hs}), std::vector<int>({10, 0, 0, 0}));
    machine.advance_us(20LL * 3600 * 1000000);
    dos_get_date(&y, &m, &d, &wd);
    dos_get_time(&h, &mi, &s, &hs);
    EXPECT_EQ(std::vector<int>({y, m, d, wd}), c.later);
    EXPECT_EQ(h, 6);
    // A time set keeps the date shown, and the clock runs on from there.
    ASSERT_EQ(dos_set_time(23, 59, 59, 99), 0);
    dos_get_date(&y, &m, &d, &wd);
    EXPECT_EQ(std::vector<int>({y, m, d, wd}), c.later);
    // A date set is taken as on any clock.
    ASSERT_EQ(dos_set_date(1996, 3, 5), 0);
    dos_get_date(&y, &m, &d, &wd);
    EXPECT_EQ(std::vector<int>({y, m, d, wd}), std::vector<int>({1996, 3, 5, 2}));
    pc::shutdown_machine();
  }
}

// ------------------------------------------------------------------ names

TEST_F(DosTest, HostNamesGetStableDosNamesAndAliases) {
  for (const char* n : {"readme.txt", "README.TXT", "Long File Name.text", "Long File Navy.text", "toolongname",
                        "a.b.c", "noext", "\xC4\x8D" "aj.txt", ".hidden", "trail."})
    put(c_ / n, "x");
  struct Case {
    const char* host;
    const char* dos;
  } cases[] = {
      {"README.TXT", "README.TXT"},           // fits 8.3
      {"readme.txt", "README#1.TXT"},         // the same name in another case
      {"noext", "NOEXT"},
      {"Long File Name.text", "LONGFI#1.TEX"},
      {"Long File Navy.text", "LONGFI#2.TEX"},  // numbered in host name order
      {"toolongname", "TOOLON#1"},
      {"a.b.c", "AB#1.C"},
      {"\xC4\x8D" "aj.txt", "_AJ#1.TXT"},     // a national letter in UTF-8
      {"trail.", "TRAIL#1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(pc::dos_name_of(c_.string(), c.host), c.dos);
    // The DOS name leads back to the same host file, in any case.
    std::string host;
    ASSERT_TRUE(pc::dos_host_path(c.dos, &host));
    EXPECT_EQ(host, (c_ / c.host).string());
  }
  // A name not (yet) in the folder is named as if it were there.
  EXPECT_EQ(pc::dos_name_of(c_.string(), "new.txt"), "NEW.TXT");
  EXPECT_EQ(pc::dos_name_of(c_.string(), "Long File Nab.text"), "LONGFI#1.TEX");
  // Dot files stay out of sight.
  int end;
  EXPECT_EQ(find_all("*.*", 0x16, &end).size(), 9u);
  EXPECT_EQ(dos_open(".hidden", kOpenRead), -pc::kDosFileNotFound);
}

TEST(DosWildcard, MatchesAsDosDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README.TXT", true},  {"*.*", "NOEXT", true},     {"*", "NOEXT", true},
      {"*", "README.TXT", false},   {"*.", "NOEXT", true},      {"*.", "A.B", false},
      {"*.TXT", "A.TXT", true},     {"*.txt", "a.txt", true},   {"*.TX", "A.TXT", false},
      {"R*E.TXT", "ROSE.TXT", true}, {"R*E.TXT", "RAT.TXT", true}, {"?", "A", true},
      {"?", "AB", false},           {"A?", "A", true},          {"A?", "AB", true},
      {"A?", "ABC", false},         {"??.?", "AB.C", true},     {"A.*", "A", true},
      {"A.*", "AB", false},         {"*.*", "..", true},        {"*", ".", true},
      {"READ*.T?T", "README.TXT", true}, {"README.TXT", "readme.txt", true}, {"LONGFILENAME.TXT", "LONGFILE.TXT", true},
      {"", "A", false},             {"A.T*X", "A.TXT", true},
      {"README.TXT.BAK", "README.TXT", false}, {"README.TXT.", "README.TXT", false}, {"*.TXT.*", "README.TXT", false},
      {"*.*.*", "A", false},        {"*.*.*", "A.B", false},    {"A..", "A", false},
      {"README.TXTX", "README.TXT", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pc::dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

// ---------------------------------------------------------- find first/next

TEST_F(DosTest, FindFirstNextByPatternAndAttributes) {
  put(c_ / "b.txt", "bbb");
  put(c_ / "A.TXT", "aaaaa");
  put(c_ / "x.dat", "");
  put(c_ / ".hidden", "h");
  fs::create_directory(c_ / "sub");
  put(c_ / "sub" / "inner.txt", "i");
  put(d_ / "d.txt", "d");
  fs::create_directory_symlink(base_ / "outside", c_ / "out");
  fs::create_symlink(base_ / "outside" / "secret.txt", c_ / "pw");
  fs::create_symlink("A.TXT", c_ / "in");
  using V = std::vector<std::string>;
  struct Case {
    const char* pattern;
    uint8_t attributes;
    V names;
    int end;
  } cases[] = {
      {"*.*", 0, {"A.TXT", "B.TXT", "IN", "X.DAT"}, 18},
      {"*.*", 0x10, {"A.TXT", "B.TXT", "IN", "SUB", "X.DAT"}, 18},
      {"*.*", 0x16, {"A.TXT", "B.TXT", "IN", "SUB", "X.DAT"}, 18},
      {"*", 0x10, {"IN", "SUB"}, 18},
      {"?.*", 0, {"A.TXT", "B.TXT", "X.DAT"}, 18},
      {"b.TxT", 0, {"B.TXT"}, 18},
      {"SUB", 0, {}, 2},
      {"SUB", 0x10, {"SUB"}, 18},
      {"sub\\*.*", 0x10, {".", "..", "INNER.TXT"}, 18},
      {"C:/SUB/*.*", 0, {"INNER.TXT"}, 18},
      {"SUB\\*", 0x10, {".", ".."}, 18},
      {"D:*.*", 0x10, {"D.TXT"}, 18},
      {"*.COM", 0, {}, 2},
      {"NOPE\\*.*", 0, {}, 3},
      {"OUT\\*.*", 0, {}, 3},
      {"Q:*.*", 0, {}, 3},
  };
  for (const Case& c : cases) {
    int end = 0;
    EXPECT_EQ(find_all(c.pattern, c.attributes, &end), c.names) << c.pattern << " " << int(c.attributes);
    EXPECT_EQ(end, c.end) << c.pattern << " " << int(c.attributes);
  }

  dos_find_block block;
  ASSERT_EQ(dos_find_first("*.*", 0x10, &block), 0);
  EXPECT_EQ(std::string(block.name), "A.TXT");
  EXPECT_EQ(block.size, 5u);
  EXPECT_EQ(block.attribute, 0);
  // A copied block goes on from where it was copied.
  dos_find_block copy = block;
  ASSERT_EQ(dos_find_next(&block), 0);
  ASSERT_EQ(dos_find_next(&copy), 0);
  EXPECT_EQ(std::string(copy.name), "B.TXT");
  EXPECT_EQ(copy.size, 3u);
  ASSERT_EQ(dos_find_next(&block), 0);  // IN
  ASSERT_EQ(dos_find_next(&block), 0);
  EXPECT_EQ(std::string(block.name), "SUB");
  EXPECT_EQ(block.attribute, pc::kAttrDirectory);
}

TEST_F(DosTest, FindKeepsTheLastSixteenSearchesAndShowsReadOnlyFiles) {
  put(c_ / "A.TXT", "a");
  put(c_ / "B.TXT", "b");
  put(c_ / "RO.TXT", "r");
  fs::permissions(c_ / "RO.TXT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Mask 0 finds a read-only file too, and says so.
  dos_find_block block;
  ASSERT_EQ(dos_find_first("RO.TXT", 0, &block), 0);
  EXPECT_EQ(block.attribute, pc::kAttrReadOnly);
  EXPECT_EQ(std::string(block.name), "RO.TXT");

  dos_find_block first;
  ASSERT_EQ(dos_find_first("*.TXT", 0, &first), 0);
  dos_find_block kept = first;
  for (int i = 0; i < 15; ++i) ASSERT_EQ(dos_find_first("*.TXT", 0, &block), 0);
  // Fifteen searches later the first goes on; one more and it is gone.
  ASSERT_EQ(dos_find_next(&first), 0);
  EXPECT_EQ(std::string(first.name), "B.TXT");
  ASSERT_EQ(dos_find_first("*.TXT", 0, &block), 0);
  EXPECT_EQ(dos_find_next(&kept), pc::kDosNoMoreFiles);
  // A block that no search filled, or one whose search found nothing.
  dos_find_block blank{};
  EXPECT_EQ(dos_find_next(&blank), pc::kDosNoMoreFiles);
  EXPECT_EQ(dos_find_first("*.COM", 0, &block), pc::kDosFileNotFound);
  EXPECT_EQ(dos_find_next(&block), pc::kDosNoMoreFiles);
}

// A name cut at 8 or 3 characters loses letters; a dot past the extension
// finds nothing, and find first, file_exists and open agree.
TEST_F(DosTest, FindAndOpenAgreeOnNamesCutShort) {
  put(c_ / "README.TXT", "r");
  put(c_ / "LONGFILE.TXT", "l");
  put(c_ / "NOEXT", "n");
  struct Case {
    const char* name;
    bool found;  // by find first, file_exists and, for a name without wildcards, open
  } cases[] = {
      {"README.TXT", true},         {"readme.txt", true},        {"README.TXTX", true},
      {"LONGFILENAME.TXT", true},   {"LONGFILENAME.TXTS", true}, {"NOEXT.", true},
      {"README.TXT.BAK", false},    {"README.TXT.", false},      {"README.TX.T", false},
      {"README..TXT", false},       {"LONGFILENAME.TXT.", false}, {"NOEXT..", false},
      {"*.TXT.*", false},           {"*.*.*", false},            {"README.*.*", false},
      {"*.TXT", true},              {"LONGFILENAME.*", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos_find_block block;
    EXPECT_EQ(dos_find_first(c.name, 0, &block), c.found ? 0 : pc::kDosFileNotFound);
    EXPECT_EQ(file_exists(c.name), c.found ? 1 : 0);
    const int h = dos_open(c.name, kOpenRead);
    if (std::strpbrk(c.name, "*?")) {
      EXPECT_EQ(h, -pc::kDosFileNotFound);
    } else if (c.found) {
      EXPECT_GE(h, pc::kDosFirstHandle);
      dos_close(h);
    } else {
      EXPECT_EQ(h, -pc::kDosFileNotFound);
    }
  }
}

// ------------------------------------------------------------------ files

TEST_F(DosTest, FilesOpenWithoutRegardToCase) {
  put(c_ / "Data.Bin", "0123456789");
  fs::create_directory(c_ / "sub");
  for (const char* name : {"data.bin", "DATA.BIN", "C:\\DATA.BIN", "c:/Data.Bin", "\\data.bin", "SUB\\..\\DATA.BIN",
                           "sub/./../data.bin"}) {
    SCOPED_TRACE(name);
    const int h = dos_open(name, kOpenRead);
    ASSERT_GE(h, pc::kDosFirstHandle);
    EXPECT_EQ(dos_seek(h, 4, 0), 4);
    char buf[3];
    ASSERT_EQ(dos_read(h, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "456");
    EXPECT_EQ(dos_seek(h, -2, 2), 8);
    EXPECT_EQ(dos_read(h, buf, 3), 2);
    EXPECT_EQ(dos_close(h), 0);
  }
  struct Failure {
    const char* name;
    int mode;
    int error;
  } failures[] = {
      {"MISSING.TXT", 0, pc::kDosFileNotFound}, {"NOPE\\X.TXT", 0, pc::kDosPathNotFound},
      {"SUB", 0, pc::kDosAccessDenied},          {"Q:\\DATA.BIN", 0, pc::kDosPathNotFound},
      {"D*.BIN", 0, pc::kDosFileNotFound},       {"DATA.BIN", 3, pc::kDosInvalidAccess},
      {"DATA.BIN\\X", 0, pc::kDosPathNotFound},
  };
  for (const Failure& f : failures) EXPECT_EQ(dos_open(f.name, f.mode), -f.error) << f.name;
}

TEST_F(DosTest, FilesCreateWriteAndHandles) {
  int h = dos_create("new.txt");
  ASSERT_GE(h, pc::kDosFirstHandle);
  EXPECT_EQ(dos_write(h, "hello\0\x80\xFF", 8), 8);
  EXPECT_EQ(dos_seek(h, 5, 0), 5);
  EXPECT_EQ(dos_write(h, nullptr, 0), 0);  // cuts the file here
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_TRUE(fs::exists(c_ / "NEW.TXT"));
  EXPECT_EQ(dos_slurp("NEW.TXT"), "hello");
  // Create empties a file that is there.
  h = dos_create("New.Txt");
  ASSERT_GE(h, 0);
  dos_close(h);
  EXPECT_EQ(fs::file_size(c_ / "NEW.TXT"), 0u);
  EXPECT_EQ(dos_create("BAD*.TXT"), -pc::kDosFileNotFound);

  char buf[4];
  EXPECT_EQ(dos_read(99, buf, 1), -pc::kDosBadHandle);
  EXPECT_EQ(dos_close(h), pc::kDosBadHandle);  // closed already
  EXPECT_EQ(dos_seek(4, 0, 0), -pc::kDosBadHandle);

  // Handles run from 5; twenty at a time.
  std::vector<int> handles;
  for (int i = 0; i < pc::kDosMaxOpenFiles; ++i) handles.push_back(dos_open("NEW.TXT", kOpenRead));
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 5 + pc::kDosMaxOpenFiles - 1);
  EXPECT_EQ(dos_open("NEW.TXT", kOpenRead), -pc::kDosTooManyFiles);
  for (int hh : handles) EXPECT_EQ(dos_close(hh), 0);
}

TEST_F(DosTest, PathsNeverLeaveTheDrive) {
  fs::create_directories(c_ / "ETC");
  put(c_ / "ETC" / "PASSWD", "inside");
  fs::create_directory(c_ / "sub");
  fs::create_directory_symlink(base_ / "outside", c_ / "out");
  fs::create_symlink(base_ / "outside" / "secret.txt", c_ / "pw");
  fs::create_symlink(base_ / "outside" / "new.txt", c_ / "dangle");
  // ".." stops at the drive's root; an absolute path starts there.
  for (const char* name : {"..\\..\\etc\\passwd", "\\..\\etc\\passwd", "/etc/passwd", "C:..\\..\\..\\ETC\\PASSWD",
                           "SUB\\..\\..\\etc/passwd", "C:\\..\\..\\ETC\\PASSWD"}) {
    EXPECT_EQ(dos_slurp(name), "inside") << name;
    std::string host;
    EXPECT_TRUE(pc::dos_host_path(name, &host));
    EXPECT_EQ(host, (c_ / "ETC" / "PASSWD").string()) << name;
  }
  // Links that lead outside are not followed, for reading or writing.
  for (const char* name : {"OUT\\SECRET.TXT", "PW", "OUT\\..\\ETC\\PASSWD", "DANGLE", "OUT\\NEW.TXT"}) {
    SCOPED_TRACE(name);
    EXPECT_LT(dos_open(name, kOpenReadWrite), 0);
    EXPECT_LT(dos_create(name), 0);
    EXPECT_FALSE(pc::dos_host_path(name, nullptr));
  }
  EXPECT_NE(dos_chdir("OUT"), 0);
  EXPECT_NE(dos_mkdir("OUT\\X"), 0);
  int end;
  EXPECT_EQ(find_all("*.*", 0x10, &end), std::vector<std::string>({"ETC", "SUB"}));
  EXPECT_EQ(find_all("PW", 0, &end).size(), 0u);
  EXPECT_EQ(fs::file_size(base_ / "outside" / "secret.txt"), 6u);
  EXPECT_FALSE(fs::exists(base_ / "outside" / "new.txt"));
  EXPECT_FALSE(fs::exists(base_ / "outside" / "X"));

  // Overlong paths are refused, never cut or overrun.
  const std::string longer(200, 'A');
  EXPECT_EQ(dos_open(longer.c_str(), 0), -pc::kDosPathNotFound);
  EXPECT_EQ(dos_create(longer.c_str()), -pc::kDosPathNotFound);
  EXPECT_EQ(dos_mkdir(longer.c_str()), pc::kDosPathNotFound);
  EXPECT_EQ(dos_chdir(longer.c_str()), pc::kDosPathNotFound);
  dos_find_block block;
  EXPECT_EQ(dos_find_first(longer.c_str(), 0, &block), pc::kDosPathNotFound);
}

TEST_F(DosTest, PathsOfUpTo127CharactersAreTaken) {
  put(c_ / "F.TXT", "five");
  put(c_ / "FF.TXT", "six");
  fs::create_directory(c_ / "SUB");
  std::string dots;
  for (int i = 0; i < 61; ++i) dots += ".\\";
  const std::string at_limit = dots + "F.TXT";   // 127 characters
  const std::string over_limit = dots + "FF.TXT";  // 128
  ASSERT_EQ(at_limit.size(), 127u);
  ASSERT_EQ(over_limit.size(), 128u);
  EXPECT_EQ(dos_slurp(at_limit.c_str()), "five");
  EXPECT_EQ(dos_slurp(over_limit.c_str()), "error -3");
  EXPECT_EQ(dos_create(over_limit.c_str()), -pc::kDosPathNotFound);
  EXPECT_EQ(fs::file_size(c_ / "FF.TXT"), 3u);  // not emptied
  const std::string dir_at = dots.substr(0, 120) + "..\\SUB";  // 126
  const std::string dir_over = dots.substr(0, 122) + "\\..\\SUB";  // 129
  EXPECT_EQ(dos_chdir(dir_at.c_str()), 0);
  EXPECT_EQ(cwd_of(0), "SUB");
  EXPECT_EQ(dos_chdir(("\\" + dir_over).c_str()), pc::kDosPathNotFound);
  EXPECT_EQ(cwd_of(0), "SUB");
  int end = 0;
  EXPECT_EQ(find_all(("..\\" + dots.substr(0, 116) + "F*.*").c_str(), 0, &end),
            std::vector<std::string>({"F.TXT", "FF.TXT"}));
  EXPECT_EQ(find_all(("..\\" + dots.substr(0, 122) + "F*.*").c_str(), 0, &end), std::vector<std::string>());
  EXPECT_EQ(end, pc::kDosPathNotFound);
}

TEST_F(DosTest, OddBytesNeverNameAHostFile) {
  put(c_ / "A.TXT", "a");
  // Bytes that DOS does not take in a name, and names that are no names.
  const std::string odd[] = {
      "A\x01.TXT", "A\x1B.TXT", "\x7F.TXT", "\x80.TXT", "\xC4\x8D.TXT", "\xFF", "A B.TXT", "A*B.TXT",
      "A?B.TXT",   "A:B.TXT",   "A<B",     "A>B",     "A|B",          "A\"B", "A+B",     "A,B",
      "A;B",       "A=B",       "A[B",     "A]B",     "...",          ".TXT", "A.B.C",   "C:\x01",
      "SUB\xE0\\X", "A.TXT\\X", "A.TXT\\..\\A.TXT",
  };
  for (const std::string& name : odd) {
    SCOPED_TRACE(::testing::PrintToString(name));
    EXPECT_LT(dos_create(name.c_str()), 0);
    EXPECT_NE(dos_mkdir(name.c_str()), 0);
    EXPECT_LT(dos_open(name.c_str(), kOpenRead), 0);
    EXPECT_NE(dos_chdir(name.c_str()), 0);
  }
  std::vector<std::string> host;
  for (const auto& e : fs::directory_iterator(c_)) host.push_back(e.path().filename().string());
  EXPECT_EQ(host, std::vector<std::string>({"A.TXT"}));
  EXPECT_EQ(fs::file_size(c_ / "A.TXT"), 1u);
  EXPECT_EQ(cwd_of(0), "");
  // A name longer than 8.3 is cut as DOS cuts it, to a name that fits.
  const int h = dos_create("ABCDEFGHIJ.TEXT");
  ASSERT_GE(h, pc::kDosFirstHandle);
  dos_close(h);
  EXPECT_TRUE(fs::exists(c_ / "ABCDEFGH.TEX"));
}

TEST_F(DosTest, LinksAndDotDotStayInsideTheirDrive) {
  put(c_ / "F.TXT", "on c");
  put(d_ / "G.TXT", "on d");
  fs::create_directories(c_ / "SUB" / "DEEP");
  fs::create_directories(base_ / "outside" / "EMPTY");
  // A chain that ends outside, a loop, a relative link that climbs out, a
  // link to /etc, a link from D: into C:'s folder, and links that stay.
  fs::create_symlink("L2", c_ / "L1");
  fs::create_symlink("../outside/secret.txt", c_ / "L2");
  fs::create_symlink("LOOP", c_ / "LOOP");
  fs::create_directory_symlink("../../../outside", c_ / "SUB" / "DEEP" / "UP");
  fs::create_directory_symlink("/etc", c_ / "ETC");
  fs::create_directory_symlink(c_, d_ / "TOC");
  fs::create_symlink(c_ / "F.TXT", d_ / "F.TXT");
  fs::create_directory_symlink(c_, c_ / "ROOT");
  fs::create_symlink("SUB/../F.TXT", c_ / "L3");
  for (const char* name : {"L1", "L2", "LOOP", "SUB\\DEEP\\UP\\SECRET.TXT", "ETC\\PASSWD", "D:TOC\\F.TXT",
                           "D:F.TXT", "D:\\..\\C\\F.TXT", "D:..\\..\\OUTSIDE\\SECRET.TXT",
                           "C:\\..\\OUTSIDE\\SECRET.TXT", "SUB\\DEEP\\UP\\..\\..\\..\\OUTSIDE\\SECRET.TXT"}) {
    SCOPED_TRACE(name);
    EXPECT_LT(dos_open(name, kOpenReadWrite), 0);
    EXPECT_LT(dos_create(name), 0);
    EXPECT_FALSE(pc::dos_host_path(name, nullptr));
  }
  for (const char* name : {"D:TOC", "SUB\\DEEP\\UP", "ETC"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(dos_chdir(name), 0);
    EXPECT_NE(dos_rmdir(name), 0);
    EXPECT_NE(dos_mkdir((std::string(name) + "\\NEW").c_str()), 0);
  }
  EXPECT_NE(dos_rmdir("SUB\\DEEP\\UP\\EMPTY"), 0);
  EXPECT_TRUE(fs::is_directory(base_ / "outside" / "EMPTY"));
  EXPECT_EQ(fs::file_size(base_ / "outside" / "secret.txt"), 6u);
  EXPECT_EQ(fs::file_size(c_ / "F.TXT"), 4u);
  EXPECT_EQ(cwd_of(0), "");
  int end = 0;
  EXPECT_EQ(find_all("D:*.*", 0x10, &end), std::vector<std::string>({"G.TXT"}));
  EXPECT_EQ(find_all("SUB\\DEEP\\*.*", 0x10, &end), std::vector<std::string>({".", ".."}));
  EXPECT_EQ(find_all("ETC\\*.*", 0x10, &end), std::vector<std::string>());
  EXPECT_EQ(end, pc::kDosPathNotFound);
  // Links that stay inside are followed, and .. of a link's path is the
  // parent of the link.
  EXPECT_EQ(dos_slurp("ROOT\\ROOT\\F.TXT"), "on c");
  EXPECT_EQ(dos_slurp("L3"), "on c");
  EXPECT_EQ(dos_slurp("ROOT\\SUB\\..\\..\\F.TXT"), "on c");
  EXPECT_EQ(find_all("ROOT\\SUB\\*.*", 0x10, &end), std::vector<std::string>({".", "..", "DEEP"}));
  EXPECT_EQ(dos_chdir("ROOT\\SUB"), 0);
  EXPECT_EQ(cwd_of(0), "SUB");
  EXPECT_EQ(host_cwd(), (c_ / "SUB").string());
}

// ---------------------------------------------------- drives, directories

TEST_F(DosTest, DirectoriesMakeChangeAndRemove) {
  EXPECT_EQ(cwd_of(0), "");
  EXPECT_EQ(dos_mkdir("SUB"), 0);
  EXPECT_TRUE(fs::is_directory(c_ / "SUB"));
  EXPECT_EQ(dos_mkdir("sub"), pc::kDosAccessDenied);
  EXPECT_EQ(dos_chdir("sub"), 0);
  EXPECT_EQ(cwd_of(0), "SUB");
  EXPECT_EQ(host_cwd(), (c_ / "SUB").string());
  EXPECT_EQ(dos_mkdir("deep"), 0);
  EXPECT_TRUE(fs::is_directory(c_ / "SUB" / "DEEP"));
  struct Step {
    const char* path;
    int result;
    const char* cwd;
  } steps[] = {
      {"DEEP", 0, "SUB\\DEEP"}, {"..", 0, "SUB"},          {"\\SUB\\DEEP", 0, "SUB\\DEEP"},
      {"..\\..\\..\\..", 0, ""}, {"c:sub/deep", 0, "SUB\\DEEP"}, {"\\", 0, ""},
      {"NOPE", 3, ""},          {"C:\\SUB\\NOPE\\..", 3, ""},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(dos_chdir(s.path), s.result) << s.path;
    EXPECT_EQ(cwd_of(0), s.cwd) << s.path;
  }
  put(c_ / "file.txt", "f");
  EXPECT_EQ(dos_chdir("FILE.TXT"), pc::kDosPathNotFound);

  ASSERT_EQ(dos_chdir("SUB\\DEEP"), 0);
  EXPECT_EQ(dos_rmdir("\\SUB\\DEEP"), pc::kDosCurrentDirectory);
  ASSERT_EQ(dos_chdir("\\"), 0);
  EXPECT_EQ(dos_rmdir("SUB"), pc::kDosAccessDenied);  // not empty
  EXPECT_EQ(dos_rmdir("SUB\\DEEP"), 0);
  EXPECT_EQ(dos_rmdir("SUB\\DEEP"), pc::kDosPathNotFound);
  EXPECT_EQ(dos_rmdir("FILE.TXT"), pc::kDosPathNotFound);
  EXPECT_EQ(dos_rmdir("\\"), pc::kDosAccessDenied);
  EXPECT_EQ(dos_rmdir("SUB"), 0);
  EXPECT_FALSE(fs::exists(c_ / "SUB"));

  // A folder with a long host name is entered and shown by its alias.
  fs::create_directory(c_ / "Long Folder Name");
  ASSERT_EQ(dos_chdir("longfo#1"), 0);
  EXPECT_EQ(cwd_of(0), "LONGFO#1");
  EXPECT_EQ(host_cwd(), (c_ / "Long Folder Name").string());

  // The current directory holds at most 63 characters.
  ASSERT_EQ(dos_chdir("\\"), 0);
  std::string path;
  for (int i = 0; i < 7; ++i) {
    path += (i ? "\\" : "") + std::string(8, char('A' + i));
    ASSERT_EQ(dos_mkdir(path.c_str()), 0) << path;
  }
  ASSERT_EQ(path.size(), 62u);
  EXPECT_EQ(dos_chdir(path.c_str()), 0);
  EXPECT_EQ(cwd_of(0), path);
  EXPECT_EQ(dos_mkdir("HHHHHHHH"), 0);
  EXPECT_EQ(dos_chdir("HHHHHHHH"), pc::kDosPathNotFound);
  EXPECT_EQ(cwd_of(0), path);
}

TEST_F(DosTest, DrivesMapToFolders) {
  EXPECT_EQ(dos_get_drive(), 2);
  const int map[][2] = {{0, 0}, {1, 15}, {2, 15}, {3, 0}, {4, 0}, {5, 15}, {26, 15}, {27, 15}, {-1, 15}};
  for (const auto& m : map) EXPECT_EQ(dos_drive_map(m[0]), m[1]) << m[0];
  // The mapping, C: included, goes to the children through the environment.
  const std::string env = std::getenv("KALVIR_DRIVES");
  EXPECT_EQ(env, "C=" + c_.string() + ";D=" + d_.string());

  ASSERT_EQ(dos_mkdir("C:\\SUB"), 0);
  EXPECT_EQ(dos_set_drive(3), 5);
  EXPECT_EQ(dos_get_drive(), 3);
  EXPECT_EQ(host_cwd(), d_.string());
  EXPECT_EQ(dos_mkdir("WORK"), 0);
  EXPECT_TRUE(fs::is_directory(d_ / "WORK"));
  // Another drive's directory changes in the machine, not in the process.
  EXPECT_EQ(dos_chdir("C:SUB"), 0);
  EXPECT_EQ(host_cwd(), d_.string());
  EXPECT_EQ(cwd_of(3), "SUB");
  EXPECT_EQ(dos_chdir("WORK"), 0);
  EXPECT_EQ(cwd_of(0), "WORK");
  put(c_ / "SUB" / "IN.TXT", "on c");
  EXPECT_EQ(dos_slurp("C:IN.TXT"), "on c");
  EXPECT_EQ(dos_set_drive(2), 5);
  EXPECT_EQ(host_cwd(), (c_ / "SUB").string());
  EXPECT_EQ(cwd_of(0), "SUB");
  EXPECT_EQ(cwd_of(4), "WORK");
  EXPECT_EQ(cwd_of(5), "error 15");
  EXPECT_EQ(dos_set_drive(7), 5);  // H: is not mapped
  EXPECT_EQ(dos_get_drive(), 2);
  pc::shutdown_machine();

  // A drive above E: raises the count; a C: entry is taken as given and
  // the working directory moves into it.
  setenv("KALVIR_DRIVES", ("C=" + d_.string() + ";F=" + c_.string()).c_str(), 1);
  boot_in(c_ / "SUB");
  EXPECT_EQ(dos_set_drive(2), 6);
  EXPECT_EQ(host_cwd(), d_.string());
  EXPECT_EQ(dos_slurp("F:\\SUB\\IN.TXT"), "on c");
  pc::shutdown_machine();

  // Without one, C: is where the machine starts, each new machine afresh.
  unsetenv("KALVIR_DRIVES");
  boot_in(d_);
  std::string host;
  ASSERT_TRUE(pc::dos_host_path("C:\\WORK", &host));
  EXPECT_EQ(host, (d_ / "WORK").string());
  pc::shutdown_machine();
  boot_in(c_);
  ASSERT_TRUE(pc::dos_host_path("C:\\SUB", &host));
  EXPECT_EQ(host, (c_ / "SUB").string());
  EXPECT_EQ(dos_drive_map(4), 15);
}

// ------------------------------------------------------------ folder views

// Runs a change of the host folders in a process of its own, as another
// program would make it while this one runs.
void in_another_process(const std::function<void()>& change) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    change();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void touch(const fs::path& p) { std::ofstream(p, std::ios::binary) << "x"; }

// Puts a folder's modification time back as it was, as a tool that copies
// times does (or as a change within one step of a coarse clock leaves it).
void keep_time(const fs::path& dir, const struct stat& before) {
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

TEST_F(DosTest, NamesFollowChangesMadeByAnotherProcess) {
  touch(c_ / "a.txt");
  touch(c_ / "gone.txt");
  touch(c_ / "Old Long Name.txt");
  // Each round looks the names up (the folder is listed), another process
  // changes them, and the next lookup must see the change at once.
  struct Round {
    std::function<void()> change;
    std::vector<std::string> names;  // find first/next over *.* afterwards
    bool same_time;                  // the folder's modification time put back
  } rounds[] = {
      {[&] { touch(c_ / "New File Name.txt"); },
       {"NEWFIL#1.TXT", "OLDLON#1.TXT", "A.TXT", "GONE.TXT"}, false},
      {[&] { fs::rename(c_ / "a.txt", c_ / "b.txt"); }, {"NEWFIL#1.TXT", "OLDLON#1.TXT", "B.TXT", "GONE.TXT"}, true},
      {[&] { fs::remove(c_ / "gone.txt"); }, {"NEWFIL#1.TXT", "OLDLON#1.TXT", "B.TXT"}, true},
      {[&] { fs::rename(c_ / "Old Long Name.txt", c_ / "OLD.TXT"); }, {"NEWFIL#1.TXT", "OLD.TXT", "B.TXT"}, false},
      {[&] { fs::create_directory(c_ / "Sub Folder"); }, {"NEWFIL#1.TXT", "OLD.TXT", "SUBFOL#1", "B.TXT"}, true},
  };
  int end = 0;
  for (size_t i = 0; i < std::size(rounds); ++i) {
    SCOPED_TRACE("round " + std::to_string(i));
    ASSERT_FALSE(find_all("*.*", 0x10, &end).empty());
    struct stat before;
    ASSERT_EQ(stat(c_.c_str(), &before), 0);
    in_another_process(rounds[i].change);
    if (rounds[i].same_time) keep_time(c_, before);
    EXPECT_EQ(find_all("*.*", 0x10, &end), rounds[i].names);
  }
  // Lookups by name after the changes.
  EXPECT_EQ(dos_slurp("b.txt"), "x");
  EXPECT_EQ(dos_open("A.TXT", kOpenRead), -pc::kDosFileNotFound);
  EXPECT_EQ(dos_open("GONE.TXT", kOpenRead), -pc::kDosFileNotFound);
  EXPECT_EQ(dos_open("OLDLON#1.TXT", kOpenRead), -pc::kDosFileNotFound);
  EXPECT_EQ(dos_slurp("NEWFIL#1.TXT"), "x");
  EXPECT_EQ(dos_chdir("SUBFOL#1"), 0);
  EXPECT_EQ(host_cwd(), (c_ / "Sub Folder").string());
}

TEST_F(DosTest, AliasesStayWhileTheirNamesExist) {
  touch(c_ / "Long File Name.text");
  touch(c_ / "Long File Navy.text");
  touch(c_ / "readme.txt");
  auto name = [&](const char* host) { return pc::dos_name_of(c_.string(), host); };
  ASSERT_EQ(name("Long File Name.text"), "LONGFI#1.TEX");
  ASSERT_EQ(name("Long File Navy.text"), "LONGFI#2.TEX");
  ASSERT_EQ(name("readme.txt"), "README.TXT");
  struct Step {
    std::function<void()> change;
    std::vector<std::pair<const char*, const char*>> names;  // host, DOS
  } steps[] = {
      // A name that sorts first takes the next number, not the first.
      {[&] { touch(c_ / "Long File Nab.text"); },
       {{"Long File Nab.text", "LONGFI#3.TEX"}, {"Long File Name.text", "LONGFI#1.TEX"},
        {"Long File Navy.text", "LONGFI#2.TEX"}}},
      // Those left keep theirs when one goes; a new one takes the number freed.
      {[&] { fs::remove(c_ / "Long File Name.text"); },
       {{"Long File Nab.text", "LONGFI#3.TEX"}, {"Long File Navy.text", "LONGFI#2.TEX"}}},
      {[&] { touch(c_ / "Long File Zebra.text"); },
       {{"Long File Zebra.text", "LONGFI#1.TEX"}, {"Long File Nab.text", "LONGFI#3.TEX"}}},
      // The same name in upper case comes second: the older keeps its name.
      {[&] { touch(c_ / "README.TXT"); }, {{"readme.txt", "README.TXT"}, {"README.TXT", "README#1.TXT"}}},
      // A name that fits is never an alias: a file of that name takes it.
      {[&] { touch(c_ / "LONGFI#2.TEX"); },
       {{"LONGFI#2.TEX", "LONGFI#2.TEX"}, {"Long File Navy.text", "LONGFI#4.TEX"},
        {"Long File Nab.text", "LONGFI#3.TEX"}}},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    in_another_process(steps[i].change);
    for (const auto& [host, dos] : steps[i].names) {
      EXPECT_EQ(name(host), dos) << host;
      std::string found;
      ASSERT_TRUE(pc::dos_host_path(dos, &found));
      EXPECT_EQ(found, (c_ / host).string());
      int end = 0;
      EXPECT_EQ(find_all(dos, 0, &end), std::vector<std::string>{dos});
    }
  }
}

TEST_F(DosTest, OwnChangesAreSeenAtOnce) {
  for (int i = 0; i < 20; ++i) touch(c_ / ("Some Long Name " + std::to_string(i) + ".txt"));
  int end = 0;
  ASSERT_EQ(find_all("*.*", 0x10, &end).size(), 20u);
  // Each made and found at once, with no wait for the clock to move on.
  const int h = dos_create("NEW.TXT");
  ASSERT_GE(h, 0);
  dos_close(h);
  EXPECT_EQ(dos_slurp("new.txt"), "");
  ASSERT_EQ(dos_mkdir("NEWDIR"), 0);
  EXPECT_EQ(find_all("NEW*.*", 0x10, &end), (std::vector<std::string>{"NEW.TXT", "NEWDIR"}));
  EXPECT_EQ(dos_chdir("NEWDIR"), 0);
  EXPECT_EQ(dos_chdir(".."), 0);
  ASSERT_EQ(dos_rmdir("NEWDIR"), 0);
  EXPECT_EQ(dos_chdir("NEWDIR"), pc::kDosPathNotFound);
  EXPECT_EQ(find_all("NEW*.*", 0x10, &end), std::vector<std::string>{"NEW.TXT"});
}

TEST_F(DosTest, NamesInAFolderNotListedYetResolveAsAListingWould) {
  // Each lookup comes first in a folder of its own, so none was listed.
  struct Case {
    std::vector<const char*> hosts;
    const char* dos;
    const char* host;  // "" when nothing answers
  } cases[] = {
      {{"readme.txt", "README.TXT"}, "readme.txt", "README.TXT"},
      {{"readme.txt", "README.TXT"}, "README#1.TXT", "readme.txt"},
      {{"Data.Bin"}, "DATA.BIN", "Data.Bin"},
      {{"LONGFI#1.TXT", "Long File.txt"}, "LONGFI#1.TXT", "LONGFI#1.TXT"},
      {{"LONGFI#1.TXT", "Long File.txt"}, "LONGFI#2.TXT", "Long File.txt"},
      {{"Long File.txt"}, "LONGFI#2.TXT", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string sub = "F" + std::to_string(++n);
    fs::create_directory(c_ / sub);
    for (const char* h : c.hosts) put(c_ / sub / h, h);
    const std::string path = sub + "\\" + c.dos;
    SCOPED_TRACE(path);
    EXPECT_EQ(dos_slurp(path.c_str()), *c.host ? c.host : "error -2");
    // A find of the name alone answers as the open did, listed or not.
    const std::string other = "F" + std::to_string(++n);
    fs::create_directory(c_ / other);
    for (const char* h : c.hosts) put(c_ / other / h, h);
    int end = 0;
    std::string shown = c.dos;
    for (char& ch : shown) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const std::vector<std::string> want = *c.host ? std::vector<std::string>{shown} : std::vector<std::string>{};
    EXPECT_EQ(find_all((other + "\\" + c.dos).c_str(), 0, &end), want);
  }
}

TEST_F(DosTest, FindNextPassesOverEntriesGoneSinceFindFirst) {
  for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) put(c_ / n, n);
  dos_find_block block;
  ASSERT_EQ(dos_find_first("*.TXT", 0, &block), 0);
  EXPECT_EQ(std::string(block.name), "A.TXT");
  in_another_process([&] {
    fs::remove(c_ / "b.txt");
    std::ofstream(c_ / "c.txt", std::ios::binary) << "longer now";
  });
  ASSERT_EQ(dos_find_next(&block), 0);
  EXPECT_EQ(std::string(block.name), "C.TXT");
  EXPECT_EQ(block.size, 10u);  // as the file is when find next comes to it
  ASSERT_EQ(dos_find_next(&block), 0);
  EXPECT_EQ(std::string(block.name), "D.TXT");
  EXPECT_EQ(dos_find_next(&block), pc::kDosNoMoreFiles);
}

}  // namespace
