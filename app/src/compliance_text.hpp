// The text form of a compliance report as `compliance` prints it on standard output.
#pragma once

#include <string>

#include "diagnostics/compliance_report.hpp"

namespace vantorelle {

// The verdict, the engine, the host, one line per check and the benchmark's figures; every line
// ends with a line break.
std::string render_compliance_text(const ComplianceReport& report);

}  // namespace vantorelle
