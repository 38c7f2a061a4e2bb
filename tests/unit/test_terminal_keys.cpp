// Terminal input bytes to BIOS key words, in the encodings of xterm, tmux and
// screen, the Linux console, rxvt, kitty and modifyOtherKeys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/terminal/terminal.h"
#include "tests/unit/pty_pair.h"

namespace {

using pc::KeyEvent;
constexpr uint8_t S = pc::kFlagLeftShift;
constexpr uint8_t C = pc::kFlagCtrl;
constexpr uint8_t A = pc::kFlagAlt;

std::vector<KeyEvent> decode(const std::string& bytes, bool bs_is_del = true) {
  pc::KeyDecoder d(bs_is_del);
  std::vector<KeyEvent> out;
  d.feed(bytes.data(), bytes.size(), 0, out);
  d.flush(pc::KeyDecoder::kEscTimeoutUs, out);
  return out;
}

struct Case {
  const char* bytes;
  std::vector<KeyEvent> keys;
};

using pty_test::show;


std::string show(const std::vector<KeyEvent>& keys) {
  std::string r;
  for (const KeyEvent& k : keys) {
    char buf[24];
    snprintf(buf, sizeof buf, "%04X/%X ", k.word, k.mods);
    r += buf;
  }
  return r;
}

void check(const std::vector<Case>& cases, bool bs_is_del = true) {
  for (const Case& c : cases) {
    std::vector<KeyEvent> got = decode(c.bytes, bs_is_del);
    EXPECT_EQ(got, c.keys) << show(c.bytes) << " gave " << show(got) << " wanted " << show(c.keys);
  }
}

TEST(TerminalKeys, PlainAndControlBytes) {
  check({
      {"a", {{0x1E61, 0}}},        {"A", {{0x1E41, 0}}},        {"z", {{0x2C7A, 0}}},
      {"1", {{0x0231, 0}}},        {"!", {{0x0221, 0}}},        {"0", {{0x0B30, 0}}},
      {" ", {{0x3920, 0}}},        {"\\", {{0x2B5C, 0}}},       {"|", {{0x2B7C, 0}}},
      {"/", {{0x352F, 0}}},        {"`", {{0x2960, 0}}},        {"~", {{0x297E, 0}}},
      {"@", {{0x0340, 0}}},        {"[", {{0x1A5B, 0}}},        {"'", {{0x2827, 0}}},
      {"\r", {{0x1C0D, 0}}},       {"\t", {{0x0F09, 0}}},       {"\x7f", {{0x0E08, 0}}},
      {"\x08", {{0x0E7F, C}}},     {"\x03", {{0x2E03, C}}},     {"\x1a", {{0x2C1A, C}}},
      {"\x01", {{0x1E01, C}}},     {"\x11", {{0x1011, C}}},     {"\n", {{0x240A, C}}},
      {"\x1b[Z", {{0x0F00, S}}},   {"ab", {{0x1E61, 0}, {0x3062, 0}}},
  });
}

TEST(TerminalKeys, BackspaceFollowsTerminfo) {
  // kbs = ^H: 08h is Backspace and DEL is Ctrl+Backspace.
  check({{"\x08", {{0x0E08, 0}}}, {"\x7f", {{0x0E7F, C}}}}, false);
}

TEST(TerminalKeys, XtermCursorAndEditingKeys) {
  check({
      {"\x1b[A", {{0x4800, 0}}},      {"\x1b[B", {{0x5000, 0}}},      {"\x1b[C", {{0x4D00, 0}}},
      {"\x1b[D", {{0x4B00, 0}}},      {"\x1bOA", {{0x4800, 0}}},      {"\x1bOD", {{0x4B00, 0}}},
      {"\x1b[H", {{0x4700, 0}}},      {"\x1b[F", {{0x4F00, 0}}},      {"\x1bOH", {{0x4700, 0}}},
      {"\x1bOF", {{0x4F00, 0}}},      {"\x1b[5~", {{0x4900, 0}}},     {"\x1b[6~", {{0x5100, 0}}},
      {"\x1b[2~", {{0x5200, 0}}},     {"\x1b[3~", {{0x5300, 0}}},     {"\x1b[1;5D", {{0x7300, C}}},
      {"\x1b[1;5C", {{0x7400, C}}},   {"\x1b[1;5H", {{0x7700, C}}},   {"\x1b[1;5F", {{0x7500, C}}},
      {"\x1b[5;5~", {{0x8400, C}}},   {"\x1b[6;5~", {{0x7600, C}}},   {"\x1b[1;3A", {{0x9800, A}}},
      {"\x1b[1;2B", {{0x5000, S}}},   {"\x1b[3;5~", {{0x9300, C}}},   {"\x1b[1;6D", {{0x7300, S | C}}},
      {"\x1b[1;9C", {{0x9D00, A}}},   {"\x1b[2;3~", {{0xA200, A}}},
  });
}

TEST(TerminalKeys, FunctionKeys) {
  check({
      {"\x1bOP", {{0x3B00, 0}}},      {"\x1bOQ", {{0x3C00, 0}}},      {"\x1bOR", {{0x3D00, 0}}},
      {"\x1bOS", {{0x3E00, 0}}},      {"\x1b[15~", {{0x3F00, 0}}},    {"\x1b[17~", {{0x4000, 0}}},
      {"\x1b[20~", {{0x4300, 0}}},    {"\x1b[21~", {{0x4400, 0}}},    {"\x1b[23~", {{0x8500, 0}}},
      {"\x1b[24~", {{0x8600, 0}}},    {"\x1b[1;2P", {{0x5400, S}}},   {"\x1b[1;5Q", {{0x5F00, C}}},
      {"\x1b[1;3S", {{0x6B00, A}}},   {"\x1b[15;5~", {{0x6200, C}}},  {"\x1b[21;2~", {{0x5D00, S}}},
      {"\x1b[21;3~", {{0x7100, A}}},  {"\x1b[13~", {{0x3D00, 0}}},    {"\x1bO2P", {{0x5400, S}}},
      {"\x1b[18~", {{0x4100, 0}}},    {"\x1b[19~", {{0x4200, 0}}},    {"\x1b[23;2~", {{0x8700, S}}},
      {"\x1b[24;5~", {{0x8A00, C}}},  {"\x1b[24;3~", {{0x8C00, A}}},  {"\x1b[16~", {}},
  });
}

TEST(TerminalKeys, TmuxScreenLinuxConsoleAndRxvt) {
  check({
      // tmux and screen: VT220 Home/End
      {"\x1b[1~", {{0x4700, 0}}},     {"\x1b[4~", {{0x4F00, 0}}},
      // Linux console F1..F5 and its shifted F-keys
      {"\x1b[[A", {{0x3B00, 0}}},     {"\x1b[[B", {{0x3C00, 0}}},     {"\x1b[[E", {{0x3F00, 0}}},
      {"\x1b[[C", {{0x3D00, 0}}},     {"\x1b[[D", {{0x3E00, 0}}},     {"\x1b\x1b[[A", {{0x6800, A}}},
      {"\x1b[25~", {{0x5600, S}}},    {"\x1b[34~", {{0x5D00, S}}},
      // rxvt
      {"\x1b[7~", {{0x4700, 0}}},     {"\x1b[8~", {{0x4F00, 0}}},     {"\x1b[11~", {{0x3B00, 0}}},
      {"\x1b[14~", {{0x3E00, 0}}},    {"\x1bOd", {{0x7300, C}}},      {"\x1bOc", {{0x7400, C}}},
      {"\x1b[c", {{0x4D00, S}}},      {"\x1b[5^", {{0x8400, C}}},     {"\x1b[6^", {{0x7600, C}}},
      {"\x1b[7^", {{0x7700, C}}},     {"\x1b[11^", {{0x5E00, C}}},    {"\x1b[2$", {{0x5200, S}}},
      {"\x1b\x1b[A", {{0x9800, A}}},
  });
}

TEST(TerminalKeys, AltKeysAsEscapePrefix) {
  check({
      {"\x1bx", {{0x2D00, A}}},       {"\x1bX", {{0x2D00, A}}},       {"\x1b" "1", {{0x7800, A}}},
      {"\x1b" "9", {{0x8000, A}}},    {"\x1b" "0", {{0x8100, A}}},    {"\x1b-", {{0x8200, A}}},
      {"\x1b=", {{0x8300, A}}},       {"\x1b\x7f", {{0x0E00, A}}},    {"\x1b\r", {{0x1C00, A}}},
      {"\x1b\x18", {{0x2D00, A | C}}}, {"\x1b" "č", {{0x2700, A}}},   {"\x1bO", {{0x1800, A}}},
      {"\x1b[", {{0x1A00, A}}},
  });
}

TEST(TerminalKeys, KittyAndModifyOtherKeys) {
  check({
      {"\x1b[27u", {{0x011B, 0}}},        {"\x1b[97;5u", {{0x1E01, C}}},    {"\x1b[99;5u", {{0x2E03, C}}},
      {"\x1b[120;3u", {{0x2D00, A}}},     {"\x1b[49;3u", {{0x7800, A}}},    {"\x1b[13;5u", {{0x1C0A, C}}},
      {"\x1b[9;2u", {{0x0F00, S}}},       {"\x1b[9;5u", {{0x9400, C}}},     {"\x1b[127;5u", {{0x0E7F, C}}},
      {"\x1b[127u", {{0x0E08, 0}}},       {"\x1b[97;2u", {{0x1E41, S}}},    {"\x1b[97;5:3u", {}},
      {"\x1b[97;5:1u", {{0x1E01, C}}},    {"\x1b[97;69u", {{0x1E01, C}}},   {"\x1b[353u", {{0x1A7B, 0}}},
      {"\x1b[57417u", {{0x4B00, 0}}},     {"\x1b[57399;129u", {{0x5230, 0}}}, {"\x1b[57414u", {{0x1C0D, 0}}},
      {"\x1b[1;5P", {{0x5E00, C}}},       {"\x1b[27;5;97~", {{0x1E01, C}}}, {"\x1b[27;5;13~", {{0x1C0A, C}}},
      {"\x1b[27;5;9~", {{0x9400, C}}},    {"\x1b[27;3;120~", {{0x2D00, A}}}, {"\x1b[27;2;9~", {{0x0F00, S}}},
      {"\x1b[57441;2u", {}},
  });
}

// What the keys send in the terminals tried, with the keypad in transmit
// mode (terminfo's smkx) and Meta sent as an Esc prefix.
TEST(TerminalKeys, TerminalsInKeypadTransmitMode) {
  check({
      // xterm, kitty, alacritty, konsole, mlterm: SS3 cursor keys, DECKPAM keypad
      {"\x1bOA", {{0x4800, 0}}},       {"\x1bOH", {{0x4700, 0}}},       {"\x1bOF", {{0x4F00, 0}}},
      {"\x1bOM", {{0x1C0D, 0}}},       {"\x1bOk", {{0x4E2B, 0}}},       {"\x1bOm", {{0x4A2D, 0}}},
      {"\x1bOj", {{0x372A, 0}}},       {"\x1bOo", {{0x352F, 0}}},       {"\x1bOl", {{0x332C, 0}}},
      {"\x1b[1;5H", {{0x7700, C}}},
      // rxvt-unicode, mlterm, st: the keypad without Num Lock in DECKPAM
      {"\x1bOp", {{0x5200, 0}}},       {"\x1bOq", {{0x4F00, 0}}},       {"\x1bOr", {{0x5000, 0}}},
      {"\x1bOs", {{0x5100, 0}}},       {"\x1bOt", {{0x4B00, 0}}},       {"\x1bOu", {}},
      {"\x1bOv", {{0x4D00, 0}}},       {"\x1bOw", {{0x4700, 0}}},       {"\x1bOx", {{0x4800, 0}}},
      {"\x1bOy", {{0x4900, 0}}},       {"\x1bOn", {{0x5300, 0}}},       {"\x1bO5w", {{0x7700, C}}},
      {"\x1b[2;5~", {{0x9200, C}}},    {"\x1b[3;2~", {{0x5300, S}}},    {"\x1b[24;3~", {{0x8C00, A}}},
      // Meta as an Esc prefix (xterm's metaSendsEscape)
      {"\x1bx", {{0x2D00, A}}},        {"\x1bg", {{0x2200, A}}},        {"\x1bt", {{0x1400, A}}},
      {"\x1b ", {{0x3920, A}}},        {"\x1b\r", {{0x1C00, A}}},
      // st: VT220 Home and End, CSI forms with modifiers
      {"\x1b[1~", {{0x4700, 0}}},      {"\x1b[4~", {{0x4F00, 0}}},      {"\x1b[3~", {{0x5300, 0}}},
      {"\x1b[2~", {{0x5200, 0}}},      {"\x1b[1;5F", {{0x7500, C}}},    {"\x1b[1;2H", {{0x4700, S}}},
      // rxvt-unicode: its own modifier forms, Alt as a second Esc
      {"\x1b[7~", {{0x4700, 0}}},      {"\x1b[8~", {{0x4F00, 0}}},      {"\x1bOa", {{0x8D00, C}}},
      {"\x1b[7^", {{0x7700, C}}},      {"\x1b[8^", {{0x7500, C}}},      {"\x1b[3$", {{0x5300, S}}},
      {"\x1b[7$", {{0x4700, S}}},      {"\x1b[23$", {{0x8700, S}}},     {"\x1b[11^", {{0x5E00, C}}},
      {"\x1b\x1b[11~", {{0x6800, A}}}, {"\x1b\x1b[7~", {{0x9700, A}}},  {"\x1b\x1b[A", {{0x9800, A}}},
      // konsole: SS3 with a modifier for F1 to F4; its keypad 5 gives no key
      {"\x1bO2R", {{0x5600, S}}},      {"\x1bO5P", {{0x5E00, C}}},      {"\x1bO3P", {{0x6800, A}}},
      {"\x1b[E", {}},
      // mlterm: Alt as a second Esc before the modifier form
      {"\x1b\x1b[1;3P", {{0x6800, A}}}, {"\x1b\x1b[1;3A", {{0x9800, A}}}, {"\x1b\x1b[3;3~", {{0xA300, A}}},
      // kitty after its flags are pushed
      {"\x1b[27u", {{0x011B, 0}}},     {"\x1b[57414u", {{0x1C0D, 0}}},  {"\x1b[13;3u", {{0x1C00, A}}},
  });
}

// alacritty's keypad Enter sends a line feed, also in transmit mode: there
// a line feed is Enter (and Ctrl+J, which sends the same, is Enter too).
TEST(TerminalKeys, LineFeedIsEnterWhereTheKeypadSendsIt) {
  pc::KeyDecoder d(true, true);
  std::vector<KeyEvent> out;
  d.feed("\n\r\x1b\n", 4, 0, out);
  d.flush(pc::KeyDecoder::kEscTimeoutUs, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{{0x1C0D, 0}, {0x1C0D, 0}, {0x1C00, A}}));
  EXPECT_EQ(decode("\n"), (std::vector<KeyEvent>{{0x240A, C}}));  // elsewhere Ctrl+J
}

