// A fresh headless machine for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "platform/headless/headless.h"
#include "platform/pc/machine.h"

// Every cell of page 0 the same character and attribute.
inline void paint_screen(uint8_t ch, uint8_t attr) {
  uint8_t* v = pc::video_page0();
  for (int i = 0; i < 2000; ++i) {
    v[2 * i] = ch;
    v[2 * i + 1] = attr;
  }
}

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override { machine = &pc::boot_headless(); }
  void TearDown() override {
    EXPECT_EQ(steps_run_, steps_queued_) << "the routine returned before every check ran";
    pc::shutdown_machine();
  }

  // Runs fn when the routine next waits for a key; a step that never ran
  // fails the test.
  void step(std::function<void()> fn) {
    ++steps_queued_;
    machine->queue_step([this, fn] {
      ++steps_run_;
      fn();
    });
  }

  // Types a text as keys.
  void type(const char* text) {
    for (const char* p = text; *p; ++p) machine->queue_key(pc::key_char(static_cast<uint8_t>(*p)));
  }
  void key(uint16_t word) { machine->queue_key(word); }

  pc::Headless* machine = nullptr;

 private:
  int steps_queued_ = 0;
  int steps_run_ = 0;
};
