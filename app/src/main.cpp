#include <string>
#include <vector>

#include "cli.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
  // A closed output pipe must end in a failed write, not in death by signal.
  vantorelle::platform::ignore_sigpipe();
  return vantorelle::exit_status_of([&] {
    std::vector<std::string> args(argv + 1, argv + argc);
    return vantorelle::cli_main(args);
  });
}
