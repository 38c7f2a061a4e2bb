/*
 * Drives the emulated PC without a terminal: queued keys and steps are handed over one at a time
 * when the program looks or waits for input, and a timed wait moves a virtual clock to its
 * deadline instead of sleeping. boot_headless ties the front end to a time source that reads this
 * clock, boots the machine with both and records the pointer that headless() returns, so it has to
 * run first. The cell helpers read video page 0 directly.
 */
#include "platform/headless/headless.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/boot.h"
#include "platform/pc/code_page.h"
#include "platform/pc/console.h"
#include "platform/pc/machine_state.h"
#include "platform/pc/text_screen.h"

namespace pc {

namespace {

// Not an owner: boot takes over the object. Null until boot_headless has run.
Headless* g_headless = nullptr;

// A program that waits this long for a key with none queued (a clock
// ticking meanwhile) is taken as waiting for good.
constexpr int64_t kIdleLimitUs = 3600LL * 1000000;

}  // namespace

class HeadlessTime final : public TimeBase {
 public:
  explicit HeadlessTime(Headless* h) : h_(h) {}
  int64_t mono_us() override { return h_->now_us(); }
  int64_t host_wall_us() override { return h_->host_wall_us(); }

 private:
  Headless* h_;
};

void Headless::queue_key(uint16_t key_word) { queue_.push_back({false, key_word, {}}); }

void Headless::queue_step(std::function<void()> step) { queue_.push_back({true, 0, std::move(step)}); }

bool Headless::take_one() {
  if (next_ >= queue_.size()) return false;
  // The entry is moved out and next_ advanced before it runs, because a step may queue more input,
  // which can reallocate the vector, or wait for input itself and must then get the following
  // entry.
  Input in = std::move(queue_[next_++]);
  if (in.is_step) {
    in.step();
  } else {
    deliver_key(in.key);
  }
  return true;
}

void Headless::poll_input() {
  // Keys are typed one at a time: each arrives when the program looks.
  if (kbd_count() == 0) take_one();
}

void Headless::wait_input(int64_t deadline_us, WaitKind kind) {
  if (kind == WaitKind::Key) {
    if (kbd_count() == 0 && take_one()) {
      idle_key_wait_us_ = 0;
      return;
    }
    // A negative deadline sets no time limit, so no clock step could end this wait.
    if (deadline_us < 0) throw NoMoreInput{};
    int64_t step = deadline_us > now_us_ ? deadline_us - now_us_ : 0;
    // Only an entry taken just above resets this sum, so many short waits add up to the limit.
    idle_key_wait_us_ += step;
    if (idle_key_wait_us_ > kIdleLimitUs) throw NoMoreInput{};
  }
  // A deadline already past leaves the clock alone; time never runs backwards here.
  if (deadline_us > now_us_) {
    waited_[int(kind)] += deadline_us - now_us_;
    now_us_ = deadline_us;
  }
}

void Headless::shutdown() { throw ProgramExit{0}; }

Headless& boot_headless(const HeadlessOptions& options) {
  auto front = std::make_unique<Headless>();
  Headless* h = front.get();
  h->set_host_wall_us(options.host_wall_us);
  auto time = std::make_unique<HeadlessTime>(h);
  BootOptions boot_options;
  boot_options.share_with_children = options.share_with_children;
  boot(std::move(front), std::move(time), boot_options);
  // The console's window and colour live outside the machine and would otherwise carry over from
  // an earlier boot.
  console_reset();
  g_headless = h;
  return *h;
}

Headless& headless() { return *g_headless; }

// Row 2, column 3 is cell 82: its character is byte 164, its attribute byte 165.
uint8_t cell_char(int row, int col) { return video_page0()[((row - 1) * kTextColumns + (col - 1)) * 2]; }

uint8_t cell_attr(int row, int col) { return video_page0()[((row - 1) * kTextColumns + (col - 1)) * 2 + 1]; }

std::string row_text(int row, int col, int len) {
  std::string s;
  for (int c = col; c < col + len && c <= kTextColumns; ++c) s.push_back(char(cell_char(row, c)));
  return s;
}

std::string screen_text(int left, int top, int right, int bottom) {
  std::string s;
  for (int r = std::max(top, 1); r <= std::min(bottom, kTextRows); ++r) {
    for (int c = std::max(left, 1); c <= std::min(right, kTextColumns); ++c) s += pc_glyph(cell_char(r, c));
    s += '\n';
  }
  return s;
}

uint16_t key_char(uint8_t ch) {
  static const char* const rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
  // Scan codes run on along a key row: 'e' is at index 2 of the second row, so 0x10 + 2 gives the
  // word 0x1265.
  static const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2C};
  static const char* const shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "ZXCVBNM<>?"};
  if (ch == ' ') return 0x3920;
  if (ch == 13) return kKeyEnter;
  if (ch == 27) return kKeyEsc;
  if (ch == 8) return kKeyBackspace;
  if (ch == 9) return kKeyTab;
  if (ch == '\\') return 0x2B5C;
  if (ch == '|') return 0x2B7C;
  for (int r = 0; r < 4; ++r) {
    // strchr also finds the terminating zero, so ch 0 has to be excluded.
    if (const char* p = std::strchr(rows[r], ch); p && ch) return uint16_t(((first[r] + (p - rows[r])) << 8) | ch);
    if (const char* p = std::strchr(shifted[r], ch); p && ch)
      return uint16_t(((first[r] + (p - shifted[r])) << 8) | ch);
  }
  // 3 maps to 'c', index 2 in the row from 0x2C, giving 0x2E03. Codes 8, 9 and 13 have already
  // returned as Backspace, Tab and Enter.
  if (ch >= 1 && ch <= 26) {  // Ctrl+letter
    const char letter = char('a' + ch - 1);
    const char* p = std::strchr(rows[1], letter);
    int r = 1;
    if (!p) {
      p = std::strchr(rows[2], letter);
      r = 2;
    }
    if (!p) {
      p = std::strchr(rows[3], letter);
      r = 3;
    }
    if (p) return uint16_t(((first[r] + (p - rows[r])) << 8) | ch);
  }
  return ch;  // typed with Alt and the keypad: scan code 0
}

uint16_t key_ext(uint8_t scan) { return uint16_t(scan << 8); }

}  // namespace pc
