// The text form of a preflight report as `validate` and `plan` print it on standard output.
#pragma once

#include <string>

#include "preflight/preflight_report.hpp"

namespace vantorelle {

// How much of the report is shown: what `validate` prints, or that and the plan `plan` prints.
enum class ReportDetail { Verdict, Plan };

// The verdict, openings, resource checks and warnings; the plan adds participants, planned games,
// seed policy, hardware, admission plan, engine reservations and artifacts. Every line ends with
// a line break. The blocking findings are not part of it (they go to standard error).
std::string render_preflight_text(const PreflightReport& report, ReportDetail detail);

}  // namespace vantorelle
