/*
 * Loads a tournament specification, applies an optional edit, runs the preflight and prints the
 * report, failing when it holds blocking errors. validate and plan share the argument list and the
 * format choice; validate asks for verdict detail only.
 */
#include "commands/validate.hpp"

#include "config/loader.hpp"
#include "console.hpp"
#include "json_report.hpp"
#include "preflight/preflight.hpp"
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

ReportFormat report_format(const cli::ArgMatches& matches) {
  return matches.flag("json") ? ReportFormat::Json : ReportFormat::Text;
}

AppResult<void> validate_or_plan(const std::filesystem::path& config, ReportFormat format,
                                 ReportDetail detail, const SpecEdit& edit) {
  // A load failure gets the path as context and returns before anything is printed.
  auto spec = context_loading_path(load_tournament_config(config), config);
  if (!spec) return std::unexpected(std::move(spec.error()));
  if (edit) {
    if (auto edited = edit(*spec); !edited) return edited;
  }
  PreflightReport report = run_preflight(*spec);
  // JSON prints the whole report. Text prints the requested detail on stdout and, only when
  // something blocks, the result line on stderr.
  if (format == ReportFormat::Json) {
    auto printed = print_json_report(
        [&report](json::Writer& writer) { return write_preflight_report_json(writer, report); });
    if (!printed) return printed;
  } else {
    print_out(render_preflight_text(report, detail));
    if (!report.blocking_errors.empty()) print_err(render_preflight_result(report) + "\n");
  }
  // Blocking findings fail the command after the report is printed, so the output and the failure
  // appear together.
  if (!report.blocking_errors.empty()) return std::unexpected(AppError("preflight failed"));
  return {};
}

cli::CommandSpec validate_command_spec() {
  return {"validate", "Validate a tournament configuration without writing output",
          report_command_args()};
}

AppResult<void> run_validate(const cli::ArgMatches& matches) {
  // Dereferencing the value relies on "config" being declared required.
  return validate_or_plan(*matches.value("config"), report_format(matches), ReportDetail::Verdict);
}

}  // namespace vantorelle