TEST(TerminalKeys, TypedLettersAndOtherCharacters) {
  check({
      {"č", {{0x277E, 0}}}, {"Č", {{0x275E, 0}}}, {"ć", {{0x287D, 0}}}, {"Ć", {{0x285D, 0}}},
      {"đ", {{0x1B7C, 0}}}, {"Đ", {{0x1B5C, 0}}}, {"š", {{0x1A7B, 0}}}, {"Š", {{0x1A5B, 0}}},
      {"ž", {{0x2B60, 0}}}, {"Ž", {{0x2B40, 0}}}, {"é", {{0x0082, 0}}}, {"░", {{0x00B0, 0}}},
      {"ß", {{0x00E1, 0}}}, {"€", {}},            {"\xff", {}},           {"中a", {{0x1E61, 0}}},
  });
}

TEST(TerminalKeys, TerminalRepliesAndOtherSequencesGiveNoKeys) {
  pc::KeyDecoder d;
  std::vector<KeyEvent> out;
  const std::string in = "\x1b[?1u\x1b[?62;22c\x1b[200~x\x1b[201~\x1b[<0;10;5M\x1b[I";
  d.feed(in.data(), in.size(), 0, out);
  EXPECT_EQ(d.kitty_replies(), 1);
  EXPECT_EQ(d.attribute_replies(), 1);
  EXPECT_EQ(out, (std::vector<KeyEvent>{{0x2D78, 0}}));
}

