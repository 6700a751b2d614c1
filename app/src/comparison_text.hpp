// The text form of a run comparison as `compare` prints it on standard output.
#pragma once

#include <string>

#include "diagnostics/comparison.hpp"

namespace vantorelle {

// The verdict (with the signals it left unjudged), the anchor, both runs' results, one line per
// signal, what each run recorded of the engines' binaries, the configuration changes and the
// comparability warnings (which belong to the report and go to standard output with it); every
// line ends with a line break.
std::string render_comparison_text(const ComparisonReport& report);

}  // namespace vantorelle
