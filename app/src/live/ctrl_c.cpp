#include "live/ctrl_c.hpp"

#include <memory>

#include "console.hpp"
#include "events/result_events.hpp"
#include "platform/interrupts.hpp"

namespace vantorelle {
namespace {

constexpr int kAbortStatus = 130;

}  // namespace

bool CtrlCHandler::press() {
  if (presses_.fetch_add(1) == 0) {
    err_("\nstopping after in-flight games finish; press Ctrl-C again to abort now\n");
    control_.request_stop(kOperatorStopCause);
    return false;
  }
  err_("\naborting\n");
  return true;
}

platform::IoResult<void> install_ctrl_c_handler(const RunControl& control) {
  // The notices never wait, for a reader of standard error or for another writer of it, so that
  // nothing a stream or a consumer of the run is doing can hold back the next press; a stream
  // whose reader is gone passes them to the operator's terminal.
  auto handler = std::make_shared<CtrlCHandler>(control, print_interrupt_notice);
  return platform::set_interrupt_handler([handler] {
    if (handler->press()) platform::exit_immediately(kAbortStatus);
  });
}

}  // namespace vantorelle
