// The worker subcommand: one job of a distributed match. It reads one request on standard input,
// plays the request's tournament headless in a job directory under its root (or answers a job
// that already finished there from its event log), and writes one response line on standard
// output.
#pragma once

#include <filesystem>

#include "arg_parser.hpp"
#include "distributed/worker_protocol.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec worker_command_spec();

// Judges and runs a parsed request under `root` (the path as the user gave it). Every failure is
// a failure response; nothing is written to standard output.
WorkerResponse answer_worker_request(const WorkerRequest& request,
                                     const std::filesystem::path& root);

// Reads the request to the end of standard input, answers it and writes the response line.
// Fails only when the request cannot be read or parsed, or the response cannot be written.
AppResult<void> run_worker(const std::filesystem::path& root);

AppResult<void> run_worker_command(const cli::ArgMatches& matches);

}  // namespace vantorelle
