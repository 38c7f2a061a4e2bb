#include "platform/pc/machine.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/pc/machine_state.h"

namespace pc {

namespace {

MachineState* g_state = nullptr;
bool g_state_mapped = false;  // g_state lives in shared memory
bool g_inherited = false;
int g_fd = -1;
std::unique_ptr<FrontEnd> g_front;
std::unique_ptr<TimeBase> g_time;

int64_t g_next_tick_us = 0;
bool g_interrupts_held = false;
bool g_in_tick = false;

constexpr int kMaxHandlers = 16;
constexpr uint16_t kHandlerSeg = 0x9F00;
InterruptHandler g_handlers[kMaxHandlers] = {};

[[noreturn]] void bad_address(uint16_t seg, uint16_t off, size_t len) {
  std::fprintf(stderr, "kalvir: no memory at %04X:%04X (%zu bytes)\n", seg, off, len);
  std::abort();
}

uint8_t* region(uint16_t seg, uint16_t off, size_t len) {
  if (!g_state) return nullptr;
  const size_t end = size_t(off) + len;
  switch (seg) {
    case kBiosDataSeg:
      return end <= kBiosDataSize ? g_state->bda + off : nullptr;
    case kColourVideoSeg:
      return end <= kColourVideoSize ? g_state->colour_video + off : nullptr;
    case kMonoVideoSeg:
      return end <= kMonoVideoSize ? g_state->mono_video + off : nullptr;
    case kRomSeg:
      if (off >= kRomDateOff && end <= size_t(kRomDateOff) + kRomDateSize)
        return g_state->rom_date + (off - kRomDateOff);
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
  std::memset(s, 0, sizeof *s);
  s->magic = kStateMagic;
  s->size = sizeof *s;
  // Equipment word: 80x25 colour adapter (bits 4-5 = 10b), one floppy.
  s->bda[kBdaEquipment] = 0x21;
  s->bda[kBdaEquipment + 1] = 0x00;
  s->bda[kBdaVideoMode] = 3;
  s->bda[kBdaColumns] = 80;
  s->bda[kBdaPageSize] = 0x00;
  s->bda[kBdaPageSize + 1] = 0x10;
  s->bda[kBdaRows] = 24;
  s->bda[kBdaCursorShape] = kCursorNormal & 0xFF;
  s->bda[kBdaCursorShape + 1] = kCursorNormal >> 8;
  auto put16 = [s](uint16_t off, uint16_t v) {
    s->bda[off] = uint8_t(v);
    s->bda[off + 1] = uint8_t(v >> 8);
  };
  put16(kBdaKbdHead, kBdaKbdBuffer);
  put16(kBdaKbdTail, kBdaKbdBuffer);
  put16(kBdaKbdBufStart, kBdaKbdBuffer);
  put16(kBdaKbdBufEndPtr, kBdaKbdBufferEnd);
  for (size_t i = 0; i < kColourVideoSize; i += 2) {
    s->colour_video[i] = ' ';
    s->colour_video[i + 1] = 0x07;
  }
  for (size_t i = 0; i < kMonoVideoSize; i += 2) {
    s->mono_video[i] = ' ';
    s->mono_video[i + 1] = 0x07;
  }
  std::memcpy(s->rom_date, "11/15/89", 8);
  for (auto& v : s->ivt) v = 0;
  s->ivt[0x1C] = kBiosTickEntry;
}

MachineState* attach_inherited() {
  const char* env = std::getenv(kMachineEnv);
  if (!env || !*env) return nullptr;
  char* end = nullptr;
  long fd = std::strtol(env, &end, 10);
  if (*end || fd < 0 || fd > 65535) return nullptr;
  struct stat st;
  if (fstat(int(fd), &st) != 0 || size_t(st.st_size) != sizeof(MachineState)) return nullptr;
  void* p = mmap(nullptr, sizeof(MachineState), PROT_READ | PROT_WRITE, MAP_SHARED, int(fd), 0);
  if (p == MAP_FAILED) return nullptr;
  auto* s = static_cast<MachineState*>(p);
  if (s->magic != kStateMagic || s->size != sizeof(MachineState)) {
    munmap(p, sizeof(MachineState));
    return nullptr;
  }
  g_fd = int(fd);
  return s;
}

MachineState* make_shared_state() {
  int fd = memfd_create("kalvir-machine", 0);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, sizeof(MachineState)) != 0) {
    close(fd);
    return nullptr;
  }
  void* p = mmap(nullptr, sizeof(MachineState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  g_fd = fd;
  auto* s = static_cast<MachineState*>(p);
  power_on(s);
  return s;
}

void release_state() {
  if (!g_state) return;
  if (g_state_mapped) {
    munmap(g_state, sizeof(MachineState));
  } else {
    delete g_state;
  }
  g_state = nullptr;
  g_state_mapped = false;
  if (g_fd >= 0) close(g_fd);
  g_fd = -1;
}

InterruptHandler handler_at(uint32_t far_address) {
  if ((far_address >> 16) != kHandlerSeg) return nullptr;
  uint32_t index = (far_address & 0xFFFF) / 4;
  if ((far_address & 3) || index >= kMaxHandlers) return nullptr;
  return g_handlers[index];
}

bool tick_handler_installed() {
  return g_state && handler_at(g_state->ivt[0x1C]) != nullptr;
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

uint8_t* video_page0() { return real_ptr(video_segment(), 0, 4000); }

uint32_t get_vector(uint8_t number) { return g_state ? g_state->ivt[number] : 0; }

void set_vector(uint8_t number, uint32_t far_address) {
  if (!g_state) return;
  bool had = tick_handler_installed();
  g_state->ivt[number] = far_address;
  if (number == 0x1C && !had && tick_handler_installed() && g_time)
    g_next_tick_us = g_time->mono_us() + kTickMicros;
}

uint32_t handler_address(InterruptHandler handler) {
  for (int i = 0; i < kMaxHandlers; ++i) {
    if (g_handlers[i] == handler || g_handlers[i] == nullptr) {
      g_handlers[i] = handler;
      return (uint32_t(kHandlerSeg) << 16) | uint32_t(i * 4);
    }
  }
  std::fprintf(stderr, "kalvir: too many interrupt handlers\n");
  std::abort();
}

int64_t dos_clock_offset_us() { return g_state ? g_state->dos_clock_offset_us : 0; }
void set_dos_clock_offset_us(int64_t offset) {
  if (g_state) g_state->dos_clock_offset_us = offset;
}

int speaker_hz() { return g_state ? g_state->speaker_hz : 0; }
void set_speaker_hz(int hz) {
  if (g_state) g_state->speaker_hz = hz;
}

// ---------------------------------------------------------------- keyboard

namespace {
uint16_t next_slot(uint16_t off) {
  uint16_t start = peekw(kBiosDataSeg, kBdaKbdBufStart);
  uint16_t end = peekw(kBiosDataSeg, kBdaKbdBufEndPtr);
  off = uint16_t(off + 2);
  return off >= end ? start : off;
}
}  // namespace

bool kbd_push(uint16_t key_word) {
  if (!g_state) return false;
  uint16_t tail = peekw(kBiosDataSeg, kBdaKbdTail);
  uint16_t next = next_slot(tail);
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
  if ((key_word >> 8) == 0x52 && ((key_word & 0xFF) == 0 || (key_word & 0xFF) == 0xE0))
    g_state->bda[kBdaKbdFlags0] ^= kFlagInsert;
  kbd_push(key_word);
}

// ---------------------------------------------------------------- lifetime

std::unique_ptr<TimeBase> make_real_time_base() { return std::make_unique<RealTimeBase>(); }

void power_up(std::unique_ptr<FrontEnd> front_end, std::unique_ptr<TimeBase> time_base,
              const BootOptions& options) {
  shutdown_machine();
  g_time = std::move(time_base);
  if (options.share_with_children) {
    g_state = attach_inherited();
    g_inherited = g_state != nullptr;
    if (!g_state) g_state = make_shared_state();
    g_state_mapped = g_state != nullptr;
  }
  if (!g_state) {
    g_state = new MachineState;
    power_on(g_state);
  }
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
  g_front.reset();
  g_inherited = false;
  release_state();
  g_time.reset();
  for (auto& h : g_handlers) h = nullptr;
}

int machine_fd() { return g_fd; }

bool machine_inherited() { return g_inherited; }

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
    g_front->shutdown();  // a test front end may throw here
  }
  std::exit(code);
}

// ----------------------------------------------------------------- waiting

void hold_interrupts(bool hold) {
  g_interrupts_held = hold;
  if (!hold && g_time) g_next_tick_us = g_time->mono_us() + kTickMicros;
}

void service_interrupts() {
  if (!g_state || !g_time || g_interrupts_held || g_in_tick) return;
  int64_t now = g_time->mono_us();
  if (now < g_next_tick_us) return;
  // One tick per entry; a program that was busy does not get a burst.
  int64_t behind = (now - g_next_tick_us) / kTickMicros + 1;
  g_next_tick_us += behind * kTickMicros;
  uint32_t ticks = uint32_t(peekw(kBiosDataSeg, kBdaTimerTicks)) |
                   (uint32_t(peekw(kBiosDataSeg, kBdaTimerTicks + 2)) << 16);
  ticks += uint32_t(behind);
  pokew(kBiosDataSeg, kBdaTimerTicks, uint16_t(ticks));
  pokew(kBiosDataSeg, kBdaTimerTicks + 2, uint16_t(ticks >> 16));
  if (InterruptHandler h = handler_at(g_state->ivt[0x1C])) {
    g_in_tick = true;
    h();
    g_in_tick = false;
  }
}

namespace {
// The next moment the program has to wake for a timer tick, or -1.
int64_t tick_deadline() {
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

void wait_ms(int64_t ms, WaitKind kind) {
  if (ms < 0) ms = 0;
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
