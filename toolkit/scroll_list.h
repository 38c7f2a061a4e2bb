// The scrolling list that the list picker and the file picker share.
#pragma once

// count zero-ended texts, one record of stride bytes after another, each
// shown through format (one %s) as a line of width cells; the window's top
// left corner is the cell right of (left, top).
struct scroll_list {
  const char* texts;
  int stride;
  int count;
  const char* format;
  int top, left, rows, width;
  int colour_normal, colour_highlight;
};

// The list's text window, one column wider than its lines.
void scroll_list_window(const scroll_list& list);

// Draws the first page with the first line highlighted, then follows the
// keys: Up, Down, PgUp, PgDn, Home/Ctrl+PgUp, End/Ctrl+PgDn. Gives the index
// of the line chosen with Enter, or -1 for Esc. count and rows at least 1.
int run_scroll_list(const scroll_list& list);