// Colour, version and other string replies are swallowed whole, also when
// they come late; Alt+] and Alt+P typed stay keys.
TEST(TerminalKeys, StringRepliesGiveNoKeys) {
  check({
      {"\x1b]11;rgb:0000/0000/0000\x07", {}},
      {"\x1b]10;rgb:ffff/ffff/ffff\x1b\\g", {{0x2267, 0}}},
      {"\x1bP>|tmux 3.3a\x1b\\", {}},
      {"\x1bP1$r0m\x1b\\u", {{0x1675, 0}}},
      {"\x1b_Gi=1;OK\x1b\\", {}},
      {"\x1b]", {{0x1B00, A}}},
      {"\x1bP", {{0x1900, A}}},
      {"\x1bPx", {{0x1900, A}, {0x2D78, 0}}},
  });
}

// Shift+Space and every other printable key with modifiers, in kitty's and
// modifyOtherKeys' forms: Space has no entry in the shifted-character table.
TEST(TerminalKeys, PrintableKeysWithModifiersStayInTheirTables) {
  check({
      {"\x1b[32;2u", {{0x3920, S}}},        {"\x1b[27;2;32~", {{0x3920, S}}}, {"\x1b[32;5u", {{0x3920, C}}},
      {"\x1b[32;3u", {{0x3920, A}}},        {"\x1b[47;2u", {{0x353F, S}}},    {"\x1b[96;2u", {{0x297E, S}}},
      {"\x1b[27;2;47~", {{0x353F, S}}},     {"\x1b[57426;2u", {{0x5300, S}}}, {"\x1b[57425u", {{0x5200, 0}}},
      {"\x1b[57427u", {}},                  {"\x1bOy", {{0x4900, 0}}},        {"\x1bOz", {}},
      {"\x1bO\x7f", {}},
  });
  for (int cp = 0x20; cp < 0x7F; ++cp) {
    for (int mod : {2, 3, 5, 6, 8}) {
      const std::string kitty = "\x1b[" + std::to_string(cp) + ";" + std::to_string(mod) + "u";
      const std::vector<KeyEvent> got = decode(kitty);
      ASSERT_LE(got.size(), 1u) << show(kitty);
      // With Shift alone the key gives its shifted character, like a PC.
      if (mod == 2 && !got.empty()) {
        const uint8_t ch = uint8_t(got[0].word & 0xFF);
        EXPECT_TRUE(ch == cp || (cp >= 'a' && cp <= 'z' && ch == cp - 32) || !(ch >= 'a' && ch <= 'z'))
            << show(kitty) << " gave " << show(got);
        EXPECT_GE(ch, 0x20) << show(kitty) << " gave " << show(got);
      }
    }
  }
}

