// A front end that shows nothing and, unlike the headless one, lets the
// program really end: for death tests of the ways out of a program and for
// a machine on the real time base. shutdown() says so on stderr unbuffered.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/pc/boot.h"
#include "platform/pc/machine.h"

namespace quiet {

// Shows nothing, reads nothing, waits for nothing.
class NullFrontEnd : public pc::FrontEnd {
 public:
  void present() override {}
  void wait_input(int64_t, pc::WaitKind) override {}
  void poll_input() override {}
  void tone(int) override {}
  void bell() override {}
  void release_for_child() override {}
  void reclaim_after_child() override {}
  void shutdown() override {}
};

class FrontEnd final : public NullFrontEnd {
 public:
  void shutdown() override { say("front end given back\n"); }

  static void say(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    if (::write(2, text, n) < 0) std::abort();
  }
};

// Boots a machine of its own on the quiet front end and the real time base.
inline void boot_real() {
  pc::shutdown_machine();
  pc::BootOptions options;
  options.share_with_children = false;
  pc::boot(std::make_unique<FrontEnd>(), pc::make_real_time_base(), options);
}

// Within a death test: an exit routine that would speak, and text left in
// a full stderr buffer that a normal ending would write out.
inline void arm_normal_ending_probes() {
  static char buffer[256];
  std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
  std::atexit([] { FrontEnd::say("exit routines ran\n"); });
  std::fputs("buffered output written\n", stderr);
}

}  // namespace quiet
