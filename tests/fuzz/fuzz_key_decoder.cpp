// The terminal key decoder: any split of a byte stream into reads that come
// closer together than the Esc timeout gives the same keys as one read.
//
// Input: two bytes that choose the Backspace setting and the splits, then
// the stream.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/terminal.h"
#include "fuzz_support.h"

namespace {

// Keys from index first on, at most eight of them.
std::string describe(const std::vector<pc::KeyEvent>& keys, size_t first) {
  std::string s;
  char buf[16];
  for (size_t i = first; i < keys.size() && i < first + 8; ++i) {
    std::snprintf(buf, sizeof buf, "%04X/%02X ", keys[i].word, keys[i].mods);
    s += buf;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool bs_is_del = data[0] & 1;
  std::minstd_rand split(uint32_t(data[0]) << 8 | data[1]);
  const uint8_t* stream = data + 2;
  const size_t len = size - 2;
  constexpr int64_t kTimeout = pc::KeyDecoder::kEscTimeoutUs;

  pc::KeyDecoder whole(bs_is_del);
  std::vector<pc::KeyEvent> one;
  whole.feed(stream, len, 0, one);
  whole.flush(kTimeout, one);

  pc::KeyDecoder parts(bs_is_del);
  std::vector<pc::KeyEvent> many;
  int64_t now = 0;
  for (size_t at = 0; at < len;) {
    // Mostly short reads, now and then a long one.
    const size_t want = split() % 8 == 0 ? 1 + split() % 64 : 1 + split() % 4;
    const size_t n = want < len - at ? want : len - at;
    parts.feed(stream + at, n, now, many);
    at += n;
    const int64_t next = now + 1 + int64_t(split() % (kTimeout - 1));
    // The front end decides what waits when its deadline comes before the
    // next read; with every gap under the timeout it never should.
    if (const int64_t due = parts.deadline(); due >= 0 && due <= next) parts.flush(due, many);
    now = next;
  }
  parts.flush(now + kTimeout, many);

  if (one != many) {
    size_t at = 0;
    while (at < one.size() && at < many.size() && one[at] == many[at]) ++at;
    fuzz::fail("split reads differ from key", std::to_string(at) + " on:\n one read: " + describe(one, at) +
                                                  "\n split:    " + describe(many, at));
  }
  if (whole.kitty_replies() != parts.kitty_replies() || whole.attribute_replies() != parts.attribute_replies())
    fuzz::fail("terminal replies counted differently");
  if (whole.deadline() != -1 || parts.deadline() != -1) fuzz::fail("bytes left after the last flush");
  return 0;
}
