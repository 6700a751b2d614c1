#include <string>
#include <vector>

#include "cli.hpp"
#include "platform/process.hpp"
#include "platform/standard_streams.hpp"

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard stream must not lend its number to a file.
  if (!vantorelle::platform::open_closed_standard_streams()) return 1;
  // A closed output pipe must end in a failed write, not in death by signal.
  vantorelle::platform::ignore_sigpipe();
  return vantorelle::exit_status_of([&] {
    std::vector<std::string> args(argv + 1, argv + argc);
    return vantorelle::cli_main(args);
  });
}
