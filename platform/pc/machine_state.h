// The machine's state as one flat block without pointers, shared with the
// child programs of the swap facility. Only the platform includes this.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

namespace pc {

constexpr uint32_t kStateMagic = 0x4B4C5631;  // "KLV1"

struct MachineState {
  uint32_t magic;
  uint32_t size;
  uint8_t bda[kBiosDataSize];
  uint8_t colour_video[kColourVideoSize];
  uint8_t mono_video[kMonoVideoSize];
  uint8_t rom_date[kRomDateSize];
  uint32_t ivt[256];
  int64_t dos_clock_offset_us;
  int32_t speaker_hz;
  // DOS: default drive (0 = A) and the current directory of every drive
  // without drive letter and leading backslash.
  uint8_t current_drive;
  char drive_dir[26][68];
  // DOS: 1 once the first program has set the fields above up.
  uint8_t dos_ready;
  // 1 once a program has jumped to the reset entry: every program on this
  // machine ends.
  uint8_t restarting;
  // Keys typed ahead beyond the BIOS buffer when the terminal passes to a
  // child program or back: the next front end takes them first.
  struct TypedKey {
    uint16_t word;
    uint8_t mods;
  };
  // The program whose terminal front end has the terminal; 0 while a
  // program that is none of ours has it.
  int32_t terminal_owner;
  uint16_t typeahead_count;
  TypedKey typeahead[256];
};

MachineState* state();
void set_speaker_hz(int hz);

}  // namespace pc
