/*
 * Opens the process's controlling terminal as a non-blocking writer and writes text to it only
 * while the process's group holds the terminal's foreground.
 */
#include "platform/controlling_terminal.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace vantorelle::platform {

std::optional<ControllingTerminal> ControllingTerminal::open() {
  UniqueFd fd(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  return ControllingTerminal(std::move(fd));
}

bool ControllingTerminal::in_foreground() const {
  // When tcgetpgrp fails it returns -1, which matches no process group, so an unusable descriptor
  // reads as not in the foreground.
  return ::tcgetpgrp(fd_.get()) == ::getpgrp();
}

bool ControllingTerminal::write_in_foreground(std::string_view text) const {
  if (!in_foreground()) return false;
  auto written = write_available(fd_.get(), text);
  return written && *written == text.size();
}

}  // namespace vantorelle::platform
