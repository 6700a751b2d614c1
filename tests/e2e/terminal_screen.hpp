// A pseudo-terminal for the tests of what the operator sees when the program's streams lead
// elsewhere (`| tee`): the test types at it and reads what it shows.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "platform/fd.hpp"

namespace vantorelle::e2e {

// The terminal side of a pseudo-terminal, read as the program writes it.
class TerminalScreen {
 public:
  TerminalScreen() {
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    EXPECT_TRUE(master_.valid());
    EXPECT_EQ(::grantpt(master_.get()), 0);
    EXPECT_EQ(::unlockpt(master_.get()), 0);
    // Lines as the program writes them, and no echo of what is typed; Ctrl-C still interrupts.
    termios modes{};
    EXPECT_EQ(::tcgetattr(master_.get(), &modes), 0);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    modes.c_lflag |= ISIG;
    EXPECT_EQ(::tcsetattr(master_.get(), TCSANOW, &modes), 0);
  }
  std::string device() const { return ::ptsname(master_.get()); }

  // The keys typed at the terminal.
  void type(std::string_view keys) {
    EXPECT_EQ(::write(master_.get(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads what the terminal shows until it holds `text`; false when it never does (the limit is
  // only there to end a test of a program that never writes it).
  bool shows(std::string_view text) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (shown_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= give_up) return false;
      pollfd ready{master_.get(), POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char buffer[1024];
      const ssize_t n = ::read(master_.get(), buffer, sizeof buffer);
      if (n > 0) shown_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  const std::string& shown() const { return shown_; }

 private:
  platform::UniqueFd master_;
  std::string shown_;
};

}  // namespace vantorelle::e2e
