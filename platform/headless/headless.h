// Front end for tests: no terminal, virtual time. A test queues keys, runs a
// routine, and reads video memory, the cursor, the tone log and the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace pc {

// Thrown when the program waits for a key and the test queued none: the
// routine under test is still waiting.
struct NoMoreInput {};
// Thrown by exit_program under the headless front end.
struct ProgramExit {
  int code;
};

struct ToneEvent {
  int64_t at_us;  // virtual monotonic time
  int hz;         // 0: speaker off
};

class Headless final : public FrontEnd {
 public:
  // Keys: a BIOS key word (scan << 8 | char), or a step run when the
  // program next waits for input (to look at the screen mid-call).
  void queue_key(uint16_t key_word);
  void queue_step(std::function<void()> step);

  int64_t now_us() const { return now_us_; }
  void advance_us(int64_t us) { now_us_ += us; }
  // Host local time that the virtual clock starts from.
  void set_host_wall_us(int64_t us) { wall_start_us_ = us; }
  int64_t host_wall_us() const { return wall_start_us_ + now_us_; }

  const std::vector<ToneEvent>& tones() const { return tones_; }
  int bells() const { return bells_; }
  int presents() const { return presents_; }
  int children_released() const { return released_; }
  // Virtual time that the program spent waiting, by kind.
  int64_t waited_us(WaitKind kind) const { return waited_[int(kind)]; }

  // Runs at every present (to see what a frame would show).
  void on_present(std::function<void()> fn) { on_present_ = std::move(fn); }

  void present() override {
    ++presents_;
    if (on_present_) on_present_();
  }
  void wait_input(int64_t deadline_us, WaitKind kind) override;
  void poll_input() override;
  void tone(int hz) override { tones_.push_back({now_us_, hz}); }
  void bell() override { ++bells_; }
  void release_for_child() override { ++released_; }
  void reclaim_after_child() override {}
  void shutdown() override;
  void end_now(int code) override { throw ProgramExit{code}; }
  void end_normally(int code) override { throw ProgramExit{code}; }

 private:
  friend class HeadlessTime;
  struct Input {
    bool is_step;
    uint16_t key;
    std::function<void()> step;
  };
  bool take_one();

  std::vector<Input> queue_;
  size_t next_ = 0;
  int64_t now_us_ = 0;
  int64_t wall_start_us_ = 0;
  int64_t waited_[4] = {};
  int64_t idle_key_wait_us_ = 0;
  std::vector<ToneEvent> tones_;
  int bells_ = 0;
  int presents_ = 0;
  std::function<void()> on_present_;
  int released_ = 0;
};

struct HeadlessOptions {
  // Wednesday 20 December 1995, 10:00:00 local time, as microseconds.
  int64_t host_wall_us = 819453600LL * 1000000;
  // Keep the machine in shared memory, so that child programs of the swap
  // facility run on it.
  bool share_with_children = false;
};

// Boots a fresh machine on the headless front end and returns it.
Headless& boot_headless(const HeadlessOptions& options = {});
// The headless front end of the current boot.
Headless& headless();

// Cell helpers for tests: row and column count from 1.
uint8_t cell_char(int row, int col);
uint8_t cell_attr(int row, int col);
// Characters of one row from col, length len (0 bytes included).
std::string row_text(int row, int col = 1, int len = 80);
// The rectangle left..right x top..bottom (screen coordinates) as a reader
// sees it: the glyph of every cell in UTF-8 (pc_glyph), each row ended by a
// line feed. Cells off the screen are left out.
std::string screen_text(int left, int top, int right, int bottom);
// Key words as a PC keyboard gives them.
uint16_t key_char(uint8_t ch);          // scan code of the key for a letter/digit, or 0
uint16_t key_ext(uint8_t scan);         // extended key: char 0
constexpr uint16_t kKeyEnter = 0x1C0D;
constexpr uint16_t kKeyEsc = 0x011B;
constexpr uint16_t kKeyBackspace = 0x0E08;
constexpr uint16_t kKeyTab = 0x0F09;
constexpr uint16_t kKeyF1 = 0x3B00;
constexpr uint16_t kKeyHome = 0x4700;
constexpr uint16_t kKeyUp = 0x4800;
constexpr uint16_t kKeyPgUp = 0x4900;
constexpr uint16_t kKeyLeft = 0x4B00;
constexpr uint16_t kKeyRight = 0x4D00;
constexpr uint16_t kKeyEnd = 0x4F00;
constexpr uint16_t kKeyDown = 0x5000;
constexpr uint16_t kKeyPgDn = 0x5100;
constexpr uint16_t kKeyIns = 0x5200;
constexpr uint16_t kKeyDel = 0x5300;
constexpr uint16_t kKeyCtrlPgDn = 0x7600;
constexpr uint16_t kKeyCtrlPgUp = 0x8400;

}  // namespace pc
