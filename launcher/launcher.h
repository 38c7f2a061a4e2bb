// The launcher: title screen, main menu of the module programs, their
// start through the swap facility, and the exit dialog.
#pragma once

#include <cstdint>

// The six colour roles of the scheme, set once at start.
extern uint16_t title_colour;
extern uint16_t dialog_colour;
extern uint16_t menu_colour;
extern uint16_t menu_bar_colour;
extern uint16_t hot_letter_colour;
extern uint16_t notice_colour;
// 30 characters of status text and the zero byte behind them.
extern char status_text[31];

int read_parameters(const char* name);
// The opening of the main routine: clear, toggles, PARAM.MEM, title screen.
void launcher_start_up();
// The main loop; never returns (the exit dialog ends the program).
[[noreturn]] void launcher_main_loop();
// The launcher's main routine: start-up, then the main loop.
[[noreturn]] void launcher_main();
int start_module(const char* name, int keep_screen);
