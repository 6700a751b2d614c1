#include "live/ctrl_c.hpp"

#include "console.hpp"
#include "events/result_events.hpp"
#include "platform/interrupts.hpp"

namespace vantorelle {
namespace {

constexpr int kAbortStatus = 130;

platform::IoResult<void> install_handler(std::function<void()> stop) {
  // The notices never wait, for a reader of standard error or for another writer of it, so that
  // nothing a stream or a consumer of the run is doing can hold back the next press; a stream
  // whose reader is gone passes them to the operator's terminal.
  auto handler = std::make_shared<CtrlCHandler>(std::move(stop), print_interrupt_notice);
  return platform::set_interrupt_handler([handler] {
    if (handler->press()) platform::exit_immediately(kAbortStatus);
  });
}

}  // namespace

bool CtrlCHandler::press() {
  if (presses_.fetch_add(1) == 0) {
    err_("\nstopping after in-flight games finish; press Ctrl-C again to abort now\n");
    stop_();
    return false;
  }
  err_("\naborting\n");
  return true;
}

RunControl SuccessiveRunsStop::next_run() {
  RunControl control = new_run_control();
  std::lock_guard lock(mutex_);
  if (requested_) control.request_stop(kOperatorStopCause);
  current_ = control;
  return control;
}

void SuccessiveRunsStop::request() {
  std::lock_guard lock(mutex_);
  requested_ = true;
  if (current_) current_->request_stop(kOperatorStopCause);
}

bool SuccessiveRunsStop::requested() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

platform::IoResult<void> install_ctrl_c_handler(const RunControl& control) {
  return install_handler(
      [control = RunControl(control)]() mutable { control.request_stop(kOperatorStopCause); });
}

platform::IoResult<void> install_ctrl_c_handler(std::shared_ptr<SuccessiveRunsStop> runs) {
  return install_handler([runs = std::move(runs)] { runs->request(); });
}

}  // namespace vantorelle