// Reports that no key makes are dropped whole, however they arrive.
TEST(TerminalKeys, ReportsThatNoKeyMakesGiveNoKeys) {
  check({
      {"\x1b[M G%", {}},                      // X10 mouse: click at column 39, row 5
      {"\x1b[M#G%x", {{0x2D78, 0}}},          // and its release, then a key
      {"\x1b[M\xe0\xff\xff", {}},              // coordinates beyond 95
      {"\x1b[5;10R", {}},                     // cursor position report
      {"\x1b[25;80Rx", {{0x2D78, 0}}},
      {"\x1b[1;2R", {{0x5600, S}}},           // Shift+F3 as xterm sends it
      {"\x1b[R", {{0x3D00, 0}}},
      {"\x1bP>|XTerm(379)\x07", {}},          // string replies ended by BEL
      {"\x1b_Gi=1;OK\x07x", {{0x2D78, 0}}},
      {"\x1b^privacy\x07", {}},
      {"\x1b]4;1;rgb:aaaa/0000/0000\x07", {}},
      {"\x1b[?1036;2$y", {}},                 // DECRPM
      {"\x1b[?1036;1$yx", {{0x2D78, 0}}},
      {"\x1b[>41;379;0c", {}},                // secondary device attributes
      {"\x1b[2$", {{0x5200, S}}},             // rxvt's Shift+Insert stays a key
  });
}

