// The stand-in host of the module programs: one program per module, each
// with its own file name and description.
#pragma once

struct module_info {
  const char* file_name;    // as the launcher starts it, "GLOK.EXE"
  const char* name;         // "GLOK"
  const char* description;  // YUSCII, as the launcher's menu shows it
};

// Defined by each module's own part.
extern const module_info this_module;
