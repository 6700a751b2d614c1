// The backup subcommand: copy a tournament directory into a new directory with a SHA-256
// manifest, and prove the copy before reporting success.
#pragma once

#include <filesystem>

#include "arg_parser.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec backup_command_spec();
AppResult<void> run_backup(const cli::ArgMatches& matches);

// The whole command; prints "Backup verified: {} file(s) -> {}" on success.
AppResult<void> backup_tournament(const std::filesystem::path& source,
                                  const std::filesystem::path& destination);

}  // namespace vantorelle
