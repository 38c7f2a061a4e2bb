/*
 * Emulates the PC's memory, keyboard buffer and timer over one state block, and supplies the loops
 * in which a program waits. Access by segment and offset goes through region(), which maps it into
 * the block or refuses it; the keyboard ring and the tick count live in that memory too.
 * power_up() has to come first, since it sets the block, front end and time base that
 * shutdown_machine() drops. The wait loops run due ticks, look for keys, present the screen and
 * sleep until input or the next deadline.
 */
#include "platform/pc/machine.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/pc/handover.h"
#include "platform/pc/machine_state.h"
#include "platform/pc/text_screen.h"

namespace pc {

namespace {

MachineState* g_state = nullptr;
std::unique_ptr<FrontEnd> g_front;
std::unique_ptr<TimeBase> g_time;

// Monotonic time at which the next tick is due. It restarts from the present at power up, when
// held interrupts are released and when a first native tick handler is installed.
int64_t g_next_tick_us = 0;
bool g_interrupts_held = false;
bool g_in_tick = false;

constexpr int kMaxHandlers = 16;
// Far addresses in this segment stand for slots of g_handlers, four bytes apart: 9F00:0008 is slot
// 2. region() knows no such segment, so they can't be read as memory.
constexpr uint16_t kHandlerSeg = 0x9F00;
InterruptHandler g_handlers[kMaxHandlers] = {};

[[noreturn]] void bad_address(uint16_t seg, uint16_t off, size_t len) {
  std::fprintf(stderr, "kalvir: no memory at %04X:%04X (%zu bytes)\n", seg, off, len);
  std::abort();
}

uint8_t* region(uint16_t seg, uint16_t off, size_t len) {
  if (!g_state) return nullptr;
  // Summed as size_t so that a range running past FFFF fails the bounds checks instead of
  // wrapping: FFFF plus 2 bytes gives 10001h.
  const size_t end = size_t(off) + len;
  switch (seg) {
    case kBiosDataSeg:
      return end <= kBiosDataSize ? g_state->hw.bda + off : nullptr;
    case kColourVideoSeg:
      return end <= kColourVideoSize ? g_state->hw.colour_video + off : nullptr;
    case kMonoVideoSeg:
      return end <= kMonoVideoSize ? g_state->hw.mono_video + off : nullptr;
    case kRomSeg:
      if (off >= kRomDateOff && end <= size_t(kRomDateOff) + kRomDateSize)
        return g_state->hw.rom_date + (off - kRomDateOff);
      return nullptr;
    default:
      return nullptr;
  }
}

// Every build stops at an address that no region holds.
uint8_t* checked(uint16_t seg, uint16_t off, size_t len) {
  uint8_t* p = region(seg, off, len);
  if (!p) bad_address(seg, off, len);
  return p;
}

void power_on(MachineState* s) {
  // Clears the DOS and hand-over parts as well as the hardware, so a repeated power-on loses the
  // recorded directories and any keys handed on.
  std::memset(s, 0, sizeof *s);
  s->magic = kStateMagic;
  s->layout = kStateLayout;
  s->size = sizeof *s;
  uint8_t* bda = s->hw.bda;
  // Equipment word: 80x25 colour adapter (bits 4-5 = 10b), one floppy.
  bda[kBdaEquipment] = 0x21;
  bda[kBdaEquipment + 1] = 0x00;
  bda[kBdaVideoMode] = 3;
  bda[kBdaColumns] = kTextColumns;
  bda[kBdaPageSize] = 0x00;
  bda[kBdaPageSize + 1] = 0x10;
  bda[kBdaRows] = kTextRows - 1;  // rows less one
  bda[kBdaCursorShape] = kCursorNormal & 0xFF;
  bda[kBdaCursorShape + 1] = kCursorNormal >> 8;
  auto put16 = [bda](uint16_t off, uint16_t v) {
    bda[off] = uint8_t(v);
    bda[off + 1] = uint8_t(v >> 8);
  };
  put16(kBdaKbdHead, kBdaKbdBuffer);
  put16(kBdaKbdTail, kBdaKbdBuffer);
  put16(kBdaKbdBufStart, kBdaKbdBuffer);
  put16(kBdaKbdBufEndPtr, kBdaKbdBufferEnd);
  for (size_t i = 0; i < kColourVideoSize; i += 2) {
    s->hw.colour_video[i] = ' ';
    s->hw.colour_video[i + 1] = 0x07;
  }
  for (size_t i = 0; i < kMonoVideoSize; i += 2) {
    s->hw.mono_video[i] = ' ';
    s->hw.mono_video[i + 1] = 0x07;
  }
  std::memcpy(s->hw.rom_date, "11/15/89", 8);
  for (auto& v : s->hw.ivt) v = 0;
  // Its segment is F000, not kHandlerSeg, so handler_at() finds no routine and ticks are just
  // counted until a program sets the vector.
  s->hw.ivt[kTimerTickVector] = kBiosTickEntry;
}

InterruptHandler handler_at(uint32_t far_address) {
  if ((far_address >> 16) != kHandlerSeg) return nullptr;
  uint32_t index = (far_address & 0xFFFF) / 4;
  if ((far_address & 3) || index >= kMaxHandlers) return nullptr;
  return g_handlers[index];
}

bool tick_handler_installed() {
  return g_state && handler_at(g_state->hw.ivt[kTimerTickVector]) != nullptr;
}

class RealTimeBase final : public TimeBase {
 public:
  int64_t mono_us() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  }
  int64_t host_wall_us() override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t t = ts.tv_sec;
    tm local;
    localtime_r(&t, &local);
    return (int64_t(ts.tv_sec) + local.tm_gmtoff) * 1000000 + ts.tv_nsec / 1000;
  }
};

}  // namespace

