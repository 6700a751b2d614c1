// The text form of a run comparison as `compare` prints it on standard output.
#pragma once

#include <string>

#include "diagnostics/comparison.hpp"

namespace vantorelle {

// The verdict, the anchor, both runs' results, one line per signal, the configuration changes
// and the comparability warnings (which belong to the report and go to standard output with it);
// every line ends with a line break.
std::string render_comparison_text(const ComparisonReport& report);

}  // namespace vantorelle
