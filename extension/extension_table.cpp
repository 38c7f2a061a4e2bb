// The symbol table records of the routines that the module programs'
// procedures call. The library's other routines have no record.
#include "extension/extension_routines.h"
#include "platform/xbase/xbase.h"

namespace {

const symbol_record kCalledRoutines[] = {
    {"SETATTR", 0, SETATTR},
    {"ALT_KEY", 0, ALT_KEY},
    {"SYSYU", 0, SYSYU},
};

}  // namespace

void register_extension_routines() { pc::xbase_register_table(kCalledRoutines); }
