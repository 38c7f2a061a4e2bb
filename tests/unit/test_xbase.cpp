// The xBase run time stand-in: symbol table, parameters, results, blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/xbase/xbase.h"

namespace {

using pc::XValue;
using pc::xbase_call;

// Runs small routines through xbase_call and checks what they read, what comes back, and how
// blocks and names are accounted for. The routines take no C++ arguments and return void, so some
// leave what they saw in rule_seen, types_seen or inner_depth, and the test reads it after the
// call. The symbol table is emptied around each test, so a test registers a routine before calling
// it. After each test no block may still be live and no call may still be open.
class XbaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::xbase_clear_symbols();
    // A limit of 0 does not refuse blocks: AllocatorCountsLiveBlocksAndBytes takes 65545 bytes
    // under it. Setting it here also undoes the 100 bytes of ExhaustedMemoryEndsTheProgram.
    pc::xbase_set_memory_limit(0);
  }
  void TearDown() override {
    EXPECT_EQ(pc::xbase_live_blocks(), 0u);
    EXPECT_EQ(pc::xbase_call_depth(), 0);
    pc::xbase_clear_symbols();
  }
};
using XbaseDeathTest = XbaseTest;

// ------------------------------------------------------- test routines

// Reads (number, text, number) under the parameter rule.
struct RuleSeen {
  int count = -1;
  int16_t first = -1;
  // Stays empty when no text was taken, which keeps that case apart from an empty text, where ""
  // is expected.
  std::optional<std::string> second;
  int16_t third = -1;
} rule_seen;

void RULE() {
  rule_seen = RuleSeen{};
  int count = param_count();
  rule_seen.count = count;
  // The count is checked first, then the type bit, and only then is the value read. The type is
  // tested with & and not ==, because a number by reference has type 0x22 and must pass too.
  rule_seen.first = (count >= 1 && (param_type(1) & 2)) ? param_number(1) : 0;
  const char* text = (count >= 2 && (param_type(2) & 1)) ? param_text(2) : nullptr;
  if (text) rule_seen.second = std::string(text, static_cast<size_t>(param_text_length(2)));
  rule_seen.third = (count >= 3 && (param_type(3) & 2)) ? param_number(3) : 0;
}

std::vector<int> types_seen;
void TYPES() {
  types_seen.clear();
  // Starts below the first position and ends two past the last, so count + 4 entries are stored:
  // ten for six parameters.
  for (int n = -1; n <= param_count() + 2; ++n) types_seen.push_back(param_type(n));
}

void NUMBER() { return_number(param_number(1)); }

// Upper-cases its text parameter in place and tells whether a zero byte
// follows the last character.
void UPCASE() {
  char* p = param_text(1);
  int len = param_text_length(1);
  for (int i = 0; i < len; ++i)
    if (p[i] >= 'a' && p[i] <= 'z') p[i] = static_cast<char>(p[i] - 0x20);
  // Looks one byte past the last character, at index len, which the loop above leaves alone.
  return_logical(p[len] == 0);
}

// Writes a short path and its zero byte into a longer buffer.
void PUTPATH() {
  char* p = param_text(1);
  // Four bytes are the three letters and the literal's own zero, so the text passed in must have
  // room for them.
  std::memcpy(p, "DIR", 4);
  return_text(p);
}

// Builds its result in a block and gives the block back afterwards.
void BLOCKTEXT() {
  // One byte more than the text, for its ending zero; an empty text still asks for a block of 1
  // byte.
  auto size = static_cast<uint16_t>(param_text_length(1) + 1);
  char* buf = static_cast<char*>(alloc_block(size));
  std::memcpy(buf, param_text(1), size);
  return_text(buf);
  // Spoils the buffer before it is freed. If return_text had kept only the pointer, the caller
  // would see x characters and not the text.
  std::memset(buf, 'x', size - 1u);
  free_block(buf, size);
}