MachineState* state() { return g_state; }

// ------------------------------------------------------------------ memory

bool valid_address(uint16_t seg, uint16_t off, size_t len) { return region(seg, off, len) != nullptr; }

uint8_t peek(uint16_t seg, uint16_t off) { return *checked(seg, off, 1); }

void poke(uint16_t seg, uint16_t off, uint8_t value) { *checked(seg, off, 1) = value; }

uint16_t peekw(uint16_t seg, uint16_t off) {
  const uint8_t* p = checked(seg, off, 2);
  return uint16_t(p[0] | (p[1] << 8));
}

void pokew(uint16_t seg, uint16_t off, uint16_t value) {
  uint8_t* p = checked(seg, off, 2);
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
}

uint8_t* real_ptr(uint16_t seg, uint16_t off, size_t len) { return checked(seg, off, len); }

uint16_t video_segment() {
  return (peek(kBiosDataSeg, kBdaEquipment) & 0x30) == 0x30 ? kMonoVideoSeg : kColourVideoSeg;
}

uint8_t* video_page0() { return real_ptr(video_segment(), 0, kTextScreenBytes); }

uint32_t get_vector(uint8_t number) { return g_state ? g_state->hw.ivt[number] : 0; }

void set_vector(uint8_t number, uint32_t far_address) {
  if (!g_state) return;
  bool had = tick_handler_installed();
  g_state->hw.ivt[number] = far_address;
  // The first native handler gets a full tick period before its first call; replacing one native
  // handler with another keeps the running phase.
  if (number == kTimerTickVector && !had && tick_handler_installed() && g_time)
    g_next_tick_us = g_time->mono_us() + kTickMicros;
}

uint32_t handler_address(InterruptHandler handler) {
  for (int i = 0; i < kMaxHandlers; ++i) {
    // Slots fill from the front and are emptied only by shutdown_machine(), so the first empty one
    // ends the search and a known handler gets its old address again.
    if (g_handlers[i] == handler || g_handlers[i] == nullptr) {
      g_handlers[i] = handler;
      return (uint32_t(kHandlerSeg) << 16) | uint32_t(i * 4);
    }
  }
  std::fprintf(stderr, "kalvir: too many interrupt handlers\n");
  std::abort();
}

int64_t dos_clock_offset_us() { return g_state ? g_state->dos.clock_offset_us : 0; }
void set_dos_clock_offset_us(int64_t offset) {
  if (g_state) g_state->dos.clock_offset_us = offset;
}

