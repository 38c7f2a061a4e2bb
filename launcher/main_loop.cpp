// The main menu loop and the exit dialog.
#include "launcher/launcher.h"
#include "platform/pc/machine.h"
#include "toolkit/screen_toolkit.h"

namespace {

// Indexed by the menu choice minus 1, so the order must follow main_menu: choice 5, GLAVNA KNJIGA,
// starts module_files[4], GLOK.EXE.
const char* const module_files[7] = {"SOLVARK.EXE", "HARVO.EXE",   "KESTU.EXE", "DRAMBEL.EXE",
                                     "GLOK.EXE",    "TREBIOS.EXE", "PIRNU.EXE"};

// The number after the two texts is the hot letter's offset in the first one, from 0: 4 for the T
// of MATI^NI after two blanks. The last two are that letter's capital and small codes, 84 and 116.
const menu_entry main_menu[10] = {
    {5, 21, "  MATI^NI PODACI               ", "           Mati~ni podaci za aplikaciju           ", 4, "T", 84, 116},
    {7, 21, "  VELEPRODAJA                  ", "         Sustav veleprodaje sa fakturiranjem      ", 2, "V", 86, 118},
    {9, 21, "  MALOPRODAJA                  ", "           Sustav vi{estrukih maloprodaja         ", 2, "M", 77, 109},
    {11, 21, "  OSNOVNA SREDSTVA             ", "  Sustav obra~una amortizacije i revalorizacije OS", 2, "O", 79, 111},
    {13, 21, "  GLAVNA KNJIGA                ", "         Glavna knjiga sa analiti~kim kontima     ", 2, "G", 71, 103},
    {15, 21, "  USLU@NI PROGRAMI             ", "            Uslu`ni programi za aplikaciju        ", 2, "U", 85, 117},
    {17, 21, "  EDITOR                       ", "            Poziv editora iz aplikacije           ", 2, "E", 69, 101},
    {0, 0, "", "", 0, "", 0, 0},
    {0, 0, "", "", 0, "", 0, 0},
    {0, 0, "", "", 0, "", 0, 0},
};

}  // namespace

void launcher_main_loop() {
  unsigned char screen[SCREEN_SAVE_SIZE];
  for (;;) {
    save_screen(screen);
    draw_box(20, 4, 52, 20, menu_bar_colour, menu_colour, 0x07, 3);
    // The entries stand on odd rows 5 to 17, so the lines on even rows fall between them.
    for (int row = 6; row <= 18; row += 2) draw_separator(20, 52, row, 0xC3, 0xC4, 0xB4);
    const int choice = run_menu(20, 4, 53, 20, 7, 23, menu_colour, menu_bar_colour, menu_colour,
                                hot_letter_colour, 0, main_menu);
    if (choice >= 1 && choice <= 7) {
      start_module(module_files[choice - 1], 0);
      if (choice == 7) set_keyboard_toggles(0x0060);
      // start_module clears the window after a run, so the screen saved before the menu was drawn
      // has to be put back here.
      restore_screen(screen);
      continue;
    }
    if (choice != 0) continue;
    // Reuses the buffer: the screen as run_menu left it replaces the earlier copy, and any answer
    // but 1 brings it back.
    save_screen(screen);
    if (ask_yes_no(14, 28, dialog_colour, title_colour, 0x07, 1, "Izlaz iz programa ?", "DA", "NE") == 1) {
      set_text_attribute(0x07);
      clear_window();
      cursor_on();
      pc::exit_program(0);
    }
    restore_screen(screen);
  }
}
