// The arguments that name an engine to start, shared by the commands that start one directly.
#pragma once

#include "arg_parser.hpp"

namespace vantorelle {

inline cli::ArgSpec engine_command_arg() {
  return {.id = "cmd",
          .value_name = "CMD",
          .help = "Engine command (path to executable)",
          .required = true};
}

inline cli::ArgSpec engine_dir_arg() {
  return {.id = "dir",
          .long_name = "dir",
          .value_name = "DIR",
          .help = "Working directory for the engine",
          .type = cli::ValueType::Path};
}

}  // namespace vantorelle
