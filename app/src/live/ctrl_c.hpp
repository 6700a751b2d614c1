// The Ctrl-C handler of `run` and `resume`: the first press asks the run to stop once the games
// in flight have finished; the second ends the process at once with status 130.
//
// Presses arrive one at a time on the interrupt listener thread (platform/interrupts.hpp), also
// SIGTERM and the terminal closing. The handler stays installed until the process ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/io_result.hpp"
#include "run_control/control.hpp"

namespace vantorelle {

// What one press does, apart from ending the process: counts it, prints the notice of the first
// and asks `control` to stop. Returns whether this press must end the process (the second and
// every later one, after "aborting" was printed).
class CtrlCHandler {
 public:
  CtrlCHandler(RunControl control, std::function<void(std::string_view)> err)
      : control_(std::move(control)), err_(std::move(err)) {}

  bool press();

 private:
  RunControl control_;
  std::function<void(std::string_view)> err_;
  std::atomic<uint64_t> presses_{0};
};

// Installs a handler for `control` that prints on standard error, skipping a notice the stream
// cannot take at once, or on the operator's terminal when the stream's reader is gone.
platform::IoResult<void> install_ctrl_c_handler(const RunControl& control);

}  // namespace vantorelle
