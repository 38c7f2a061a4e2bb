// The PC font's character set: the glyph of every byte as Unicode, and the
// byte of a typed character. Shared by the BIOS's print-screen and the
// terminal front end.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

// UTF-8 of the glyph that the PC font shows for a byte: 01h-1Fh and 7Fh as
// code page 437 symbols, 20h-7Eh as ISO 646-YU, 80h-FFh as code page 437,
// 00h as a blank.
std::string_view pc_glyph(uint8_t code);
char32_t pc_unicode(uint8_t code);
// The byte for a typed non-ASCII character and the scan code of its key (0
// when unknown); false when the character has no byte.
bool unicode_to_pc(char32_t cp, uint8_t* code, uint8_t* scan);

}  // namespace pc
