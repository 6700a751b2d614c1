#include <string>
#include <string_view>
#include <vector>

#include "console.hpp"
#include "platform/allocator.hpp"
#include "platform/child_guard.hpp"
#include "platform/interrupts.hpp"
#include "platform/process.hpp"
#include "platform/standard_error.hpp"
#include "platform/standard_streams.hpp"
#include "program/cli.hpp"

int main(int argc, char** argv) {
  vantorelle::platform::share_allocator_arena();
  // Before anything is opened: a closed standard stream must not lend its number to a file (the
  // guard's pipe included).
  if (!vantorelle::platform::open_closed_standard_streams()) return 1;
  // Forks, so it comes before any thread. Without the guard engines still die with us, only not
  // the processes they start; that is no reason to refuse to run.
  (void)vantorelle::platform::start_child_guard();
  // Before any other thread exists, so every thread inherits the blocked interrupt signals and
  // only the listener takes them. Without it a run goes on without a Ctrl-C handler (and says so).
  (void)vantorelle::platform::start_interrupt_listener();
  // A closed output pipe must end in a failed write, not in death by signal.
  vantorelle::platform::ignore_sigpipe();
  // The warnings of the layers below go through the console too: like its own text, they never
  // hold a run back for a reader who is not reading, and a reader gone does not end the run.
  vantorelle::platform::set_standard_error_writer(
      [](std::string_view text) { vantorelle::print_err_or_skip(text); });
  int status = vantorelle::exit_status_of([&] {
    std::vector<std::string> args(argv + 1, argv + argc);
    return vantorelle::cli_main(args);
  });
  // What an engine left running outside its group, and we adopted, ends with us.
  vantorelle::platform::end_adopted_processes();
  return status;
}
