// SYSYU: national letters to capitals, collation keys, parameter errors,
// its work buffer; and the records of the routines the modules call.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "extension/extension_routines.h"
#include "platform/xbase/xbase.h"

namespace {

using pc::XValue;

// The parameterised suites and the death test below share this set-up. Every test starts with
// SYSYU as the one registered routine, and every test ends with the check that no block is still
// live.
class NationalLetters : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::xbase_clear_symbols();
    // A limit of 0 means no cap: the tests that set none of their own convert under it.
    pc::xbase_set_memory_limit(0);
    pc::xbase_register("SYSYU", SYSYU);
  }
  void TearDown() override {
    // Runs after each test body, so a work buffer that SYSYU failed to give back is reported
    // against the test that called it. A test that takes a block itself must free it before it
    // ends.
    EXPECT_EQ(pc::xbase_live_blocks(), 0u);
    // Some tests leave a cap of 1, 101 or 65,535 bytes behind; lift it so that it does not reach
    // the next test in the process.
    pc::xbase_set_memory_limit(0);
    pc::xbase_clear_symbols();
  }
};
using NationalLettersDeathTest = NationalLetters;

// Goes through the call by name, as a procedure would, with the mode first and the text second.
XValue sysyu(int mode, const std::string& text) {
  return pc::xbase_call("SYSYU", {pc::xnumber(mode), pc::xtext(text)});
}

std::string key(int mode, const std::string& text) {
  XValue v = sysyu(mode, text);
  // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value. A wrong
  // kind is recorded and the text is compared all the same.
  EXPECT_EQ(v.kind, pc::XKind::text);
  return v.text;
}

// ------------------------------------------------------------------ mode 1

struct Conversion {
  const char* what;
  int mode;
  // A std::string, so that a case can hold a zero byte: std::string("~a\0~a", 5) keeps all five
  // bytes, where the bare literal would end after two.
  std::string source;
  std::string result;
};
void PrintTo(const Conversion& c, std::ostream* os) { *os << c.what; }

class Converts : public NationalLetters, public ::testing::WithParamInterface<Conversion> {};

TEST_P(Converts, OneCharacterForEachSourceCharacter) {
  const Conversion& c = GetParam();
  EXPECT_EQ(sysyu(c.mode, c.source), pc::xtext(c.result)) << c.what;
}

const std::string kHigh = [] {
  std::string s;
  // The counter is an int because an unsigned char never exceeds FFh and the loop would not end.
  // The 129 bytes serve as both source and result, as no mode changes them.
  for (int c = 0x7F; c <= 0xFF; ++c) s.push_back(static_cast<char>(c));
  return s;
}();

// Mode 3 gives both cases of a letter one key, so "cC^~" becomes 42h 42h 43h 43h, which reads
// "BBCC". Mode 2 leaves 7Eh alone, so "^~" becomes "C~". Mode 257 has the low byte 1: a mode cut
// to eight bits would turn "~" into "^". Tests are named by index because the descriptions hold
// blanks and signs that gtest does not allow in names.
INSTANTIATE_TEST_SUITE_P(
    Sysyu, Converts,
    ::testing::Values(
        Conversion{"small national letters", 1, "`{|}~", "@[\\]^"},
        Conversion{"capitals and ASCII stay", 1, "@[\\]^ azAZ09_", "@[\\]^ azAZ09_"},
        Conversion{"{uma", 1, "\x7B\x75\x6D\x61", "\x5B\x75\x6D\x61"},
        Conversion{"suma", 1, "\x73\x75\x6D\x61", "\x73\x75\x6D\x61"},
        Conversion{"empty", 1, "", ""},
        Conversion{"empty key", 3, "", ""},
        Conversion{"ends at a zero byte", 1, std::string("~a\0~a", 5), "^a"},
        Conversion{"key ends at a zero byte", 3, std::string("ab\0cd", 5), "@A"},
        Conversion{"7Fh and 80h-FFh in mode 1", 1, kHigh, kHigh},
        Conversion{"7Fh and 80h-FFh in mode 2", 2, kHigh, kHigh},
        Conversion{"7Fh and 80h-FFh in mode 3", 3, kHigh, kHigh},
        Conversion{"A and a share a key", 2, "Aa", "@@"},
        Conversion{"capital c with caron has a key, small not in mode 2", 2, "^~", "C~"},
        Conversion{"both c with caron in mode 3", 3, "^~", "CC"},
        Conversion{"c c-caron c-acute d d-stroke e, both cases", 3, "cC^~]}dD\\|eE", "BBCCDDEEFFGG"},
        Conversion{"s s-caron t, z z-caron", 3, "sS[{tTzZ@`", "UUVVWW]]^^"},
        Conversion{"national capitals in mode 2", 2, "^]\\[@", "CDFV^"},
        Conversion{"small national letters keep their codes in mode 2", 2, "`{|}~", "`{|}~"},
        Conversion{"blank, digits, punctuation and _ keep theirs", 3, " 09.,-_", " 09.,-_"},
        Conversion{"unknown mode 0 copies", 0, "~a{A 1", "~a{A 1"},
        Conversion{"unknown mode 4 copies", 4, "~a{A 1", "~a{A 1"},
        Conversion{"mode 257 is no mode 1", 257, "~", "~"}),
    [](const auto& p) { return std::to_string(p.index); });

