// The text-file pager: a text file typed page by page, with eight mark-up
// characters that switch the text attribute.
#pragma once

// Shows the file until Esc; always 0. Line k of a page stands on row
// row + k from column column - 1; effect 1 pauses, 2 clicks for each byte.
int page_text_file(const char* name, int column, int row, int right, int bottom, int lines_per_page, int first_page,
                   int last_page, int effect);
// Quotient of 16-bit ints truncated toward zero, plus 1 for a remainder.
int ceil_div(int dividend, int divisor);