int speaker_hz() { return g_state ? g_state->hw.speaker_hz : 0; }
void set_speaker_hz(int hz) {
  if (g_state) g_state->hw.speaker_hz = hz;
}

// ---------------------------------------------------------------- keyboard

namespace {
uint16_t next_slot(uint16_t off) {
  uint16_t start = peekw(kBiosDataSeg, kBdaKbdBufStart);
  uint16_t end = peekw(kBiosDataSeg, kBdaKbdBufEndPtr);
  off = uint16_t(off + 2);
  // The last slot, 3C, steps to 3E, which is the end, and so wraps to 1E.
  return off >= end ? start : off;
}
}  // namespace

bool kbd_push(uint16_t key_word) {
  if (!g_state) return false;
  uint16_t tail = peekw(kBiosDataSeg, kBdaKbdTail);
  uint16_t next = next_slot(tail);
  // One of the 16 slots stays empty, or a full ring would look like an empty one; that leaves 15
  // keys.
  if (next == peekw(kBiosDataSeg, kBdaKbdHead)) return false;
  pokew(kBiosDataSeg, tail, key_word);
  pokew(kBiosDataSeg, kBdaKbdTail, next);
  return true;
}

bool kbd_peek(uint16_t* key_word) {
  if (!g_state) return false;
  uint16_t head = peekw(kBiosDataSeg, kBdaKbdHead);
  if (head == peekw(kBiosDataSeg, kBdaKbdTail)) return false;
  if (key_word) *key_word = peekw(kBiosDataSeg, head);
  return true;
}

bool kbd_pop(uint16_t* key_word) {
  if (!kbd_peek(key_word)) return false;
  uint16_t head = peekw(kBiosDataSeg, kBdaKbdHead);
  pokew(kBiosDataSeg, kBdaKbdHead, next_slot(head));
  return true;
}

int kbd_count() {
  if (!g_state) return 0;
  int n = 0;
  uint16_t head = peekw(kBiosDataSeg, kBdaKbdHead);
  uint16_t tail = peekw(kBiosDataSeg, kBdaKbdTail);
  // The bound ends the count when head and tail can never meet, as with a tail poked to an odd
  // offset.
  while (head != tail && n < 32) {
    head = next_slot(head);
    ++n;
  }
  return n;
}

void kbd_clear() {
  if (!g_state) return;
  pokew(kBiosDataSeg, kBdaKbdHead, peekw(kBiosDataSeg, kBdaKbdTail));
}

void deliver_key(uint16_t key_word) {
  if (!g_state) return;
  // Insert comes as 5200 or 52E0; 5230, a digit 0 with the same scan code, leaves the state alone.
  // The toggle happens even if a full buffer then drops the key.
  if ((key_word >> 8) == 0x52 && ((key_word & 0xFF) == 0 || (key_word & 0xFF) == 0xE0))
    g_state->hw.bda[kBdaKbdFlags0] ^= kFlagInsert;
  kbd_push(key_word);
}

// ---------------------------------------------------------------- lifetime

std::unique_ptr<TimeBase> make_real_time_base() { return std::make_unique<RealTimeBase>(); }

void power_up(std::unique_ptr<FrontEnd> front_end, std::unique_ptr<TimeBase> time_base,
              const BootOptions& options) {
  shutdown_machine();
  g_time = std::move(time_base);
  bool fresh = true;
  g_state = open_machine_state(options.share_with_children, &fresh);
  // An inherited block keeps the parent's screen, keys and vectors; powering on would wipe them.
  if (fresh) power_on(g_state);
  g_front = std::move(front_end);
  g_next_tick_us = g_time->mono_us() + kTickMicros;
  g_interrupts_held = false;
}

void power_on_again() {
  if (g_state) power_on(g_state);
}

bool booted() { return g_state != nullptr; }

FrontEnd& front_end() {
  assert(g_front);
  return *g_front;
}

TimeBase& time_base() {
  assert(g_time);
  return *g_time;
}

