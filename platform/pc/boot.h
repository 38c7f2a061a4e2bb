// Booting the PC: the hardware powers up, then DOS starts on it.
#pragma once

#include <memory>

#include "platform/pc/machine.h"

namespace pc {

// Start the machine for this program: attach to the machine of the parent
// program when there is one, else make a fresh one.
void boot(std::unique_ptr<FrontEnd> front_end, std::unique_ptr<TimeBase> time_base,
          const BootOptions& options = {});
// Fresh machine state (as at power on), kept by the current boot.
void reset_state();

}  // namespace pc
