// The engine compliance test: one engine taken through the whole UCI lifecycle (launch,
// handshake, identity and option declarations, two readiness barriers, a depth-1 search, an
// infinite search stopped on request, quit), each step recorded as one check, then the optional
// command-line benchmark.
//
// Nothing escapes as an error: every problem is a failed check. An engine that does not finish its
// handshake in time is not judged no UCI engine unless what it wrote shows it: it may be slow, and
// the check's detail says so, naming the limit and the key that gives it longer as a start's
// error does (kSlowStartKey, engine/protocol_signs.hpp, which the command replaces with its own
// option). Only a failed launch or handshake ends the sequence early; every later check runs
// whatever came before it. Every wait on the engine has a deadline, and no engine process outlives
// the test.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/compliance_report.hpp"
#include "engine/process.hpp"

namespace vantorelle {

ComplianceReport run_compliance(const ComplianceOptions& options);

// Sends `preceding` (when given) and "isready", then waits up to `timeout` for "readyok",
// discarding every other line; records the check `id`.
void check_readiness_barrier(ComplianceReport& report, EngineProcess& engine, std::string_view id,
                             std::optional<std::string_view> preceding,
                             std::chrono::milliseconds timeout);

// Whether a "bestmove" line names a move that is legal in the standard start position: nothing
// when it does, else the failure text. A ponder move after it is not looked at.
std::optional<std::string> check_bestmove_legal(std::string_view line);

}  // namespace vantorelle
