// The terminal that controls the process, for the few texts its operator must see when the
// program's own streams lead nowhere: `run | tee log` at a terminal, where Ctrl-C ends `tee` too.
//
// The terminal is written only while the process is in its foreground, as a foreground job's
// output would be: a job in the background (which the terminal may stop for writing) or a
// process in a group of its own (started by another program) leaves it alone.
#pragma once

#include <optional>
#include <string_view>

#include "platform/fd.hpp"

namespace vantorelle::platform {

class ControllingTerminal {
 public:
  // Opens the terminal for writing that never waits; none when the process has no controlling
  // terminal.
  static std::optional<ControllingTerminal> open();

  // Whether the process is in the terminal's foreground, where its writes would be shown.
  bool in_foreground() const;

  // Writes what the terminal takes at once while the process is in its foreground; the rest is
  // lost (a terminal held by Ctrl-S must not hold the program). True when all of it was written.
  bool write_in_foreground(std::string_view text) const;

 private:
  explicit ControllingTerminal(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

}  // namespace vantorelle::platform
