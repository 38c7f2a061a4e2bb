// Starting a module program through the swap facility.
#include <cstring>

#include "launcher/launcher.h"
#include "platform/swap/swap.h"
#include "toolkit/screen_toolkit.h"

namespace {
const char loading_notice[] = " U~itavam modul. Pri~ekajte ... ";
}

int start_module(const char* name, int keep_screen) {
  const bool is_editor = std::strcmp(name, "PIRNU.EXE") == 0;
  // PIRNU.EXE goes on to swap_run_program even when file_exists does not find it; another missing
  // file ends here. Every path returns 0, so the caller cannot tell whether the module ran.
  if (!file_exists(name) && !is_editor) return 0;
  if (swap_program_active(name) != 0) return 0;
  show_message_box(21, 21, notice_colour, title_colour, 0x07, 3, loading_notice);
  swap_allow_ems(1);
  swap_allow_xms(1);
  swap_allow_upper_memory(1);
  swap_restore_directory(1);
  swap_restore_video(1);
  swap_run_program(name, 0, "", "");
  if (keep_screen == 0) clear_window();
  return 0;
}
