// The verify-backup subcommand: prove a backup directory against its manifest and replay its
// event log.
#pragma once

#include <filesystem>

#include "arg_parser.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec verify_backup_command_spec();
AppResult<void> run_verify_backup(const cli::ArgMatches& matches);

// The whole command; prints "Backup verified: {} file(s), {} event(s), Vantorelle {}".
AppResult<void> verify_backup(const std::filesystem::path& dir);

}  // namespace vantorelle
