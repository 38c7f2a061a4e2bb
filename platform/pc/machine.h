// The emulated PC: real-mode memory regions, the keyboard buffer, the time
// base, interrupt delivery and the front end that shows the machine.
//
// One machine per terminal. Its state is one flat block without pointers that
// the swap facility shares with every child program; a program started on its
// own makes a fresh machine. Nothing here is touched by a second thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pc {

// ---------------------------------------------------------------- memory map

constexpr uint16_t kBiosDataSeg = 0x0040;
constexpr uint16_t kColourVideoSeg = 0xB800;
constexpr uint16_t kMonoVideoSeg = 0xB000;
constexpr uint16_t kRomSeg = 0xF000;
constexpr uint16_t kRomDateOff = 0xFFF5;

constexpr size_t kBiosDataSize = 0x100;       // 0040:0000 .. 0040:00FF
constexpr size_t kColourVideoSize = 0x8000;   // 8 pages of 4 KB
constexpr size_t kMonoVideoSize = 0x1000;     // one page
constexpr size_t kRomDateSize = 8;            // "MM/DD/YY"

// INT 1Ch, which the BIOS calls at every timer tick: a program hooks it to
// run a routine of its own at each tick.
constexpr uint8_t kTimerTickVector = 0x1C;

// Offsets in the BIOS data area.
constexpr uint16_t kBdaEquipment = 0x10;
constexpr uint16_t kBdaKbdFlags0 = 0x17;
constexpr uint16_t kBdaKbdFlags1 = 0x18;
constexpr uint16_t kBdaKbdHead = 0x1A;
constexpr uint16_t kBdaKbdTail = 0x1C;
constexpr uint16_t kBdaKbdBuffer = 0x1E;      // 16 words, 1E..3D
constexpr uint16_t kBdaKbdBufferEnd = 0x3E;
constexpr uint16_t kBdaVideoMode = 0x49;
constexpr uint16_t kBdaColumns = 0x4A;
constexpr uint16_t kBdaPageSize = 0x4C;
constexpr uint16_t kBdaPageStart = 0x4E;
constexpr uint16_t kBdaCursorPos = 0x50;      // 8 words, column then row
constexpr uint16_t kBdaCursorShape = 0x60;    // end line, then start line
constexpr uint16_t kBdaActivePage = 0x62;
constexpr uint16_t kBdaTimerTicks = 0x6C;
constexpr uint16_t kBdaWarmFlag = 0x72;
constexpr uint16_t kBdaKbdBufStart = 0x80;
constexpr uint16_t kBdaKbdBufEndPtr = 0x82;
constexpr uint16_t kBdaRows = 0x84;

// Keyboard flag bits of 0040:0017.
constexpr uint8_t kFlagRightShift = 0x01;
constexpr uint8_t kFlagLeftShift = 0x02;
constexpr uint8_t kFlagCtrl = 0x04;
constexpr uint8_t kFlagAlt = 0x08;
constexpr uint8_t kFlagScrollLock = 0x10;
constexpr uint8_t kFlagNumLock = 0x20;
constexpr uint8_t kFlagCapsLock = 0x40;
constexpr uint8_t kFlagInsert = 0x80;
// Held-key bits of 0040:0018.
constexpr uint8_t kFlag1LeftCtrl = 0x01;
constexpr uint8_t kFlag1LeftAlt = 0x02;

// Cursor shapes as the BIOS keeps them (start line << 8 | end line).
constexpr uint16_t kCursorNormal = 0x0607;
constexpr uint16_t kCursorBlock = 0x0007;
constexpr uint16_t kCursorHidden = 0x2000;

// Far address of the BIOS's own timer-tick entry.
constexpr uint32_t kBiosTickEntry = 0xF000FF53u;

// Reads and writes real-mode memory. Only the BIOS data area, text video
// memory and the ROM date exist; any other address, or any address before
// the machine is booted, is a programming error: the program aborts, in
// every build.
uint8_t peek(uint16_t seg, uint16_t off);
void poke(uint16_t seg, uint16_t off, uint8_t value);
uint16_t peekw(uint16_t seg, uint16_t off);
void pokew(uint16_t seg, uint16_t off, uint16_t value);
// Direct pointer to len bytes at seg:off; the range must lie in one region.
uint8_t* real_ptr(uint16_t seg, uint16_t off, size_t len);
bool valid_address(uint16_t seg, uint16_t off, size_t len);

// ------------------------------------------------------------------ machine

// The segment of text video memory that is shown, for every reader and
// writer: B000h when bits 4 and 5 of the equipment word are both set (80x25
// monochrome), else B800h; setting a video mode keeps the bits in step. And
// the cell buffer of page 0 there.
uint16_t video_segment();
uint8_t* video_page0();

// Interrupt vectors as far addresses (segment << 16 | offset).
uint32_t get_vector(uint8_t number);
void set_vector(uint8_t number, uint32_t far_address);

// A native routine that a vector can point at. The far address it gets is
// stable for the process and meaningless in any other.
using InterruptHandler = void (*)();
uint32_t handler_address(InterruptHandler handler);

