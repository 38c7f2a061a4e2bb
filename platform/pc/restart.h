// Ways out of a program that skip its normal ending.
#pragma once

namespace pc {

// Exit code of a program that jumped to the BIOS reset entry.
constexpr int kRestartExitCode = 0xF0;

// Ends the program at once with code: no exit routines run and buffered
// stream output is not written; the front end gives the terminal back.
// A test front end may throw instead (FrontEnd::end_now).
[[noreturn]] void end_program_now(int code);

}  // namespace pc
