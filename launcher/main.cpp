/*
 * Turns away arguments with exit code 2 and a missing terminal with 1, then boots the machine and
 * enters the launcher, which never returns.
 */
#include <cstdio>

#include "launcher/launcher.h"
#include "platform/pc/boot.h"
#include "platform/pc/machine.h"
#include "platform/terminal/terminal.h"

int main(int argc, char**) {
  if (argc > 1) {
    std::fprintf(stderr, "kalvir: takes no arguments\n");
    return 2;
  }
  auto front = pc::make_terminal_front_end();
  if (!front) {
    std::fprintf(stderr, "kalvir: needs a terminal\n");
    return 1;
  }
  pc::boot(std::move(front), pc::make_real_time_base());
  launcher_main();
}