// A string reply too long to be held is dropped up to its end; one broken
// by an Esc that is not its ending was keys.
TEST(TerminalKeys, LongAndBrokenStringReplies) {
  const std::string palette = "\x1b]4;" + std::string(3000, '1') + "\x1b\\x";
  EXPECT_EQ(decode(palette), (std::vector<KeyEvent>{{0x2D78, 0}}));
  const std::string belled = "\x1bP" + std::string(700, 'q') + "\ay";
  EXPECT_EQ(decode(belled), (std::vector<KeyEvent>{{0x1579, 0}}));
  check({
      {"\x1b]\x1b[A", {{0x1B00, A}, {0x4800, 0}}},  // Alt+] then Up
      {"\x1bPx\x1bOB", {{0x1900, A}, {0x2D78, 0}, {0x5000, 0}}},
  });
}

// The replies that the front end asks for at start are read, not typed.
TEST(TerminalKeys, RepliesForTheFrontEnd) {
  pc::KeyDecoder d;
  std::vector<KeyEvent> out;
  EXPECT_EQ(d.meta_escape_report(), -1);
  EXPECT_EQ(d.secondary_kind(), -1);
  const std::string in = "\x1b[?1036;2$y\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?64;1;2c";
  d.feed(in.data(), in.size(), 0, out);
  EXPECT_TRUE(out.empty()) << show(out);
  EXPECT_EQ(d.meta_escape_report(), 2);
  EXPECT_EQ(d.version_reply(), "XTerm(379)");
  EXPECT_EQ(d.secondary_kind(), 41);
  EXPECT_EQ(d.secondary_version(), 379);
  EXPECT_EQ(d.attribute_replies(), 1);
}

