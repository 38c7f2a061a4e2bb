/*
 * Supplies the names and description that the module host shows and runs under.
 */
#include "modules/module_host.h"

const module_info this_module = {"GLOK.EXE", "GLOK", "Glavna knjiga sa analiti~kim kontima"};
