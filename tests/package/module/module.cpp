// Calls an extension routine by name through the run time, as a module's
// procedures do, and prints what it gives.
#include <cstdio>

#include "extension/extension_routines.h"
#include "platform/xbase/xbase.h"
#include "toolkit/screen_toolkit.h"

int main(int argc, char**) {
  register_extension_routines();
  const pc::XValue capitals = pc::xbase_call("SYSYU", {pc::xnumber(1), pc::xtext("~{|}`")});
  std::printf("%s\n", capitals.text.c_str());
  // The toolkit links too.
  if (argc > 99) paint_shadow(1, 1, 2, 2, 0x07);
  return 0;
}