// ESC O and CSI with endless parameters are passed over up to their final
// byte: the decoder holds no more than a sequence, whatever comes.
TEST(TerminalKeys, EndlessParametersAreBounded) {
  for (const std::string head : {"\x1bO", "\x1b[", "\x1b[?", "\x1b]"}) {
    pc::KeyDecoder d;
    std::vector<KeyEvent> out;
    const std::string digits(4096, head == "\x1b]" ? 'x' : '1');
    d.feed(head.data(), head.size(), 0, out);
    for (int i = 0; i < 400; ++i) {
      d.feed(digits.data(), digits.size(), 0, out);
      ASSERT_LE(d.pending(), size_t(600)) << show(head);
    }
    const std::string end = head == "\x1b]" ? "\aq" : "Pq";
    d.feed(end.data(), end.size(), 0, out);
    EXPECT_EQ(out, (std::vector<KeyEvent>{{0x1071, 0}})) << show(head) << " gave " << show(out);
    EXPECT_EQ(d.pending(), 0u);
  }
  // Cut short by the timeout, the rest is typed again.
  pc::KeyDecoder d;
  std::vector<KeyEvent> out;
  const std::string longer = "\x1bO" + std::string(100, '2');
  d.feed(longer.data(), longer.size(), 0, out);
  EXPECT_TRUE(d.flush(pc::KeyDecoder::kEscTimeoutUs, out));
  d.feed("2", 1, 2 * pc::KeyDecoder::kEscTimeoutUs, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{{0x0332, 0}}));
}

// Streams of keys and replies as terminals send them, run through the
// decoder whole, split in two at every position, and byte by byte (gaps
// under the Esc timeout): each gives the same keys and the same replies.
TEST(TerminalKeys, AnySplitGivesTheSameKeysAsOneRead) {
  const std::string streams[] = {
      "\x1b]11;rgb:0000/0000/0000\x07a\x1b]10;rgb:ffff/ffff/ffff\x1b\\b",
      "\x1bP>|XTerm(379)\x1b\\\x1b_Gi=1;OK\x1b\\\x1b^pm\x07c",
      "\x1b[?1u\x1b[?1036;2$y\x1b[>41;379;0c\x1b[?64;1;2c\x1b[A",
      "\x1b[M G%\x1b[5;10R\x1b[1;2R\x1b[<0;10;5M\x1b[200~x\x1b[201~",
      "\x1bO2P\x1bOM\x1bOp\x1b[1;5D\x1b\x1b[A\x1b[[A\x1b[27;5;97~\x1b[97;5u",
      "\xc4\x8d\xe2\x96\x91\x1b\xc4\x8d\xe4" "a\xc4\x1b" "x\x1bx\x1b\x7f\x1b\r",
      "\x1b]x\x1b[B\x1bPq\x1bOA",
      "\x1bO" + std::string(80, '5') + "Aq\x1b[" + std::string(70, ';') + "~r",
      "\x1b]" + std::string(600, 'z') + "\x1b\\s\x1bP" + std::string(509, 'z') + "\x1b\\t",
  };
  auto run = [](const std::string& s, const std::vector<size_t>& cuts) {
    pc::KeyDecoder d;
    std::vector<KeyEvent> out;
    size_t from = 0;
    int64_t t = 0;
    for (size_t cut : cuts) {
      d.feed(s.data() + from, cut - from, t, out);
      EXPECT_FALSE(d.flush(t + pc::KeyDecoder::kEscTimeoutUs - 1, out));
      from = cut;
      t += pc::KeyDecoder::kEscTimeoutUs - 1;
    }
    d.feed(s.data() + from, s.size() - from, t, out);
    d.flush(t + pc::KeyDecoder::kEscTimeoutUs, out);
    return std::tuple(out, d.kitty_replies(), d.attribute_replies(), d.version_reply(),
                      d.secondary_kind(), d.meta_escape_report());
  };
  for (const std::string& s : streams) {
    const auto whole = run(s, {});
    EXPECT_FALSE(std::get<0>(whole).empty()) << show(s);
    for (size_t cut = 1; cut < s.size(); ++cut) {
      const auto split = run(s, {cut});
      EXPECT_EQ(std::get<0>(split), std::get<0>(whole)) << show(s) << " cut at " << cut << ": "
                                                        << show(std::get<0>(split)) << " vs " << show(std::get<0>(whole));
      EXPECT_EQ(split, whole) << show(s) << " cut at " << cut;
    }
    std::vector<size_t> every;
    for (size_t cut = 1; cut < s.size(); ++cut) every.push_back(cut);
    EXPECT_EQ(run(s, every), whole) << show(s) << " byte by byte";
  }
}

