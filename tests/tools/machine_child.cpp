// A child program for tests of the swap facility: it runs on the machine
// of its parent and changes it as its arguments say, then ends.
//   poke SEG OFF VALUE   a byte of real-mode memory (hex)
//   mode N               video mode
//   cursor ROW COL       cursor of page 0
//   shape START END      cursor shape
//   chdir PATH           DOS current directory
//   drive N              DOS default drive (0 = A)
//   key WORD             a key word into the keyboard buffer (hex)
//   save SEG OFF FILE    append the byte (hex) to a host file
//   page N               active display page
//   dump FILE            the 4,000 bytes of page 0 of the screen into a host file
//   signals FILE         how SIGINT and SIGQUIT are handled ("INT=dfl QUIT=dfl")
//   vector N FAR         interrupt vector N to the far address FAR (hex)
//   pid FILE             write the process id into a host file
//   sleep MS             wait on the host's clock
//   restart              jump to the BIOS reset entry
//   exit N               end with exit code N
//   check                exit 3 unless the machine is the parent's
//   carry ID             carry the identifier ID from here on
//   run WORDS...         the rest of the words as a command, through the swap facility
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/pc/bios.h"
#include "platform/pc/boot.h"
#include "platform/pc/dos.h"
#include "platform/pc/handover.h"
#include "platform/pc/machine.h"
#include "platform/swap/swap.h"
#include "tests/unit/quiet_front_end.h"

namespace {

long hex(const char* s) { return std::strtol(s, nullptr, 16); }

const char* disposition(int sig) {
  struct sigaction sa {};
  sigaction(sig, nullptr, &sa);
  if (sa.sa_handler == SIG_IGN) return "ign";
  if (sa.sa_handler == SIG_DFL) return "dfl";
  return "handler";
}

}  // namespace

int main(int argc, char** argv) {
  pc::boot(std::make_unique<quiet::NullFrontEnd>(), pc::make_real_time_base());
  for (int i = 1; i < argc; ++i) {
    const char* op = argv[i];
    auto arg = [&](int k) { return i + k < argc ? argv[i + k] : "0"; };
    if (!std::strcmp(op, "poke")) {
      pc::poke(uint16_t(hex(arg(1))), uint16_t(hex(arg(2))), uint8_t(hex(arg(3))));
      i += 3;
    } else if (!std::strcmp(op, "mode")) {
      bios_set_video_mode(std::atoi(arg(1)));
      i += 1;
    } else if (!std::strcmp(op, "cursor")) {
      bios_set_cursor_pos(0, std::atoi(arg(1)), std::atoi(arg(2)));
      i += 2;
    } else if (!std::strcmp(op, "shape")) {
      bios_set_cursor_type(std::atoi(arg(1)), std::atoi(arg(2)));
      i += 2;
    } else if (!std::strcmp(op, "chdir")) {
      dos_chdir(arg(1));
      i += 1;
    } else if (!std::strcmp(op, "drive")) {
      dos_set_drive(std::atoi(arg(1)));
      i += 1;
    } else if (!std::strcmp(op, "key")) {
      bios_store_key(uint16_t(hex(arg(1))));
      i += 1;
    } else if (!std::strcmp(op, "save")) {
      if (FILE* f = std::fopen(arg(3), "a")) {
        std::fprintf(f, "%02X\n", pc::peek(uint16_t(hex(arg(1))), uint16_t(hex(arg(2)))));
        std::fclose(f);
      }
      i += 3;
    } else if (!std::strcmp(op, "page")) {
      bios_set_active_page(std::atoi(arg(1)));
      i += 1;
    } else if (!std::strcmp(op, "dump")) {
      if (FILE* f = std::fopen(arg(1), "wb")) {
        std::fwrite(pc::video_page0(), 1, 4000, f);
        std::fclose(f);
      }
      i += 1;
    } else if (!std::strcmp(op, "signals")) {
      if (FILE* f = std::fopen(arg(1), "w")) {
        std::fprintf(f, "INT=%s QUIT=%s", disposition(SIGINT), disposition(SIGQUIT));
        std::fclose(f);
      }
      i += 1;
    } else if (!std::strcmp(op, "carry")) {
      pc::swap_carry_identifier(arg(1));
      i += 1;
    } else if (!std::strcmp(op, "run")) {
      std::string command;
      for (int k = i + 1; k < argc; ++k) command += std::string(k > i + 1 ? " " : "") + argv[k];
      swap_restore_video(1);
      swap_restore_directory(1);
      swap_run_program(command.c_str(), 0, "", "");
      break;
    } else if (!std::strcmp(op, "vector")) {
      pc::set_vector(uint8_t(hex(arg(1))), uint32_t(std::strtoul(arg(2), nullptr, 16)));
      i += 2;
    } else if (!std::strcmp(op, "pid")) {
      if (FILE* f = std::fopen(arg(1), "w")) {
        std::fprintf(f, "%d", static_cast<int>(getpid()));
        std::fclose(f);
      }
      i += 1;
    } else if (!std::strcmp(op, "sleep")) {
      usleep(static_cast<useconds_t>(std::atoi(arg(1))) * 1000);
      i += 1;
    } else if (!std::strcmp(op, "restart")) {
      bios_restart();
    } else if (!std::strcmp(op, "exit")) {
      return std::atoi(arg(1));
    } else if (!std::strcmp(op, "check")) {
      if (!pc::machine_inherited()) return 3;
    }
  }
  return 0;
}
