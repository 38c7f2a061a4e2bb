// The hand-over between a program and the child programs that the swap
// facility runs on its machine and terminal. One protocol, kept here; the
// machine's boot, the swap facility and the front ends go through it.
//
// The machine. Its state (machine_state.h) lives in a memory file that the
// child inherits across exec, and KALVIR_MACHINE_FD names the descriptor.
// A program is a child of the swap facility only when that variable names
// a block of the right size, magic and layout whose fields pass their
// checks: it then runs on its parent's machine and screen. Any other
// program (no variable, a value that names no such block) makes a fresh
// machine and is a program on its own in every respect. A value that is
// set but unusable is reported in one line on standard error, before the
// screen is taken.
//
// The terminal. The block's hand-over part holds the keys typed ahead that
// the front end giving up the terminal leaves for the one taking it, which
// program of ours has the terminal, and the restart flag that ends every
// program on the machine.
//
// DOS. A child's current drive and directories are the machine's: when it
// ends, the parent stays where it went (directory_left_by_child) unless it
// restores its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct MachineState;  // machine_state.h

constexpr const char* kMachineEnv = "KALVIR_MACHINE_FD";

// ---------------------------------------------------------- the machine

// The block that a value of KALVIR_MACHINE_FD names, mapped and checked.
struct HandedMachine {
  MachineState* state = nullptr;  // nullptr: none, for the reason in why
  int fd = -1;
  std::string why;
};
HandedMachine attach_handed_machine(const char* value);
// Unmaps the block; the descriptor stays open.
void detach_handed_machine(HandedMachine* machine);
// "" when a block may be used as a machine, else what is wrong with it.
std::string check_machine_state(const MachineState& state);

// The block for the machine that boot starts. With share: the parent's
// machine when KALVIR_MACHINE_FD names a good one, else a fresh block in a
// new memory file for children to share; without, or when no memory file
// can be made, a fresh block of this process alone. *fresh says that the
// block is all zero and waits to be powered on.
MachineState* open_machine_state(bool share, bool* fresh);
// Gives the block up (boot's machine ends).
void close_machine_state();
// File descriptor of the shared state, -1 when not shared.
int machine_fd();
// Whether this program runs on the machine of a parent program (a child of
// the swap facility) rather than on one of its own. Before boot it looks at
// KALVIR_MACHINE_FD already, so that a front end knows before it takes the
// screen; boot then runs on the block found.
bool machine_inherited();

// The child's environment: any KALVIR_MACHINE_FD entry replaced by the one
// for this machine (none when it is not shared).
void hand_machine_to_child(std::vector<std::string>* environment);

// ------------------------------------------------------------ the terminal

struct TypedKey {
  uint16_t word;  // scan code << 8 | character
  uint8_t mods;   // held-key bits of 0040:0017
};
// Keys typed ahead that one program's front end can leave for the next.
// More means a new layout of the machine's state (machine_state.h).
constexpr size_t kTypeaheadCapacity = 256;
// A key typed ahead beyond the BIOS buffer, left for the program that takes
// the terminal next; false when the hand-over holds no more.
bool hand_on_key(TypedKey key);
// Takes every key handed on, oldest first.
std::vector<TypedKey> take_handed_keys();

// This program's front end has taken the terminal, or given it up.
void note_terminal_taken();
void note_terminal_left();

// A program has jumped to the reset entry: every program on this machine
// ends.
void mark_restart();
bool restart_marked();

// ------------------------------------------------------------------- DOS

// The machine's record of the current directory of the current drive,
// taken before a child runs.
struct DirectoryMark {
  int drive = -1;
  std::string dir;
};
DirectoryMark mark_directory();
// After the child: the DOS path ("\SUB") of the directory that the child
// left the marked drive in, when the machine is still on that drive and the
// child moved it; "" otherwise.
std::string directory_left_by_child(const DirectoryMark& mark);

}  // namespace pc
