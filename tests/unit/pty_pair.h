// A pseudo-terminal of 80x25 for tests of the terminal front end: the test
// holds the master side and reads what the program writes to the slave.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace pty_test {

// Terminal bytes made readable: ESC as "ESC ", other control bytes as \xNN.
inline std::string show(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    if (c == 0x1B) {
      r += "ESC ";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      r += buf;
    } else {
      r += char(c);
    }
  }
  return r;
}

class PtyPair {
 protected:
  explicit PtyPair(int read_limit_ms = 2000) : read_limit_ms_(read_limit_ms) {}

  // Opens the pair and keeps the slave's modes as the program finds them.
  bool open_pty() {
    winsize ws{25, 80, 0, 0};
    return openpty(&master, &slave, nullptr, nullptr, &ws) == 0 && tcgetattr(slave, &found) == 0;
  }
  void close_pty() {
    close(master);
    close(slave);
  }

  // What the program wrote, until marker shows up or the read limit passes.
  std::string read_until(const std::string& marker) {
    std::string got;
    for (int waited = 0; waited < read_limit_ms_ && got.find(marker) == std::string::npos; waited += 10) {
      pollfd pfd{master, POLLIN, 0};
      if (poll(&pfd, 1, 10) <= 0) continue;
      char buf[8192];
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) got.append(buf, size_t(n));
    }
    return got;
  }

  // What the program wrote until it has been quiet for 100 ms.
  std::string drain() {
    std::string got;
    pollfd pfd{master, POLLIN, 0};
    char buf[8192];
    while (poll(&pfd, 1, 100) > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    return got;
  }

  void type(const std::string& s) { ASSERT_EQ(write(master, s.data(), s.size()), ssize_t(s.size())); }

  bool modes_as_found() {
    termios now;
    return tcgetattr(slave, &now) == 0 && now.c_iflag == found.c_iflag && now.c_oflag == found.c_oflag &&
           now.c_lflag == found.c_lflag;
  }

  int master = -1, slave = -1;
  termios found{};

 private:
  int read_limit_ms_;
};

}  // namespace pty_test
