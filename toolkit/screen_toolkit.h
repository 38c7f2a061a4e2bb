// The screen toolkit: printing, frames and boxes, menus, lists, dialogs,
// screen areas, keys and dates on the 80x25 text screen. Rows and columns
// count from 1 unless a routine says otherwise; routines return 0 unless
// they say otherwise.
#pragma once

#include <cstdint>

#include "platform/pc/console.h"
#include "platform/pc/text_screen.h"

// ------------------------------------------------------------ key codes

enum {
  KEY_ENTER = 13,
  KEY_ESC = 27,
  KEY_SPACE = 32,
  KEY_F1 = 315,
  KEY_HOME = 327,
  KEY_UP = 328,
  KEY_PGUP = 329,
  KEY_LEFT = 331,
  KEY_RIGHT = 333,
  KEY_END = 335,
  KEY_DOWN = 336,
  KEY_PGDN = 337,
  KEY_CTRL_PGDN = 374,
  KEY_CTRL_PGUP = 388,
};

// The toolkit's one buffer of screen cells (character, attribute).
constexpr int CELL_BUFFER_SIZE = 8192;
extern uint8_t cell_buffer[CELL_BUFFER_SIZE];

// ------------------------------------------- keys, text output, basics

int get_key();
int next_key();
int drain_keys();
int wait_for_char(int character);

int edit_field_colours();
int blink_black_on_grey_colours();
int blue_on_black_colours();
int blink_green_on_blue_colours();
int blink_blue_on_black_colours();
int white_on_grey_colours();
int blink_magenta_on_red_colours();
int light_blue_on_black_colours();
int blink_light_blue_on_black_colours();
int edit_done_colours();

int print_at(int row, int column, const char* text);
int print_at_cursor(int row, int column, const char* text);
int print_char_at(int row, int column, int character);
int print_at_colour(int row, int column, int attribute, int cursor_mode, const char* text);
int print_number_at(int row, int column, int number);
int print_padded(int row, int column, int width, const char* format, ...) __attribute__((format(printf, 4, 5)));
int input_line(int row, int column, int size, const char* prompt, char* destination);
int clear_region(int left, int top, int right, int bottom);
int fill_region(int left, int top, int right, int bottom, int character);
int cursor_on();
int cursor_off();
int file_exists(const char* name);
int show_weekday_date(int row, int column);
int weekday_today();
int try_set_date(int day, int month, int year);
int set_keyboard_toggles(int flag_word);

// ------------------------------------------ frames, boxes, screen areas

constexpr int SCREEN_SAVE_SIZE = 4096;

int save_screen(void* buffer);
int restore_screen(const void* buffer);
int save_region(int left, int top, int right, int bottom, void* buffer);
int restore_region(int left, int top, int right, int bottom, const void* buffer);
int draw_frame(int left, int top, int right, int bottom, int style);
int draw_char_frame(int left, int top, int right, int bottom, int frame_char);
int draw_separator(int left, int right, int row, int left_char, int middle_char, int right_char);
int paint_shadow(int left, int top, int right, int bottom, int shadow);
int draw_box(int left, int top, int right, int bottom, int fill, int frame, int shadow, int style);
int show_message_box(int row, int col, int fill, int frame, int shadow, int style, const char* text);
int explode_box(int left, int top, int right, int bottom, int steps, int kind, int delay, int colour_1,
                int colour_2, int shadow, int style, int frame_char);
int dump_screen_to_file(const char* file_name);
int load_screen_from_file(const char* file_name);

// ------------------------------------------------------------- bar menu

struct menu_entry {
  int row;
  int col;
  const char* text;
  const char* description;
  int hot_offset;
  const char* hot_text;
  int hot_key_1;
  int hot_key_2;
};

int run_menu(int save_left, int save_top, int save_right, int save_bottom, int count, int desc_row,
             int colour_normal, int colour_highlight, int colour_desc, int colour_hot, int allow_return_keys,
             const menu_entry entries[10]);

// ---------------------------------------- list picker, two-choice dialog

constexpr int LIST_ITEM_SIZE = 40;
constexpr int LIST_MAX_ITEMS = 100;

struct list_item {
  char text[LIST_ITEM_SIZE];
};

int pick_from_list(const list_item* items, int top, int left, int count, int rows, int width, int colour_normal,
                   int colour_highlight);
int ask_yes_no(int row, int col, int fill, int frame, int shadow, int style, const char* question,
               const char* yes_text, const char* no_text);

// ----------------------------------------------------------------- others

#include "toolkit/bios_routines.h"
#include "toolkit/calendar.h"
#include "toolkit/field_editor.h"
#include "toolkit/file_picker.h"
#include "toolkit/pager.h"
