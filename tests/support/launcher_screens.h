// The launcher's screens as they should look, cell by cell, and fixtures
// shared by the launcher's end-to-end tests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty_screen.h"

namespace e2e {

// An 80x25 text screen: character byte (YUSCII / code page 437) and attribute.
struct ScreenModel {
  struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
  };
  std::array<Cell, 80 * 25> cells{};

  Cell& at(int row, int col) { return cells[size_t((row - 1) * 80 + (col - 1))]; }
  const Cell& at(int row, int col) const { return cells[size_t((row - 1) * 80 + (col - 1))]; }
  void fill(int left, int top, int right, int bottom, uint8_t ch, uint8_t attr);
  // Characters from (row, col) in attr; control bytes are not interpreted.
  void print(int row, int col, std::string_view text, uint8_t attr);
  void paint_attr(int left, int top, int right, int bottom, uint8_t attr);
  // A box as the toolkit draws it: shadow, interior, frame.
  void box(int left, int top, int right, int bottom, uint8_t fill, uint8_t frame, uint8_t shadow, int style);
};

struct Scheme {
  uint8_t background_char, background;
  uint8_t title, dialog, menu, menu_bar, hot_letter, notice;
};
const Scheme& scheme(int number);  // 1 to 5

// "Srijeda,20.12.1995" for the host's local date now (YUSCII).
std::string weekday_date_now();

// The title screen of a scheme, with the status text's 30 bytes (stopped at a
// zero byte) and the weekday and date on row 1.
ScreenModel title_screen(int scheme_number, std::string_view status, std::string_view weekday_date);
// The title screen with the main menu open on entry `current` (1 to 7).
ScreenModel menu_screen(int scheme_number, std::string_view status, std::string_view weekday_date,
                        int current = 1);
// The exit dialog over a menu screen, "DA" highlighted.
void add_exit_dialog(ScreenModel* screen, int scheme_number);
// The loading notice over a screen.
void add_loading_notice(ScreenModel* screen, int scheme_number);

// Where the terminal differs from the model over rows top..bottom, ""
// when it matches; at most a few cells are listed.
std::string differences(const PtyScreen& terminal, const ScreenModel& model, int top = 1, int bottom = 25);
std::string differences(const PtyScreen::Snapshot& terminal, const ScreenModel& model, int top = 1,
                        int bottom = 25);
// The same for one rectangle only.
std::string differences_in(const PtyScreen::Snapshot& terminal, const ScreenModel& model, int left, int top,
                           int right, int bottom);

// A PARAM.MEM of `size` bytes: memory-variable headers, the scheme byte at
// offset 32 and the status text (padded with blanks to 30) at 99.
std::string param_mem(uint8_t scheme_byte, std::string_view status, size_t size = 131);

// The launcher in a pty of the given size, in `dir`.
bool start_launcher(PtyScreen* screen, const TempDir& dir, int rows = 25, int cols = 80,
                    const std::map<std::string, std::string>& env = {});

// Waits until the terminal shows the model (rows top..bottom); on timeout the
// differences are returned.
std::string wait_for_screen(PtyScreen* terminal, const ScreenModel& model, int timeout_ms = 5000);

// Leaves the launcher as a user does: Esc over the screen `under`, the exit
// dialog of the scheme drawn on it, Enter on "DA". "" when the dialog
// showed and the program ended with exit code 0; else what went wrong.
std::string leave_through_exit_dialog(PtyScreen* terminal, const ScreenModel& under, int scheme_number);

// Waits for the first screen, which shows the date of the launcher's start:
// the date now, or the one after it when midnight passed meanwhile. *date
// holds the date before the start and receives the one shown.
std::string wait_for_first_screen(PtyScreen* terminal, std::string* date,
                                  const std::function<ScreenModel(const std::string& date)>& model);

// Pids of the processes that the given one started and that still run.
std::vector<int> child_pids(int pid);

}  // namespace e2e
