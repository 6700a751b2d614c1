// The text form of a preflight report as `validate` and `plan` print it on standard output.
#pragma once

#include <string>

#include "preflight/preflight_report.hpp"

namespace vantorelle {

// The verdict, openings, resource checks and warnings; `plan` adds participants, planned games,
// seed policy, hardware, admission plan, engine reservations and artifacts. Every line ends with
// a line break. The blocking findings are not part of it (they go to standard error).
std::string render_preflight_text(const PreflightReport& report, bool plan);

}  // namespace vantorelle
