/*
 * Declares the compare subcommand, with two required run directories, an optional --anchor and a
 * --json flag, and runs it. compare_runs builds the report, which is printed as JSON or text, and
 * a regression verdict then becomes an error.
 */
#include "commands/compare.hpp"

#include <fmt/format.h>

#include "comparison_text.hpp"
#include "console.hpp"
#include "diagnostics/comparison.hpp"
#include "json_report.hpp"
#include "platform/path_text.hpp"

namespace vantorelle {

cli::CommandSpec compare_command_spec() {
  return {"compare",
          "Compare two durable runs and fail when a regression crosses its threshold",
          {{.id = "baseline",
            .value_name = "BASELINE",
            .help = "Baseline run directory",
            .type = cli::ValueType::Path,
            .required = true},
           {.id = "current",
            .value_name = "CURRENT",
            .help = "Current run directory",
            .type = cli::ValueType::Path,
            .required = true},
           {.id = "anchor",
            .long_name = "anchor",
            .value_name = "ANCHOR",
            .help = "Participant whose strength, speed, and reliability should be compared"},
           {.id = "json",
            .long_name = "json",
            .help = "Emit the stable versioned report schema as JSON",
            .takes = cli::Takes::Flag}}};
}

AppResult<void> run_compare(const cli::ArgMatches& matches) {
  std::filesystem::path baseline = *matches.value("baseline");
  std::filesystem::path current = *matches.value("current");
  // Warnings from the comparison go to standard error one per line. The anchor is nothing when
  // --anchor is not given, as it has no default.
  auto report =
      compare_runs(baseline, current, matches.value("anchor"),
                   [](std::string_view warning) { print_err(std::string(warning) + "\n"); });
  if (!report) {
    return std::unexpected(
        AppError::from_core(report.error())
            .with_context(fmt::format("comparing '{}' with '{}'", path_display(baseline),
                                      path_display(current))));
  }
  if (matches.flag("json")) {
    auto printed = print_json_report(
        [&](json::Writer& w) { return write_comparison_report_json(w, *report); });
    // A failed JSON print returns its error before the verdict is looked at.
    if (!printed) return printed;
  } else {
    print_out(render_comparison_text(*report));
  }
  // The verdict is checked after printing, so a regression still shows its full report while the
  // command fails.
  if (report->verdict == ComparisonVerdict::Regression) {
    return std::unexpected(AppError("run comparison detected a regression"));
  }
  return {};
}

}  // namespace vantorelle
