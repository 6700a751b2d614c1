// The opening services a tournament normally uses: suites of the openings subsystem.
#pragma once

#include "scheduler/opening_plan.hpp"

namespace vantorelle {

// File suites by load_opening_suite and listed ones by new_opening_suite, each seen by the
// scheduler as an OpeningSource.
OpeningServices standard_opening_services();

}  // namespace vantorelle
