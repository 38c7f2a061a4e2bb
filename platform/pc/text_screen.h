// The text screen that every layer draws on: 80 columns by 25 rows of
// cells, each a character byte and an attribute byte, row by row from the
// top left. Routines that count from 1 have the screen at 1..80 x 1..25.
#pragma once

namespace pc {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kTextScreenBytes = kTextColumns * kTextRows * 2;

}  // namespace pc
