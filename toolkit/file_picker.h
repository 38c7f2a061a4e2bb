// Declarations are added with the routines.
#pragma once
