#include "commands/plan.hpp"

#include "commands/validate.hpp"

namespace vantorelle {

cli::CommandSpec plan_command_spec() {
  return {"plan", "Show the resolved participants, schedule, resources, and artifacts",
          report_command_args()};
}

AppResult<void> run_plan(const cli::ArgMatches& matches) {
  return validate_or_plan(*matches.value("config"), report_format(matches), ReportDetail::Plan);
}

}  // namespace vantorelle