// ------------------------------------------------------ every byte

// The key table letter by letter: the bytes of a letter and its key; the
// bytes after the bar are those that only mode 3 adds.
struct KeyRow {
  const char* bytes;
  const char* mode3_bytes;
  // Keys run from 40h to 5Eh without a gap, in alphabetical order. They overlap the letters' own
  // codes, so a key must not be converted again: "a" gives 40h, which is "@", and "@" would give
  // 5Eh.
  unsigned char key;
};
const KeyRow kKeyRows[] = {
    {"Aa", "", 0x40}, {"Bb", "", 0x41},  {"Cc", "", 0x42},  {"^", "~", 0x43},  {"]", "}", 0x44},
    {"Dd", "", 0x45}, {"\\", "|", 0x46}, {"Ee", "", 0x47},  {"Ff", "", 0x48},  {"Gg", "", 0x49},
    {"Hh", "", 0x4A}, {"Ii", "", 0x4B},  {"Jj", "", 0x4C},  {"Kk", "", 0x4D},  {"Ll", "", 0x4E},
    {"Mm", "", 0x4F}, {"Nn", "", 0x50},  {"Oo", "", 0x51},  {"Pp", "", 0x52},  {"Qq", "", 0x53},
    {"Rr", "", 0x54}, {"Ss", "", 0x55},  {"[", "{", 0x56},  {"Tt", "", 0x57},  {"Uu", "", 0x58},
    {"Vv", "", 0x59}, {"Ww", "", 0x5A},  {"Xx", "", 0x5B},  {"Yy", "", 0x5C},  {"Zz", "", 0x5D},
    {"@", "`", 0x5E},
};

// What each of the bytes 01h..FFh becomes in a mode, from the table above.
std::string expected_bytes(int mode) {
  unsigned char out[256];
  // Every byte starts as itself, so those that no row names are expected unchanged.
  for (int c = 0; c < 256; ++c) out[c] = static_cast<unsigned char>(c);
  if (mode == 1) {
    // Paired by index; each capital lies 20h below its small letter, as 7Bh and 5Bh.
    const unsigned char small[] = {0x60, 0x7B, 0x7C, 0x7D, 0x7E}, capital[] = {0x40, 0x5B, 0x5C, 0x5D, 0x5E};
    for (int i = 0; i < 5; ++i) out[small[i]] = capital[i];
  } else {
    for (const KeyRow& row : kKeyRows) {
      for (const char* b = row.bytes; *b; ++b) out[static_cast<unsigned char>(*b)] = row.key;
      if (mode == 3)
        for (const char* b = row.mode3_bytes; *b; ++b) out[static_cast<unsigned char>(*b)] = row.key;
    }
  }
  // Entry 0 is left out, since a zero byte ends the source and cannot be tested within it. Byte c
  // therefore stands at position c - 1.
  return std::string(reinterpret_cast<const char*>(out) + 1, 255);
}

TEST_F(NationalLetters, EveryByteOfEveryModeAsTheTableSays) {
  std::string all;
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  for (int mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    const std::string got = key(mode, all);
    const std::string want = expected_bytes(mode);
    // Stops here on a wrong length, because the loop below indexes all 255 positions.
    ASSERT_EQ(got.size(), 255u);
    for (int c = 1; c < 256; ++c)
      EXPECT_EQ(static_cast<unsigned char>(got[c - 1]), static_cast<unsigned char>(want[c - 1]))
          << "byte " << std::hex << c;
  }
}

