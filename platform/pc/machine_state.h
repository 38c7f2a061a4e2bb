// The machine's state as one flat block without pointers. The swap facility
// shares it with its child programs through a memory file (handover.h), so
// it is an interface between programs linked apart: a program reads it as
// its own build lays it out. Every change to the layout below (a field
// added, moved, resized or given a new meaning) bumps kStateLayout; the
// size and offsets checked at the end of this file fail to build until the
// new values are written there too. Only the platform includes this.
//
// Interrupt vectors hold far addresses. One that points at a native handler
// (handler_address) means something only in the process that made it: a
// child finds its parent's values in the vectors but can never call them,
// and the swap facility puts back whatever vectors a child leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/pc/dos.h"
#include "platform/pc/handover.h"
#include "platform/pc/machine.h"

namespace pc {

constexpr uint32_t kStateMagic = 0x4B4C5631;  // "KLV1"
constexpr uint32_t kStateLayout = 2;

constexpr int kDriveCount = 26;
constexpr size_t kInterruptCount = 256;

// The PC itself: memory regions, interrupt vectors, the speaker.
struct HardwareState {
  uint8_t bda[kBiosDataSize];
  uint8_t colour_video[kColourVideoSize];
  uint8_t mono_video[kMonoVideoSize];
  uint8_t rom_date[kRomDateSize];
  uint32_t ivt[kInterruptCount];
  int32_t speaker_hz;
};

// DOS's part: its clock and its drives.
struct DosState {
  // Offset of the DOS clock from the host's local time.
  int64_t clock_offset_us;
  // Default drive (0 = A) and the current directory of every drive without
  // drive letter and leading backslash, each ended by a zero byte.
  uint8_t current_drive;
  char drive_dir[kDriveCount][kDosDirSize];
  // 1 once the first program has set the fields above up.
  uint8_t ready;
};

// What one program leaves for the next that holds the terminal.
struct HandOverState {
  // 1 once a program has jumped to the reset entry: every program on this
  // machine ends.
  uint8_t restarting;
  // The program whose terminal front end has the terminal; 0 while a
  // program that is none of ours has it.
  int32_t terminal_owner;
  // Keys typed ahead beyond the BIOS buffer when the terminal passes to a
  // child program or back: the next front end takes them first.
  uint32_t typeahead_count;
  TypedKey typeahead[kTypeaheadCapacity];
};

struct MachineState {
  uint32_t magic;   // kStateMagic
  uint32_t layout;  // kStateLayout
  uint32_t size;    // sizeof(MachineState)
  HardwareState hw;
  DosState dos;
  HandOverState handover;
};

// The block goes between programs as plain bytes.
static_assert(std::is_trivially_copyable_v<MachineState>);
static_assert(std::is_standard_layout_v<MachineState>);
// The layout as kStateLayout names it. A failure here means the layout
// changed: bump kStateLayout, then write the new numbers in.
static_assert(kStateLayout == 2 && sizeof(MachineState) == 40888 && offsetof(MachineState, hw) == 12 &&
                  offsetof(MachineState, dos) == 38168 && offsetof(MachineState, handover) == 39848,
              "the machine's state changed its layout: bump kStateLayout");

MachineState* state();
void set_speaker_hz(int hz);

}  // namespace pc
