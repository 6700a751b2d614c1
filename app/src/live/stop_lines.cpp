/*
 * Prints on standard error why a run stopped, saying nothing for a completed run, and after an
 * operator's stop also the command that continues the paused run.
 */
#include "live/stop_lines.hpp"

#include <fmt/format.h>

#include "console.hpp"
#include "events/result_events.hpp"

namespace vantorelle {

void print_stop_cause(std::string_view cause) {
  if (cause != kCompletedStopCause) print_err(fmt::format("stop cause: {}\n", cause));
}

void print_stop_lines(std::string_view cause, std::string_view paused,
                      std::string_view continuation) {
  print_stop_cause(cause);
  if (cause == kOperatorStopCause) {
    print_err(fmt::format("the {} is paused; continue it with: {}\n", paused, continuation));
  }
}

}  // namespace vantorelle
