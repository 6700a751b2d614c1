// The resume subcommand: continue an interrupted tournament from its output directory, with the
// specification it was started with (config.toml) and its event log, which the continued run
// appends to.
#pragma once

#include <filesystem>

#include "arg_parser.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec resume_command_spec();
AppResult<void> run_resume(const cli::ArgMatches& matches);

// Locks `dir`, reads its config.toml and events.jsonl and continues the tournament: games the log
// shows finished are recorded from it, the rest are played. A log without any record starts the
// tournament afresh after the preflight; a finished tournament or a changed engine list is
// refused.
AppResult<void> resume_command(const std::filesystem::path& dir);

}  // namespace vantorelle
