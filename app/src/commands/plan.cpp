#include "commands/plan.hpp"

#include <algorithm>
#include <iterator>

#include "commands/spec_overrides.hpp"
#include "commands/validate.hpp"

namespace vantorelle {

cli::CommandSpec plan_command_spec() {
  std::vector<cli::ArgSpec> args = report_command_args();
  // A run's overrides, so that what a run with them would hold at once can be seen first.
  std::ranges::move(spec_override_args(), std::back_inserter(args));
  return {"plan", "Show the resolved participants, schedule, resources, and artifacts",
          std::move(args)};
}

AppResult<void> run_plan(const cli::ArgMatches& matches) {
  return validate_or_plan(
      *matches.value("config"), report_format(matches), ReportDetail::Plan,
      [&matches](TournamentConfig& config) { return apply_spec_overrides(config, matches); });
}

}  // namespace vantorelle
