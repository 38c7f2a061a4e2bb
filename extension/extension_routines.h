// The module extension library: the native routines that the xBase
// procedures of SOLVARK, TREBIOS and GLOK call by name.
#pragma once

#include "extension/system_routines.h"

// National letters to capitals (mode 1) and collation keys in Croatian
// alphabetical order (mode 2; mode 3 for both cases). Parameters: mode
// (number), text. Gives a text of the same length; anything but exactly
// a number and a text gives the empty text.
void SYSYU();

// Puts the routines that the module programs' procedures call (SETATTR,
// ALT_KEY, SYSYU) into the run time's symbol table.
void register_extension_routines();
