// The Ctrl-C handler of `run`, `resume` and `spsa`: the first press asks the run to stop once the
// games in flight have finished; the second ends the process at once with status 130.
//
// Presses arrive one at a time on the interrupt listener thread (platform/interrupts.hpp), also
// SIGTERM and the terminal closing. The handler stays installed until the process ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/io_result.hpp"
#include "run_control/control.hpp"

namespace vantorelle {

// What one press does, apart from ending the process: counts it, prints the notice of the first
// and calls `stop`. Returns whether this press must end the process (the second and every later
// one, after "aborting" was printed).
class CtrlCHandler {
 public:
  CtrlCHandler(std::function<void()> stop, std::function<void(std::string_view)> err)
      : stop_(std::move(stop)), err_(std::move(err)) {}

  bool press();

 private:
  std::function<void()> stop_;
  std::function<void(std::string_view)> err_;
  std::atomic<uint64_t> presses_{0};
};

// The operator's stop for a command that plays runs one after another, each under a control of
// its own (the iterations of `spsa`): it stops the run in play, and a run that begins after it
// begins stopped. Its members may be called from any thread.
class SuccessiveRunsStop {
 public:
  // The control of the run about to begin; already stopped when the operator asked to stop.
  RunControl next_run();
  // The operator asks to stop: the run in play and every later one.
  void request();
  bool requested() const;

 private:
  mutable std::mutex mutex_;
  bool requested_ = false;
  std::optional<RunControl> current_;
};

// Installs a handler for `control` (or for `runs`) that prints on standard error, skipping a
// notice the stream cannot take at once, or on the operator's terminal when the stream's reader is
// gone.
platform::IoResult<void> install_ctrl_c_handler(const RunControl& control);
platform::IoResult<void> install_ctrl_c_handler(std::shared_ptr<SuccessiveRunsStop> runs);

}  // namespace vantorelle
