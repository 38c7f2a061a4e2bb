// A fresh headless machine for every test.
#pragma once

#include <gtest/gtest.h>

#include "platform/headless.h"

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override { machine = &pc::boot_headless(); }
  void TearDown() override { pc::shutdown_machine(); }

  // Types a text as keys.
  void type(const char* text) {
    for (const char* p = text; *p; ++p) machine->queue_key(pc::key_char(static_cast<uint8_t>(*p)));
  }
  void key(uint16_t word) { machine->queue_key(word); }

  pc::Headless* machine = nullptr;
};
