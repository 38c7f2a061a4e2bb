// The month calendar.
#pragma once

// A box with the calendar of the current month, the header line at (row,
// col); Enter asks for another month and year, any other key closes it.
// The DOS date is put back before it returns. Always 0.
int show_calendar(int row, int col, int fill, int frame, int shadow);