// Offset of the DOS clock from the host's local time, in microseconds.
int64_t dos_clock_offset_us();
void set_dos_clock_offset_us(int64_t offset);

// The speaker, as the console layer leaves it.
int speaker_hz();  // 0 when off

// ------------------------------------------------------------------ keyboard

// The BIOS keyboard buffer: 15 key words (scan code << 8 | character).
constexpr int kKbdCapacity = 15;
bool kbd_push(uint16_t key_word);      // false when full: the key is lost
bool kbd_peek(uint16_t* key_word);     // a key waits; it stays
bool kbd_pop(uint16_t* key_word);      // takes the next key
int kbd_count();
void kbd_clear();

// A key as the keyboard delivers it: the Insert key toggles the Insert
// state as the BIOS does, then the key goes into the buffer.
void deliver_key(uint16_t key_word);

// --------------------------------------------------------------- time base

// One time base per program. Real: monotonic clock and blocking waits.
// Virtual: a wait moves time at once.
class TimeBase {
 public:
  virtual ~TimeBase() = default;
  virtual int64_t mono_us() = 0;        // monotonic microseconds
  virtual int64_t host_wall_us() = 0;   // host local time, microseconds since 1970 (local)
};

std::unique_ptr<TimeBase> make_real_time_base();

// ---------------------------------------------------------------- front end

// What a program's waits are for; the front end presents the screen first.
enum class WaitKind { Key, Delay, Tone, Child };

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Show the machine's screen as it stands now.
  virtual void present() = 0;
  // Wait until input arrives or until the monotonic time reaches deadline_us
  // (-1: no deadline). Delivers any input into the keyboard buffer. A virtual
  // front end moves time to the deadline when nothing is queued. A key wait
  // also ends when the front end changes the shift flags without a key (the
  // terminal reports the modifier keys).
  virtual void wait_input(int64_t deadline_us, WaitKind kind) = 0;
  // Take whatever input is pending, without waiting.
  virtual void poll_input() = 0;
  virtual void tone(int hz) = 0;  // 0: off
  virtual void bell() = 0;
  // The terminal is handed to a child program, and taken back.
  virtual void release_for_child() = 0;
  virtual void reclaim_after_child() = 0;
  // The program ends: the terminal is given back.
  virtual void shutdown() = 0;
  // The program reads the shift flags: a front end that can tell the keys
  // really held brings 0040:0017 and 0040:0018 up to date.
  virtual void refresh_shift_state() {}
  // How often a wait for the shift flags to change must read them again
  // (refresh_shift_state), in microseconds; -1 when they change only with
  // keys or a key wait ends on their change by itself.
  virtual int64_t shift_read_every_us() const { return -1; }
  // The program ends at once with code, past its normal ending (a restart).
  // A test front end may throw here instead.
  virtual void end_now(int code) {
    (void)code;
    shutdown();
  }
  // The program ends with code by exit_program, its normal ending to come:
  // by default the terminal is given back. A test front end may throw here
  // instead.
  virtual void end_normally(int code) {
    (void)code;
    shutdown();
  }
};

// Gives the host terminal back at once, if a front end holds one: for ways
// out that end with _exit(). Async-signal-safe and idempotent. A front end
// that takes a terminal sets the routine.
void set_terminal_release(void (*release)());
void release_terminal_now();

// ----------------------------------------------------------------- lifetime

struct BootOptions {
  bool share_with_children = true;  // keep the state in shared memory
};

// Starts the machine's hardware for this program: attaches to the machine of
// the parent program when there is one (platform/pc/handover.h), else
// powers on a fresh one. DOS comes after, by boot() (platform/pc/boot.h).
void power_up(std::unique_ptr<FrontEnd> front_end, std::unique_ptr<TimeBase> time_base,
              const BootOptions& options = {});
// The hardware of the current machine as at power on.
void power_on_again();
bool booted();
FrontEnd& front_end();
TimeBase& time_base();
// Drops the machine of this process (tests boot anew).
void shutdown_machine();

// Ends the program: the front end gives the terminal back first.
[[noreturn]] void exit_program(int code);

// ---------------------------------------------------------------- waiting

// Every entry into the platform runs due timer ticks first.
void service_interrupts();
// While set, no timer tick is delivered (a child owns the machine).
void hold_interrupts(bool hold);
// Blocks until a key waits in the buffer; ticks are delivered meanwhile.
void wait_for_key();
// Blocks until a key waits in the buffer or the shift flags at 0040:0017
// are no longer flags_seen; ticks are delivered meanwhile. Where the front
// end does not follow the modifier keys held, the flags change only with
// keys, and this is a wait for a key.
void wait_for_key_or_shift(uint8_t flags_seen);
// Blocks for ms milliseconds of the time base; ticks are delivered meanwhile.
void wait_ms(int64_t ms, WaitKind kind = WaitKind::Delay);
// Timer ticks counted since boot (as the BIOS counts them at 0040:006C).
constexpr int64_t kTickMicros = 54925;  // 1 / 18.2065 Hz

}  // namespace pc
