#include "bench/bench.h"
namespace bench { bool run_folders() { return true; } }
