// Machines as a parent program hands them to a child: a memory file that
// holds a block, for tests of attaching to it.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <memory>

#include "platform/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/pc/machine_state.h"

namespace handed {

// A memory file of size bytes that begins with the block; -1 on failure.
inline int memory_file(const pc::MachineState& block, size_t size = sizeof(pc::MachineState)) {
  const int fd = memfd_create("test-machine", 0);
  if (fd < 0) return -1;
  const size_t n = std::min(size, sizeof block);
  if (ftruncate(fd, off_t(size)) != 0 || pwrite(fd, &block, n, 0) != ssize_t(n)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The block of a machine as boot leaves it (powered on, DOS set up), from a
// headless machine booted for the purpose. Leaves no machine booted.
inline std::unique_ptr<pc::MachineState> booted_block() {
  pc::boot_headless();
  auto block = std::make_unique<pc::MachineState>(*pc::state());
  pc::shutdown_machine();
  return block;
}

}  // namespace handed