void NOTHING() {}
void RNOTHING() { return_nothing(); }
void RNUMBER() { return_number(-5); }
void RFALSE() { return_logical(0); }
void RTRUE() { return_logical(1); }
void RSEVEN() { return_logical(7); }
void RTEXT() { return_text("abc"); }
void RNULLTEXT() { return_text(nullptr); }
// The result is read as a zero-ended text, so it stops at the zero inside: "ab".
void RZEROIN() { return_text("ab\0cd"); }
void RKEEP() {
  return_number(3);
  return_nothing();
}
void RLAST() {
  return_number(3);
  return_text("x");
}

int inner_depth = 0;
void INNER() {
  inner_depth = pc::xbase_call_depth();
  return_number(static_cast<int16_t>(param_number(1) + 1));
}
// Calls INNER with twice its number and adds its own number afterwards.
void OUTER() {
  XValue r = xbase_call("INNER", {pc::xnumber(param_number(1) * 2)});
  // The own parameters are read again only after the nested call. If INNER's frame were still in
  // place, param_number(1) would be 10 and not 5, and the sum 1012 instead of 512.
  return_number(static_cast<int16_t>(static_cast<int>(r.number) + param_number(1) * 100 +
                                     param_count()));
}

// --------------------------------------------------------- parameters

TEST_F(XbaseTest, ParametersReadByPositionUnderTheRule) {
  pc::xbase_register("RULE", RULE);
  struct Case {
    const char* what;
    std::vector<XValue> params;
    int count;
    int16_t first;
    std::optional<std::string> second;
    int16_t third;
  } cases[] = {
      {"none", {}, 0, 0, std::nullopt, 0},
      {"all three", {pc::xnumber(5), pc::xtext("ab"), pc::xnumber(7)}, 3, 5, "ab", 7},
      {"wrong types, third missing", {pc::xtext("x"), pc::xnumber(5)}, 2, 0, std::nullopt, 0},
      {"nil first", {pc::xnil(), pc::xtext("q")}, 2, 0, "q", 0},
      {"by reference",
       {pc::xref(pc::xnumber(3)), pc::xref(pc::xtext("r")), pc::xlogical(true)},
       3, 3, "r", 0},
      {"date, logical, text", {pc::xdate(2450000), pc::xlogical(true), pc::xtext("9")}, 3, 0,
       std::nullopt, 0},
      {"empty text", {pc::xnumber(-1), pc::xtext("")}, 2, -1, "", 0},
      {"extra parameters", {pc::xnumber(1), pc::xtext("a"), pc::xnumber(2), pc::xnumber(3)}, 4, 1,
       "a", 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    XValue r = xbase_call("RULE", std::span<XValue>(c.params));
    // RULE sets no result, so the call gives nil whatever its parameters are.
    EXPECT_EQ(r.kind, pc::XKind::nil);
    EXPECT_EQ(rule_seen.count, c.count);
    EXPECT_EQ(rule_seen.first, c.first);
    EXPECT_EQ(rule_seen.second, c.second);
    EXPECT_EQ(rule_seen.third, c.third);
  }
}

TEST_F(XbaseTest, TypeFlagsAndZeroOutsideTheCount) {
  pc::xbase_register("TYPES", TYPES);
  // The flags are 1 for text, 2 for a number, 4 for a logical, 8 for a date and 0 for nil; a
  // parameter by reference adds 20h.
  xbase_call("TYPES", {pc::xtext("t"), pc::xref(pc::xnumber(1)), pc::xlogical(false),
                       pc::xdate(1), pc::xnil(), pc::xref(pc::xtext("m"))});
  // n = -1, 0, then 1..6, then 7 and 8 beyond the count.
  EXPECT_EQ(types_seen, (std::vector<int>{0, 0, 1, 0x22, 4, 8, 0, 0x21, 0, 0}));

  xbase_call("TYPES");
  // Without parameters the loop still asks for positions -1 to 2, which gives four zeros.
  EXPECT_EQ(types_seen, (std::vector<int>{0, 0, 0, 0}));
}

// The fraction goes first, then the low 16 bits are read as a signed number: 70000.7 becomes
// 70000, less 65536 is 4464. For 1e10 the remainder is 58368, which reads as -7168. NaN and the
// infinities give 0.
TEST_F(XbaseTest, NumberWithAFractionTruncatesTowardZeroAndWrapsTo16Bits) {
  pc::xbase_register("NUMBER", NUMBER);
  struct Case {
    double in;
    int16_t out;
  } cases[] = {
      {0.0, 0},           {1.9, 1},           {-1.9, -1},         {-0.5, 0},
      {32767.99, 32767},  {32768, -32768},    {65535, -1},        {65536, 0},
      {70000.7, 4464},    {-32768.5, -32768}, {-32769, 32767},    {-65537, -1},
      {1e10, -7168},      {-1e10, 7168},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 0},
      {-std::numeric_limits<double>::infinity(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(xbase_call("NUMBER", {pc::xnumber(c.in)}), pc::xnumber(c.out));
  }
  // Anything but a number reads as 0.
  EXPECT_EQ(xbase_call("NUMBER", {pc::xtext("12")}), pc::xnumber(0));
  EXPECT_EQ(xbase_call("NUMBER", {pc::xlogical(true)}), pc::xnumber(0));
  EXPECT_EQ(xbase_call("NUMBER"), pc::xnumber(0));
}

TEST_F(XbaseTest, TextWrittenThroughParamTextIsSeenByTheCaller) {
  pc::xbase_register("UPCASE", UPCASE);
  pc::xbase_register("PUTPATH", PUTPATH);

  // The parameters stay in a named vector, passed as a span, so that the test can look at them
  // after the call. The brace lies above 'z' and must come through unchanged.
  std::vector<XValue> params{pc::xtext("ab{c 9z")};
  XValue r = xbase_call("UPCASE", std::span<XValue>(params));
  EXPECT_EQ(r, pc::xlogical(true));  // zero byte after the last character
  EXPECT_EQ(params[0], pc::xtext("AB{C 9Z"));

  // The buffer keeps its length; what follows the written zero byte stays.
  std::vector<XValue> buffer{pc::xref(pc::xtext("          "))};
  EXPECT_EQ(xbase_call("PUTPATH", std::span<XValue>(buffer)), pc::xtext("DIR"));
  // The length 10 is given because a std::string built from the literal alone would end at the
  // first zero and miss the six blanks.
  EXPECT_EQ(buffer[0].text, std::string("DIR\0      ", 10));
  EXPECT_TRUE(buffer[0].by_ref);
}

// -------------------------------------------------------------- results

TEST_F(XbaseTest, EveryResultKind) {
  struct Case {
    const char* name;
    xbase_routine routine;
    XValue result;
  } cases[] = {
      {"NOTHING", NOTHING, pc::xnil()},
      {"RNOTHING", RNOTHING, pc::xnil()},
      {"RNUMBER", RNUMBER, pc::xnumber(-5)},
      {"RFALSE", RFALSE, pc::xlogical(false)},
      {"RTRUE", RTRUE, pc::xlogical(true)},
      {"RSEVEN", RSEVEN, pc::xlogical(true)},
      {"RTEXT", RTEXT, pc::xtext("abc")},
      {"RNULLTEXT", RNULLTEXT, pc::xtext("")},
      {"RZEROIN", RZEROIN, pc::xtext("ab")},
      {"RKEEP", RKEEP, pc::xnumber(3)},  // return_nothing has no effect
      {"RLAST", RLAST, pc::xtext("x")},  // the last result counts
  };
  for (const Case& c : cases) pc::xbase_register(c.name, c.routine);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(xbase_call(c.name), c.result);
  }
}

TEST_F(XbaseTest, ReturnTextCopiesSoTheRoutineMayFreeItsBuffer) {
  pc::xbase_register("BLOCKTEXT", BLOCKTEXT);
  // The empty text matters here: the routine then works in a block of 1 byte and overwrites none
  // of it.
  for (const char* text : {"", "a", "Kalvir {umski"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(xbase_call("BLOCKTEXT", {pc::xtext(text)}), pc::xtext(text));
    EXPECT_EQ(pc::xbase_live_blocks(), 0u);
  }
}

TEST_F(XbaseTest, NestedCallsKeepTheirOwnFrames) {
  pc::xbase_register("INNER", INNER);
  pc::xbase_register("OUTER", OUTER);
  // INNER(10) gives 11; OUTER adds 5 * 100 and its own parameter count 1.
  EXPECT_EQ(xbase_call("OUTER", {pc::xnumber(5)}), pc::xnumber(512));
  // OUTER runs at depth 1, so INNER, called from inside it, sees 2.
  EXPECT_EQ(inner_depth, 2);
  EXPECT_EQ(pc::xbase_call_depth(), 0);
}

// The test body itself is not a routine, so no call is open. Each death statement runs in a child
// process, which leaves this one able to go on.
TEST_F(XbaseDeathTest, ParameterOperationOutsideACallAborts) {
  EXPECT_DEATH(param_count(), "param_count outside a call");
  EXPECT_DEATH(return_number(1), "return_number outside a call");
}

// ------------------------------------------------------------ allocator

TEST_F(XbaseTest, AllocatorCountsLiveBlocksAndBytes) {
  // The smallest and the largest size a uint16_t can hold, with an ordinary one between them.
  uint16_t sizes[] = {0, 10, 65535};
  void* p[3];
  for (int i = 0; i < 3; ++i) {
    p[i] = alloc_block(sizes[i]);
    ASSERT_NE(p[i], nullptr);
  }
  // A block of 0 bytes still has an address of its own, so free_block can tell it from the others.
  EXPECT_NE(p[0], p[1]);
  EXPECT_EQ(pc::xbase_live_blocks(), 3u);
  EXPECT_EQ(pc::xbase_live_bytes(), 65545u);
  std::memset(p[2], 1, 65535);  // the whole block is usable

  // The middle block goes back first: the order of freeing need not follow the order of
  // allocation.
  free_block(p[1], 10);
  EXPECT_EQ(pc::xbase_live_blocks(), 2u);
  EXPECT_EQ(pc::xbase_live_bytes(), 65535u);
  free_block(p[2], 65535);
  free_block(p[0], 0);
  EXPECT_EQ(pc::xbase_live_blocks(), 0u);
  EXPECT_EQ(pc::xbase_live_bytes(), 0u);
}

// Blocks taken inside the death statements belong to the child process, so they do not count in
// the check after the test.
TEST_F(XbaseDeathTest, MisusedBlocksAbort) {
  EXPECT_DEATH(
      {
        void* b = alloc_block(16);
        free_block(b, 15);
      },
      "block of 16 bytes given back as 15 bytes");
  EXPECT_DEATH(
      {
        char local[4];
        free_block(local, 4);
      },
      "not a block from alloc_block");
  EXPECT_DEATH(free_block(nullptr, 0), "not a block from alloc_block");
  EXPECT_DEATH(
      {
        void* b = alloc_block(8);
        free_block(b, 8);
        free_block(b, 8);
      },
      "given back twice");
  // b[8] is the first byte after the block. Writing a zero there must be noticed too, not only a
  // visible character.
  EXPECT_DEATH(
      {
        char* b = static_cast<char*>(alloc_block(8));
        b[8] = 0;
        free_block(b, 8);
      },
      "written past its end");
}

TEST_F(XbaseDeathTest, ExhaustedMemoryEndsTheProgram) {
  pc::xbase_set_memory_limit(100);
  void* b = alloc_block(60);  // within the limit
  // 60 + 41 = 101 is one byte over the limit. The program ends with exit code 1 here and does not
  // abort, hence EXPECT_EXIT.
  EXPECT_EXIT(alloc_block(41), ::testing::ExitedWithCode(1), "memory exhausted");
  void* c = alloc_block(40);  // exactly up to the limit
  free_block(c, 40);
  free_block(b, 60);
}

// --------------------------------------------------------- symbol table

// Name and scope where the stored record has them; the entry is a native
// pointer after them, so a record is 24 bytes on a 64-bit host.
static_assert(offsetof(symbol_record, name) == 0);
// The name fills bytes 0 to 10 and the scope follows without a gap. Byte 12 is then free, and a
// pointer of 8 bytes is aligned up to 16.
static_assert(offsetof(symbol_record, scope) == 11);
static_assert(sizeof(symbol_record::name) == 11);
static_assert(offsetof(symbol_record, entry) == (sizeof(void*) == 8 ? 16 : 12));
static_assert(sizeof(symbol_record) == (sizeof(void*) == 8 ? 24 : 16));

TEST_F(XbaseTest, RegisteredNamesAreUpperCaseAndZeroPadded) {
  pc::xbase_register("sysyu", RTEXT);
  pc::xbase_register("ABCDEFGHIJ", RNUMBER);  // 10 characters, the most
  pc::xbase_register("Alt_Key", RTRUE);

  auto table = pc::xbase_symbols();
  ASSERT_EQ(table.size(), 3u);
  // All 11 bytes are compared, so the padding after the name is checked along with its letters.
  // The table keeps the order of registration.
  EXPECT_EQ(std::memcmp(table[0].name, "SYSYU\0\0\0\0\0\0", 11), 0);
  EXPECT_EQ(std::memcmp(table[1].name, "ABCDEFGHIJ\0", 11), 0);
  EXPECT_EQ(std::memcmp(table[2].name, "ALT_KEY\0\0\0\0", 11), 0);
  for (const symbol_record& r : table) EXPECT_EQ(r.scope, 0);

  // Calls find a name whatever its case.
  EXPECT_EQ(xbase_call("SySyU"), pc::xtext("abc"));
  EXPECT_EQ(xbase_call("abcdefghij"), pc::xnumber(-5));
  EXPECT_EQ(pc::xbase_find("ALT_KEY"), &RTRUE);
  // Its first ten letters equal a stored name, so a search that cut the name to ten would find a
  // routine here.
  EXPECT_EQ(pc::xbase_find("ABCDEFGHIJK"), nullptr);  // longer than any stored name
  EXPECT_EQ(pc::xbase_find("SYSY"), nullptr);

  // The same binding again changes nothing.
  pc::xbase_register("SYSYU", RTEXT);
  EXPECT_EQ(pc::xbase_symbols().size(), 3u);
}

TEST_F(XbaseTest, StoredTableRegistersEveryRecord) {
  static const symbol_record table[] = {
      {"SETATTR", 0, RNOTHING},
      {"ALT_KEY", 0, RTRUE},
      {"SYSYU", 0, RTEXT},
  };
  pc::xbase_register_table(table);
  EXPECT_EQ(pc::xbase_symbols().size(), 3u);
  EXPECT_EQ(xbase_call("alt_key"), pc::xlogical(true));
  EXPECT_EQ(xbase_call("SYSYU"), pc::xtext("abc"));
}

TEST_F(XbaseDeathTest, BadNamesAreRefused) {
  for (const char* name : {"", "ABCDEFGHIJK", "1ABC", "A-B", "SYS YU"}) {
    SCOPED_TRACE(name);
    EXPECT_DEATH(pc::xbase_register(name, NOTHING), "bad routine name");
  }
  pc::xbase_register("SYSYU", RTEXT);
  // A name may be registered again with the same routine, but not with another one.
  EXPECT_DEATH(pc::xbase_register("sysyu", RNUMBER), "registered twice");

  // A stored record must already be in upper case; xbase_register converts the same name, but the
  // table form refuses it.
  static const symbol_record lower[] = {{"sysyu", 0, RTEXT}};
  EXPECT_DEATH(pc::xbase_register_table(lower), "bad symbol record");
  static const symbol_record scoped[] = {{"SETATTR", 1, RTEXT}};
  EXPECT_DEATH(pc::xbase_register_table(scoped), "bad symbol record");
  // The name ends after AB, but the bytes behind its zero are not all zero, which breaks the
  // padding rule.
  symbol_record unpadded{};
  std::memcpy(unpadded.name, "AB\0CD", 5);
  unpadded.entry = RTEXT;
  EXPECT_DEATH(pc::xbase_register_table({&unpadded, 1}), "bad symbol record");
}

TEST_F(XbaseDeathTest, CallOfAnUnknownNameAborts) {
  pc::xbase_register("SYSYU", RTEXT);
  EXPECT_DEATH(xbase_call("NOSUCH"), "undefined function NOSUCH");
  // A registered name with one more letter is a different name and must not match SYSYU.
  EXPECT_DEATH(xbase_call("SYSYUX"), "undefined function SYSYUX");
}

}  // namespace
