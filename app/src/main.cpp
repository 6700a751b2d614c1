#include <string>
#include <vector>

#include "cli.hpp"
#include "platform/child_guard.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
  // A closed output pipe must end in a failed write, not in death by signal.
  vantorelle::platform::ignore_sigpipe();
  // Forks, so it comes before any thread. Without the guard engines still die with us, only not
  // the processes they start; that is no reason to refuse to run.
  (void)vantorelle::platform::start_child_guard();
  return vantorelle::exit_status_of([&] {
    std::vector<std::string> args(argv + 1, argv + argc);
    return vantorelle::cli_main(args);
  });
}
