#include "bench/bench.h"
namespace bench { bool run_crowd(const std::vector<int>&) { return true; } }