// --------------------------------------------------- collation order

// Sorts by the keys of a mode; equal keys keep the given order.
std::vector<std::string> sorted_by_key(int mode, std::vector<std::string> words) {
  // Only the keys are compared; the words keep their spelling. std::string compares its characters
  // as unsigned, so bytes from 80h up sort after the keys.
  std::stable_sort(words.begin(), words.end(),
                   [mode](const std::string& a, const std::string& b) { return key(mode, a) < key(mode, b); });
  return words;
}

// Croatian alphabetical order: a b c č ć d dž đ e ... lj ... nj ... s š t
// ... z ž, the digraphs as their two letters. YUSCII spellings.
const std::vector<std::string> kCroatianOrder = {
    "1. red",   // digits and punctuation before letters
    "abeceda",  "Bor",     "cvijet",  "~a{a",    "}evap",   "dan",     "dvor",  "d`em",
    "|ak",      "Elza",    "jezero",  "lipa",    "ljeto",   "lopta",   "nada",  "njiva",
    "noga",     "sat",     "sunce",   "{uma",    "tata",    "zec",     "`aba",  "@ena",
    "`ut",
};

TEST_F(NationalLetters, KeysOfModeThreeSortInCroatianOrder) {
  std::vector<std::string> shuffled(kCroatianOrder.rbegin(), kCroatianOrder.rend());
  // Reversed and then turned by 11 of the 26 words, so the input is neither sorted nor simply
  // backwards. The list must keep at least 11 words.
  std::rotate(shuffled.begin(), shuffled.begin() + 11, shuffled.end());
  // "dvor" has the key 45h 59h and so on, "d`em" 45h 5Eh, so "dvor" comes first; by their plain
  // codes, 76h and 60h, the two would change places.
  EXPECT_EQ(sorted_by_key(3, shuffled), kCroatianOrder);
}

TEST_F(NationalLetters, ModeTwoPutsSmallNationalLettersAfterEveryLetter) {
  // Capitals of the national letters sort among the letters; their small
  // forms keep their codes, above every key.
  const std::vector<std::string> expected = {"Cvijet", "^a[a", "]evap", "Dan", "\\ak",
                                             "Zec",    "@ena", "_x",    "`aba", "~a{a"};
  std::vector<std::string> shuffled(expected.rbegin(), expected.rend());
  // The first bytes of the last five keys are 5Dh, 5Eh, 5Fh, 60h and 7Eh: "_" falls between the
  // highest key and the small national letters.
  EXPECT_EQ(sorted_by_key(2, shuffled), expected);
}

TEST_F(NationalLetters, CaseDoesNotChangeTheKeyOfModeThree) {
  EXPECT_EQ(key(3, "~A{A }EVAP |AK `ABA"), key(3, "^a[a ]evap \\ak @aba"));
  // "a" and "A" share 40h in mode 2 as well, so the difference comes from the national letters
  // alone: 7Eh and 7Bh stay, while "^" and "[" become 43h and 56h.
  EXPECT_NE(key(2, "~a{a"), key(2, "^A[A"));
}

// ---------------------------------------------------------- parameters

struct BadCall {
  const char* what;
  std::vector<XValue> params;
};
void PrintTo(const BadCall& c, std::ostream* os) { *os << c.what; }

class RefusesParameters : public NationalLetters, public ::testing::WithParamInterface<BadCall> {};

TEST_P(RefusesParameters, GivesTheEmptyTextAndTakesNoBlock) {
  // A copy, as GetParam() is const and the span passed below needs elements that can be changed.
  std::vector<XValue> params = GetParam().params;
  // With one byte live and a cap of one byte, any work buffer would end
  // the program.
  void* held = alloc_block(1);
  pc::xbase_set_memory_limit(1);
  EXPECT_EQ(pc::xbase_call("SYSYU", std::span<XValue>(params)), pc::xtext(""));
  // Must come before TearDown, which expects no live block.
  free_block(held, 1);
}

