#include "commands/validate.hpp"

#include "config/loader.hpp"
#include "console.hpp"
#include "preflight/preflight.hpp"
#include "json_report.hpp"
#include "preflight_text.hpp"

namespace vantorelle {

std::vector<cli::ArgSpec> report_command_args() {
  return {{.id = "config",
           .value_name = "CONFIG",
           .help = "Path to the tournament TOML file",
           .type = cli::ValueType::Path,
           .required = true},
          {.id = "json",
           .long_name = "json",
           .help = "Emit the stable versioned report schema as JSON",
           .takes = cli::Takes::Flag}};
}

AppResult<void> validate_or_plan(const std::filesystem::path& config, bool json, bool plan) {
  auto spec = context_loading_path(load_tournament_config(config), config);
  if (!spec) return std::unexpected(std::move(spec.error()));
  PreflightReport report = run_preflight(*spec);
  if (json) {
    auto printed = print_json_report(
        [&report](json::Writer& writer) { return write_preflight_report_json(writer, report); });
    if (!printed) return printed;
  } else {
    print_out(render_preflight_text(report, plan));
    if (!report.blocking_errors.empty()) print_err(render_preflight_result(report) + "\n");
  }
  if (!report.blocking_errors.empty()) return std::unexpected(AppError("preflight failed"));
  return {};
}

cli::CommandSpec validate_command_spec() {
  return {"validate", "Validate a tournament configuration without writing output",
          report_command_args()};
}

AppResult<void> run_validate(const cli::ArgMatches& matches) {
  return validate_or_plan(*matches.value("config"), matches.flag("json"), false);
}

}  // namespace vantorelle
