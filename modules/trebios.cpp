/*
 * Supplies TREBIOS's this_module record; ` in its description is YUSCII ž.
 */
#include "modules/module_host.h"

const module_info this_module = {"TREBIOS.EXE", "TREBIOS", "Uslu`ni programi za aplikaciju"};