// Both the count and the kinds must match: "three" begins with a valid pair and is still refused,
// and the right kinds in the wrong order are not swapped.
INSTANTIATE_TEST_SUITE_P(
    Sysyu, RefusesParameters,
    ::testing::Values(BadCall{"none", {}}, BadCall{"mode only", {pc::xnumber(1)}},
                      BadCall{"text only", {pc::xtext("~")}},
                      BadCall{"text then number", {pc::xtext("~"), pc::xnumber(1)}},
                      BadCall{"three", {pc::xnumber(1), pc::xtext("~"), pc::xnumber(1)}},
                      BadCall{"logical mode", {pc::xlogical(true), pc::xtext("~")}},
                      BadCall{"nil text", {pc::xnumber(1), pc::xnil()}},
                      BadCall{"date text", {pc::xnumber(1), pc::xdate(1)}}),
    [](const auto& p) { return std::to_string(p.index); });

TEST_F(NationalLetters, ParametersPassedByReferenceAreTaken) {
  std::vector<XValue> params = {pc::xref(pc::xnumber(1)), pc::xref(pc::xtext("~a"))};
  EXPECT_EQ(pc::xbase_call("SYSYU", std::span<XValue>(params)), pc::xtext("^a"));
  EXPECT_EQ(params[1], pc::xref(pc::xtext("~a")));  // the source is not changed
}

// -------------------------------------------------------- work buffer

TEST_F(NationalLetters, WorkBufferIsTheSourceLengthPlusOne) {
  const std::string source(100, '~');
  // 100 characters and one more byte. One byte more in the buffer would pass this cap, and the
  // death test below shows that a cap of 100 is too small, so the two tests together pin the size
  // at 101.
  pc::xbase_set_memory_limit(101);
  EXPECT_EQ(key(1, source), std::string(100, '^'));
}

TEST_F(NationalLettersDeathTest, WorkBufferIsTakenFromTheRunTime) {
  const std::string source(100, '~');
  pc::xbase_set_memory_limit(100);
  // The call runs in a child process, so its exit leaves this process to go on to TearDown with no
  // live block.
  EXPECT_EXIT(sysyu(1, source), ::testing::ExitedWithCode(1), "memory exhausted");
}

TEST_F(NationalLetters, LongestSourceAndOneBeyond) {
  // 65,534 characters fit the 16-bit buffer size; a longer source gives
  // the conversion of its first 65,534.
  const std::string longest(65534, '{');
  EXPECT_EQ(key(1, longest), std::string(65534, '['));
  // The source has 65,536 characters, a length that would read as 0 in 16 bits.
  EXPECT_EQ(key(3, longest + "{{"), std::string(65534, 'V'));
  pc::xbase_set_memory_limit(65535);
  // A length wrapped to 16 bits would give 70,000 - 65,536 = 4,464 characters here. The cap of
  // 65,535 bytes allows the largest buffer and nothing beyond it.
  EXPECT_EQ(key(1, std::string(70000, '~')), std::string(65534, '^'));
}

// --------------------------------------------------------- registration

TEST(ExtensionRoutines, RecordsOfTheThreeCalledRoutines) {
  // This test does not use the fixture, so it clears the table before and after, and checks the
  // live blocks itself.
  pc::xbase_clear_symbols();
  register_extension_routines();
  auto table = pc::xbase_symbols();
  ASSERT_EQ(table.size(), 3u);
  // The initialiser fills the rest of each name with zeros: "SYSYU" is followed by six. The
  // comparison below covers the whole field, so stray bytes after a name fail too.
  const struct {
    const char name[11];
    xbase_routine entry;
  } expected[] = {{"SETATTR", SETATTR}, {"ALT_KEY", ALT_KEY}, {"SYSYU", SYSYU}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::memcmp(table[i].name, expected[i].name, sizeof table[i].name), 0) << expected[i].name;
    EXPECT_EQ(table[i].scope, 0);
    EXPECT_EQ(table[i].entry, expected[i].entry) << expected[i].name;
  }
  // The library's other routines are not in the table.
  for (const char* other : {"SETTIME", "SETDRIVE", "ISDRIVE", "CURDRIVE", "KEYREADY", "MAKEDIR", "REMOVEDIR",
                            "PRTSCR", "CHANGEDIR", "GETDIR", "BIOSDATE", "REBOOT", "SHOWCLOCK"})
    EXPECT_EQ(pc::xbase_find(other), nullptr) << other;
  // A procedure's call by name reaches SYSYU.
  EXPECT_EQ(pc::xbase_call("sysyu", {pc::xnumber(1), pc::xtext("`")}), pc::xtext("@"));
  EXPECT_EQ(pc::xbase_live_blocks(), 0u);
  pc::xbase_clear_symbols();
}

}  // namespace
