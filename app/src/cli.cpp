/*
 * A fixed front end that answers only the help and version flags; an empty line prints help with
 * status 2, and any other first argument is refused as an unrecognized subcommand with status 2.
 */
#include "cli.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "version.hpp"

namespace vantorelle {
namespace {

constexpr int kExitUsage = 2;

void print_help() {
  fmt::print("{}\n\nUsage: {} [OPTIONS]\n\nOptions:\n  -h, --help     Print help\n"
             "  -V, --version  Print version\n",
             kProgramAbout, kProgramName);
}

}  // namespace

int run_cli(std::span<const std::string> args) {
  if (args.empty()) {
    print_help();
    return kExitUsage;
  }
  const std::string& first = args.front();
  if (first == "-h" || first == "--help") {
    print_help();
    return 0;
  }
  if (first == "-V" || first == "--version") {
    fmt::print("{} {}\n", kProgramName, kProgramVersion);
    return 0;
  }
  // This error carries no usage line.
  fmt::print(stderr, "error: unrecognized subcommand '{}'\n\nFor more information, try '--help'.\n",
             first);
  return kExitUsage;
}

}  // namespace vantorelle
