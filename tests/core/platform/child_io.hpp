// Reading a child's output in tests, with a limit that only catches a hang.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

namespace vantorelle::testing {

// One line without its "\n", read byte by byte so nothing after it is consumed; nothing at the
// end of the stream or after `timeout` without a byte.
inline std::optional<std::string> read_line(
    int fd, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  std::string line;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    char c = 0;
    if (::read(fd, &c, 1) != 1) return line.empty() ? std::nullopt : std::optional(line);
    if (c == '\n') return line;
    line.push_back(c);
  }
}

// Everything up to the end of the stream.
inline std::string read_all(int fd) {
  std::string text;
  while (auto line = read_line(fd)) text += *line + "\n";
  return text;
}

}  // namespace vantorelle::testing
