/*
 * Supplies SOLVARK's this_module record; ~ in its description is YUSCII č.
 */
#include "modules/module_host.h"

const module_info this_module = {"SOLVARK.EXE", "SOLVARK", "Mati~ni podaci za aplikaciju"};
