#include "platform/pc/restart.h"

#include <cstdlib>

#include "platform/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/terminal/terminal.h"

namespace pc {

void end_program_now(int code) {
  if (booted()) {
    try {
      front_end().shutdown();
    } catch (const ProgramExit&) {
      throw ProgramExit{code};
    }
  }
  restore_terminal_now();
  std::_Exit(code);
}

}  // namespace pc