void shutdown_machine() {
  // The front end goes first, while the state block is still there for its destructor. Emptying
  // the handler table below makes far addresses given out earlier resolve to nothing.
  g_front.reset();
  close_machine_state();
  g_state = nullptr;
  g_time.reset();
  for (auto& h : g_handlers) h = nullptr;
}

namespace {
void (*g_terminal_release)() = nullptr;
}  // namespace

void set_terminal_release(void (*release)()) { g_terminal_release = release; }

void release_terminal_now() {
  if (g_terminal_release) g_terminal_release();
}

void exit_program(int code) {
  if (g_front) {
    g_front->present();
    g_front->end_normally(code);  // a test front end may throw here
  }
  std::exit(code);
}

// ----------------------------------------------------------------- waiting

void hold_interrupts(bool hold) {
  g_interrupts_held = hold;
  // The held time is not made up afterwards: the next tick comes one full period after release.
  if (!hold && g_time) g_next_tick_us = g_time->mono_us() + kTickMicros;
}

void service_interrupts() {
  // g_in_tick keeps a handler that itself waits or services interrupts from being entered again.
  if (!g_state || !g_time || g_interrupts_held || g_in_tick) return;
  int64_t now = g_time->mono_us();
  if (now < g_next_tick_us) return;
  // One tick per entry; a program that was busy does not get a burst.
  int64_t behind = (now - g_next_tick_us) / kTickMicros + 1;
  // With a tick due at 54925 and now at 200000, behind is 3: the count rises by 3, the handler
  // runs once and the next tick is due at 219700, still on the original beat.
  g_next_tick_us += behind * kTickMicros;
  uint32_t ticks = uint32_t(peekw(kBiosDataSeg, kBdaTimerTicks)) |
                   (uint32_t(peekw(kBiosDataSeg, kBdaTimerTicks + 2)) << 16);
  ticks += uint32_t(behind);
  pokew(kBiosDataSeg, kBdaTimerTicks, uint16_t(ticks));
  pokew(kBiosDataSeg, kBdaTimerTicks + 2, uint16_t(ticks >> 16));
  if (InterruptHandler h = handler_at(g_state->hw.ivt[kTimerTickVector])) {
    g_in_tick = true;
    h();
    g_in_tick = false;
  }
}

namespace {
// The next moment the program has to wake for a timer tick, or -1.
int64_t tick_deadline() {
  // Without a native handler nothing has to run on time, so the wait may sleep through ticks;
  // service_interrupts() adds the missed ones later.
  if (g_interrupts_held || !tick_handler_installed()) return -1;
  return g_next_tick_us;
}
}  // namespace

void wait_for_key() {
  for (;;) {
    service_interrupts();
    g_front->poll_input();
    if (kbd_count() > 0) return;
    g_front->present();
    g_front->wait_input(tick_deadline(), WaitKind::Key);
  }
}

void wait_for_key_or_shift(uint8_t flags_seen) {
  for (;;) {
    service_interrupts();
    g_front->poll_input();
    g_front->refresh_shift_state();
    if (kbd_count() > 0 || peek(kBiosDataSeg, kBdaKbdFlags0) != flags_seen) return;
    g_front->present();
    int64_t deadline = tick_deadline();
    const int64_t every = g_front->shift_read_every_us();
    if (every >= 0) {
      const int64_t next = g_time->mono_us() + every;
      // A deadline of -1 means none, so it gives way to the next flag reading; otherwise the
      // earlier of the two wins.
      if (deadline < 0 || next < deadline) deadline = next;
    }
    g_front->wait_input(deadline, WaitKind::Key);
  }
}

void wait_ms(int64_t ms, WaitKind kind) {
  if (ms < 0) ms = 0;
  // An absolute time, so waking early for a key or a tick does not lengthen the wait. Negative ms
  // counts as 0: a due tick still runs, and no sleep follows.
  const int64_t deadline = g_time->mono_us() + ms * 1000;
  g_front->present();
  for (;;) {
    service_interrupts();
    if (g_time->mono_us() >= deadline) return;
    int64_t t = tick_deadline();
    g_front->wait_input(t >= 0 && t < deadline ? t : deadline, kind);
  }
}

}  // namespace pc
