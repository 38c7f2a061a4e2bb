// The one-line field editor and the toolkit's routines on zero-ended texts.
#pragma once

// Modes of edit_field.
enum {
  FIELD_NUMERIC = 0,
  FIELD_TEXT = 1,
  FIELD_UPPER = 2,
};

// Edits text in place in a field of fixed width after a prompt at (row,
// col). colour 1 is the edit field preset, any other value the attribute.
// init 1 blanks the field, 0 takes the text's length as the width, any
// other value keeps the text and the width. 1 for Enter, 0 for Esc.
int edit_field(int row, int col, int width, const char* prompt, char* text, int colour, int mode, int init);
// 1 when the Insert toggle is on and no shift-type key is held.
int insert_state_on();

// Texts that keep their length.
int set_char_at(char* text, int ch, int index);
int insert_char_at(char* text, int ch, int index);
int delete_char_before(char* text, int index);

int contains_char(const char* text, int ch);
int trim_right(char* text);
int insert_text_at(char* text, const char* insert, int index);
int insert_text(char* text, const char* insert, int index);
int cut_at(char* text, int index);
int compare_text(const char* first, const char* second);