TEST(TerminalKeys, LoneEscWaitsForItsTimeout) {
  pc::KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed("\x1b", 1, 1000, out);
  EXPECT_TRUE(out.empty());
  // A lone Esc is decided 50 ms after it came.
  EXPECT_EQ(d.deadline(), 1000 + 50000);
  EXPECT_FALSE(d.flush(1000 + 49999, out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.flush(1000 + 50000, out));
  EXPECT_EQ(out, (std::vector<KeyEvent>{{0x011B, 0}}));
  EXPECT_EQ(d.deadline(), -1);
}

TEST(TerminalKeys, SequenceSplitAcrossReadsIsOneKey) {
  pc::KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed("\x1b", 1, 0, out);
  d.feed("[1;", 3, 20000, out);
  d.feed("5D", 2, 40000, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{{0x7300, C}}));
  d.feed("\xc4", 1, 50000, out);  // č in two reads
  d.feed("\x8d", 1, 60000, out);
  EXPECT_EQ(out.back(), (KeyEvent{0x277E, 0}));
  EXPECT_EQ(d.deadline(), -1);
}

TEST(TerminalKeys, EscapesDecidedAtTheTimeout) {
  check({
      {"\x1b\x1b", {{0x011B, 0}, {0x011B, 0}}},
      {"\x1b\x1bx", {{0x011B, 0}, {0x2D00, A}}},
      {"\x1b[1;5", {}},  // an incomplete sequence is dropped
      {"\x1b[A\x1b", {{0x4800, 0}, {0x011B, 0}}},
      {"\xc4", {}},
  });
}

// Kitty's protocol with event types, every key as an escape code and the
// text of the key: presses and repeats give the key, releases none, and the
// text decides the word where the key types one.
TEST(TerminalKeys, KittyEventTypes) {
  check({
      // ordinary keys: press, press with its type, repeat, release
      {"\x1b[97u", {{0x1E61, 0}}},            {"\x1b[97;1:1u", {{0x1E61, 0}}},
      {"\x1b[97;1:2u", {{0x1E61, 0}}},        {"\x1b[97;1:3u", {}},
      {"\x1b[97;;97u", {{0x1E61, 0}}},        {"\x1b[97;1:2;97u", {{0x1E61, 0}}},
      {"\x1b[97;2;65u", {{0x1E41, S}}},       {"\x1b[97;2:2;65u", {{0x1E41, S}}},
      {"\x1b[97;2:3u", {}},                   {"\x1b[50;2;34u", {{0x2822, S}}},
      {"\x1b[269;;269u", {{0x277E, 0}}},      {"\x1b[269;2;268u", {{0x275E, S}}},
      {"\x1b[113;;92u", {{0x2B5C, 0}}},       {"\x1b[0;;382u", {{0x2B60, 0}}},
      {"\x1b[97;;97:98u", {{0x1E61, 0}, {0x3062, 0}}},
      {"\x1b[32;;32u", {{0x3920, 0}}},        {"\x1b[32;1:3u", {}},
      // shortcuts and keys without text go by their code
      {"\x1b[97;5;97u", {{0x1E01, C}}},       {"\x1b[120;3:2u", {{0x2D00, A}}},
      {"\x1b[97;7;229u", {{0x0086, C | A}}},  {"\x1b[57400;129;49u", {{0x4F31, 0}}},
      {"\x1b[57400;129:3u", {}},              {"\x1b[13u", {{0x1C0D, 0}}},
      {"\x1b[13;1:2u", {{0x1C0D, 0}}},        {"\x1b[13;1:3u", {}},
      {"\x1b[9u", {{0x0F09, 0}}},             {"\x1b[127;1:3u", {}},
      // a lone Esc, its repeat and release
      {"\x1b[27u", {{0x011B, 0}}},            {"\x1b[27;1:2u", {{0x011B, 0}}},
      {"\x1b[27;1:3u", {}},
      // functional keys in their legacy forms
      {"\x1b[1;1:2A", {{0x4800, 0}}},         {"\x1b[1;1:3A", {}},
      {"\x1b[1;5:2D", {{0x7300, C}}},         {"\x1b[1;5:3D", {}},
      {"\x1b[5;5:2~", {{0x8400, C}}},         {"\x1b[2;1:3~", {}},
      {"\x1b[1;1:2P", {{0x3B00, 0}}},         {"\x1b[1;2:3P", {}},
      {"\x1b[15;1:3~", {}},
      // modifier keys give no key, pressed, repeated or released
      {"\x1b[57441;2u", {}},  {"\x1b[57441;2:2u", {}},  {"\x1b[57441;1:3u", {}},
      {"\x1b[57447;2u", {}},  {"\x1b[57447;2:2u", {}},  {"\x1b[57447;1:3u", {}},
      {"\x1b[57442;5u", {}},  {"\x1b[57442;5:2u", {}},  {"\x1b[57442;1:3u", {}},
      {"\x1b[57448;5u", {}},  {"\x1b[57448;5:2u", {}},  {"\x1b[57448;1:3u", {}},
      {"\x1b[57443;3u", {}},  {"\x1b[57443;3:2u", {}},  {"\x1b[57443;1:3u", {}},
      {"\x1b[57449;3u", {}},  {"\x1b[57449;3:2u", {}},  {"\x1b[57449;1:3u", {}},
      {"\x1b[57453u", {}},    {"\x1b[57453;1:3u", {}},  {"\x1b[57358;65u", {}},
  });
}

