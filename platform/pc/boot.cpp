/*
 * Pairs each power-up of the machine with dos_init, in that order; before the first boot
 * reset_state does nothing.
 */
#include "platform/pc/boot.h"

#include <utility>

#include "platform/pc/dos.h"

namespace pc {

void boot(std::unique_ptr<FrontEnd> front_end, std::unique_ptr<TimeBase> time_base,
          const BootOptions& options) {
  power_up(std::move(front_end), std::move(time_base), options);
  dos_init();
}

void reset_state() {
  if (!booted()) return;
  power_on_again();
  dos_init();
}

}  // namespace pc
