// The swap facility: runs a child program on the same terminal and machine
// while the caller waits, and answers whether a program with an identifier
// is swapped out further up.
//
// The command's first word names the program, the rest are its arguments;
// no shell is involved. The program is looked for as DOS looks for a typed
// command: in the current directory first, then in each folder of PATH,
// the name matched without regard to case (.COM, .EXE and .BAT tried when
// it has no extension). The environment variables SWAP and COMSPEC are not
// needed.
//
// The child runs as a job, as a shell runs one: a process group of its
// own, the terminal's foreground group while it runs (when this program's
// group is), so that keys typed for it reach it alone; a request to end or
// to stop this program goes to the whole job, and this program stops and
// goes on with it.
//
// Identifiers: a program may carry one (swap_carry_identifier). Every child
// it runs finds the identifiers of all programs swapped out above it in the
// environment variable KALVIR_SWAP_ACTIVE, separated by ';'.
#pragma once

constexpr int SWAP_MAX_COMMAND = 113;
constexpr int SWAP_MAX_DIRECTORY = 62;
constexpr int SWAP_MAX_IDENTIFIER = 30;

int swap_program_active(const char* identifier);
int swap_allow_ems(int on);
int swap_allow_xms(int on);
int swap_allow_upper_memory(int on);
int swap_restore_directory(int on);
int swap_restore_video(int on);
// 0 when the child ran and ended (however it ended); -1 when an argument is
// over its limit and nothing ran; 2 when the program was not found; 8 when
// it could not be started. For 2 and 8 the facility shows its own message
// for 1.5 s. memory_kb and the EMS, XMS and upper-memory options are taken
// and kept but change nothing: the child gets what the host gives it.
int swap_run_program(const char* command, unsigned memory_kb, const char* run_directory,
                     const char* swap_directory);

namespace pc {
constexpr const char* kSwapActiveEnv = "KALVIR_SWAP_ACTIVE";
// The identifier this program carries while it runs children ("" none).
void swap_carry_identifier(const char* identifier);
}  // namespace pc