// The modifier keys held after the bytes: 0040:0017 bits in the low byte,
// left Ctrl and left Alt of 0040:0018 in the high byte.
TEST(TerminalKeys, KittyModifierKeysAreFollowed) {
  const struct {
    const char* bytes;
    uint16_t held;
  } cases[] = {
      {"", 0},
      {"\x1b[57441;2u", 0x0002},                            // left Shift
      {"\x1b[57441;2u\x1b[57441;2:2u", 0x0002},             // its repeat
      {"\x1b[57441;2u\x1b[57441;1:3u", 0},                  // and release
      {"\x1b[57447;2u", 0x0001},                            // right Shift
      {"\x1b[57441;2u\x1b[57447;2u", 0x0003},               // both
      {"\x1b[57441;2u\x1b[57447;2u\x1b[57441;2:3u", 0x0001},
      {"\x1b[57442;5u", 0x0104},                            // left Ctrl
      {"\x1b[57448;5u", 0x0004},                            // right Ctrl
      {"\x1b[57442;5u\x1b[57448;5u\x1b[57442;5:3u", 0x0004},
      {"\x1b[57443;3u", 0x0208},                            // left Alt
      {"\x1b[57449;3u", 0x0008},                            // right Alt
      {"\x1b[57453u", 0x0008},                              // AltGr
      {"\x1b[57453u\x1b[113;;92u", 0x0008},                 // stays while it types
      {"\x1b[57453u\x1b[57453;1:3u", 0},
      {"\x1b[57442;5u\x1b[57443;7u", 0x030C},               // Ctrl and Alt
      {"\x1b[57444;9u\x1b[57446;33u", 0},                   // Super and Meta are neither
      // a terminal that gives the modifiers as they were before the event
      {"\x1b[57441u", 0x0002},
      {"\x1b[57441u\x1b[57441;2:3u", 0},
      // the modifiers of other events catch up what went elsewhere
      {"\x1b[57441;2u\x1b[97u", 0},
      {"\x1b[57441;2u\x1b[97;1:3u", 0},
      {"\x1b[57441;2u\x1b[1;2:3A", 0x0002},
      {"\x1b[57447;2u\x1b[97;2;65u", 0x0001},
      {"\x1b[97;2;65u", 0x0002},                            // held since before: the left
      {"\x1b[97;5u", 0x0104},
      {"\x1b[1;3:2B", 0x0208},
      {"\x1b[57441;2u\x1b[57442;6u\x1b[57441;5:3u", 0x0104},
  };
  for (const auto& c : cases) {
    pc::KeyDecoder d;
    std::vector<KeyEvent> out;
    d.feed(c.bytes, std::strlen(c.bytes), 0, out);
    EXPECT_EQ(d.held_modifiers(), c.held) << show(c.bytes);
  }
}

// Esc under kitty's protocol is a whole sequence: taken at once, with no
// wait for what may follow, its release after it giving nothing.
TEST(TerminalKeys, KittyEscIsTakenAtOnce) {
  pc::KeyDecoder d;
  std::vector<KeyEvent> out;
  const std::string in = "\x1b[27u";
  d.feed(in.data(), in.size(), 0, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{{0x011B, 0}}));
  EXPECT_EQ(d.deadline(), -1);
  const std::string release = "\x1b[27;1:3u";
  d.feed(release.data(), release.size(), 10, out);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(d.deadline(), -1);
}

TEST(TerminalKeys, KittyReplyGivesTheFlags) {
  pc::KeyDecoder d;
  std::vector<KeyEvent> out;
  EXPECT_EQ(d.kitty_flags(), -1);
  d.feed("\x1b[?0u", 5, 0, out);
  EXPECT_EQ(d.kitty_flags(), 0);
  d.feed("\x1b[?27u", 6, 0, out);
  EXPECT_EQ(d.kitty_flags(), 27);
  EXPECT_EQ(d.kitty_replies(), 2);
  EXPECT_TRUE(out.empty());
}

}  // namespace
