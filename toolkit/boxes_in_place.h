// Boxes that may reach the screen's last cell without scrolling it.
#pragma once

// As explode_box, except that a frame reaching row 25, column 80 writes
// that cell in place: the screen does not scroll after it, as it does when
// explode_box writes the cell through the console.
int explode_box_in_place(int left, int top, int right, int bottom, int steps, int kind, int delay, int colour_1,
                         int colour_2, int shadow, int style, int frame_char);
