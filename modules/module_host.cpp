// The stand-in host of a module program. It boots the machine on the
// terminal (a child of the launcher's swap facility shares the launcher's
// machine), carries its file name as its swap identifier, puts the
// extension routines into the run time's symbol table and runs a few
// procedures that call them by name, as the real xBase procedures do.
//
// Screen: the module's name and description under a title bar painted with
// SETATTR, the shift-type key held (ALT_KEY, looked at again whenever the
// shift flags change, so that it follows the keys held where the terminal
// tells them and otherwise shows the one held with the last key), and a line
// of typed text with its national capitals (SYSYU mode 1), all in capitals
// (the run time's UPPER over that) and its collation key (SYSYU mode 3).
// Esc ends the program with exit code 0.
#include <cstdio>
#include <string>

#include "extension/extension_routines.h"
#include "modules/module_host.h"
#include "platform/pc/bios.h"
#include "platform/pc/boot.h"
#include "platform/pc/console.h"
#include "platform/pc/machine.h"
#include "platform/swap/swap.h"
#include "platform/terminal/terminal.h"
#include "platform/xbase/xbase.h"

namespace {

constexpr int kScreenColour = 0x1F;  // white on blue
constexpr int kTitleColour = 0x70;   // black on grey
constexpr int kFieldColour = 0x3F;   // white on cyan
constexpr int kLabelColumn = 3;
constexpr int kFieldColumn = 15;     // where the texts start, from 1
constexpr int kFieldWidth = 60;
constexpr int kTextRow = 10;         // typed text; capitals and key below
constexpr int kHeldRow = 8;

// ------------------------------------------- calls of the extension routines

void setattr(int top, int left, int bottom, int right, int attribute) {
  pc::xbase_call("SETATTR", {pc::xnumber(top), pc::xnumber(left), pc::xnumber(bottom), pc::xnumber(right),
                             pc::xnumber(attribute)});
}

int alt_key() { return static_cast<int>(pc::xbase_call("ALT_KEY").number); }

std::string sysyu(int mode, const std::string& text) {
  return pc::xbase_call("SYSYU", {pc::xnumber(mode), pc::xtext(text)}).text;
}

// ------------------------------------------------------------- procedures

void say(int row, int column, const std::string& text) {
  move_to(column, row);
  put_text(text.c_str());
}

// Text padded with blanks (or cut) to the field's width.
std::string field(const std::string& text) {
  std::string padded = text.substr(0, kFieldWidth);
  padded.resize(kFieldWidth, ' ');
  return padded;
}

void draw_screen() {
  set_cursor_shape(0);
  set_window(1, 1, 80, 25);
  set_text_attribute(kScreenColour);
  clear_window();
  say(1, 3, std::string(this_module.name) + "  -  " + this_module.description);
  setattr(0, 0, 0, 80, kTitleColour);
  say(3, kLabelColumn, "Modul:");
  say(3, kFieldColumn, this_module.file_name);
  say(4, kLabelColumn, "Opis:");
  say(4, kFieldColumn, this_module.description);
  say(6, kLabelColumn, "Zamjena za pravi modul: samo poziva rutine SETATTR, ALT_KEY i SYSYU.");
  say(kHeldRow, kLabelColumn, "ALT_KEY:");
  say(kTextRow, kLabelColumn, "Tekst:");
  say(kTextRow + 1, kLabelColumn, "SYSYU 1:");
  say(kTextRow + 2, kLabelColumn, "UPPER:");
  say(kTextRow + 3, kLabelColumn, "SYSYU 3:");
  say(23, kLabelColumn, "Esc: povratak u izbornik    Backspace: bri{e znak");
}

int g_held_shown = -1;
uint8_t g_flags_seen = 0;  // the shift flags when ALT_KEY was last asked

// Writes the held key when it changed; the cursor stays where it was.
void show_held_key() {
  static const char* const names[] = {"nijedna", "Ctrl", "Alt", "lijevi Shift", "desni Shift"};
  // Read first: a change after it ends the next wait at once.
  g_flags_seen = bios_shift_flags();
  const int held = alt_key();
  if (held == g_held_shown) return;
  g_held_shown = held;
  const int column = cursor_column(), row = cursor_row();
  char line[40];
  std::snprintf(line, sizeof line, "%d  %-20s", held, held >= 0 && held <= 4 ? names[held] : "?");
  say(kHeldRow, kFieldColumn, line);
  move_to(column, row);
}

// The run time's UPPER: the ASCII letters only.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return text;
}

void show_text(const std::string& text) {
  const std::string capitals = sysyu(1, text);
  say(kTextRow, kFieldColumn, field(text));
  say(kTextRow + 1, kFieldColumn, field(capitals));
  say(kTextRow + 2, kFieldColumn, field(upper(capitals)));
  say(kTextRow + 3, kFieldColumn, field(sysyu(3, text)));
  setattr(kTextRow - 1, kFieldColumn - 1, kTextRow + 2, kFieldColumn - 1 + kFieldWidth, kFieldColour);
  move_to(kFieldColumn + static_cast<int>(text.size() < kFieldWidth ? text.size() : kFieldWidth - 1), kTextRow);
  set_cursor_shape(2);
}

[[noreturn]] void run_module() {
  draw_screen();
  show_held_key();
  std::string text;
  show_text(text);
  for (;;) {
    while (!key_waiting()) {
      pc::wait_for_key_or_shift(g_flags_seen);
      show_held_key();
    }
    const int key = read_key();
    const int character = key & 0xFF;
    if (character == 27) break;
    if (character == 8) {
      if (!text.empty()) text.pop_back();
    } else if (character >= 0x20 && character != 0x7F && text.size() < kFieldWidth) {
      text.push_back(static_cast<char>(character));
    }
    show_held_key();
    show_text(text);
  }
  set_text_attribute(0x07);
  clear_window();
  pc::exit_program(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr, "%s: takes no arguments\n", argv[0]);
    return 2;
  }
  auto front = pc::make_terminal_front_end();
  if (!front) {
    std::fprintf(stderr, "%s: needs a terminal\n", argv[0]);
    return 1;
  }
  pc::boot(std::move(front), pc::make_real_time_base());
  pc::swap_carry_identifier(this_module.file_name);
  register_extension_routines();
  run_module();
}
