// The text form of a preflight report as `validate` and `plan` print it on standard output, and
// its warnings as a command that plays games prints them on standard error.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "preflight/preflight_report.hpp"

namespace vantorelle {

// How much of the report is shown: what `validate` prints, or that and the plan `plan` prints.
enum class ReportDetail { Verdict, Plan };

// The verdict, openings, resource checks and warnings; the plan adds participants, planned games,
// seed policy, hardware, admission plan, engine reservations and artifacts. Every line ends with
// a line break. The blocking findings are not part of it (they go to standard error).
std::string render_preflight_text(const PreflightReport& report, ReportDetail detail);

// How a command words one warning, without the leading "warning: " and the final line break;
// nothing for a warning the command leaves out.
using PreflightWarningWording = std::function<std::optional<std::string>(const PreflightIssue&)>;

// Prints on standard error, before the games, "warning: " and each warning in `warnings` as
// `word` gives it (by default as `validate` shows it, its fix on a second line), leaving out the
// texts this process printed before: a command that passes the gate more than once (each SPSA
// iteration, a headless run after its caller's own check) says each warning once.
void print_preflight_warnings(std::span<const PreflightIssue> warnings,
                              const PreflightWarningWording& word = {});

}  // namespace vantorelle
