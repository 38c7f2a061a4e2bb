/*
 * Ends the program immediately, handing the terminal back before the process exits.
 */
#include "platform/pc/restart.h"

#include <cstdlib>

#include "platform/pc/machine.h"

namespace pc {

void end_program_now(int code) {
  if (booted()) front_end().end_now(code);
  release_terminal_now();
  std::_Exit(code);
}

}  // namespace pc
