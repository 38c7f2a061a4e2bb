// The file picker: the names that match a DOS pattern, sorted, in a list
// that moves like the list picker's.
#pragma once

// Writes the chosen name into dest (at least 14 bytes) and returns 1 on
// Enter; 13 blanks and 0 on Esc; 0 after the notice when nothing matches.
int pick_file(char* dest, const char* pattern, int top, int left, int rows, int width, int colour_normal,
              int colour_highlight);
