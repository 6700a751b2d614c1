/*
 * Declares the compliance subcommand's options and runs it. compliance_options turns the parsed
 * matches into ComplianceOptions, and two helpers handle durations and benchmark arguments.
 * run_compliance_command first refuses zero deadlines, then runs the checks. It adds the timeout
 * option's name to each check's detail, prints the report as text or JSON, and only then returns
 * an error for a non-compliant engine.
 */
#include "commands/compliance.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "compliance_text.hpp"
#include "console.hpp"
#include "diagnostics/compliance.hpp"
#include "engine/protocol_signs.hpp"
#include "engine_args.hpp"
#include "json_report.hpp"

namespace vantorelle {
namespace {

// A number of milliseconds beyond what a duration holds is taken as the longest one.
std::chrono::milliseconds option_ms(const cli::ArgMatches& matches, std::string_view id) {
  // The largest count a milliseconds duration holds, as unsigned. The min below turns, say,
  // 18446744073709551615 into that count instead of letting it wrap negative.
  constexpr auto kLongest = static_cast<std::uint64_t>(std::chrono::milliseconds::max().count());
  // The dereference relies on the option having a value; the three ids read through here all have
  // defaults in the spec.
  return std::chrono::milliseconds(std::min(*matches.number(id), kLongest));
}

// `--bench` alone runs "bench"; `--bench-arg` values run the benchmark with or without it.
std::optional<std::vector<std::string>> benchmark_arguments(const cli::ArgMatches& matches) {
  // `--bench-arg` values win over `--bench`: given both, only the explicit arguments are used.
  auto given = matches.values("bench_args");
  if (!given.empty()) return given;
  if (matches.flag("bench")) return std::vector<std::string>{"bench"};
  // No benchmark arguments at all: neither option was given.
  return std::nullopt;
}

ComplianceOptions compliance_options(const cli::ArgMatches& matches) {
  ComplianceOptions options;
  options.cmd = *matches.value("cmd");
  options.args = matches.values("args");
  // Without `--dir` the options keep their default directory.
  if (auto dir = matches.value("dir")) options.dir = *dir;
  options.bench_args = benchmark_arguments(matches);
  options.timeout = option_ms(matches, "timeout_ms");
  options.stop_after = option_ms(matches, "stop_after_ms");
  options.bench_timeout = option_ms(matches, "bench_timeout_ms");
  return options;
}

}  // namespace

cli::CommandSpec compliance_command_spec() {
  return {"compliance",
          "Exercise UCI lifecycle behavior and optionally run an engine benchmark",
          {engine_command_arg(),
           engine_dir_arg(),
           {.id = "args",
            .long_name = "arg",
            .value_name = "ARGS",
            .help = "Argument to pass to ordinary engine launches; repeat for several",
            .takes = cli::Takes::SeveralValues,
            .allow_hyphen_values = true},
           {.id = "timeout_ms",
            .long_name = "timeout-ms",
            .value_name = "MS",
            .help = "Deadline for each UCI response barrier",
            .type = cli::ValueType::U64,
            .default_value = "5000"},
           {.id = "stop_after_ms",
            .long_name = "stop-after-ms",
            .value_name = "MS",
            .help = "Observe an infinite search for this long before sending stop",
            .type = cli::ValueType::U64,
            .default_value = "100"},
           {.id = "bench",
            .long_name = "bench",
            .help = "Run a separate command-line benchmark after protocol checks",
            .takes = cli::Takes::Flag},
           {.id = "bench_args",
            .long_name = "bench-arg",
            .value_name = "BENCH_ARGS",
            .help = "Benchmark argument; repeat for several. Defaults to `bench`",
            .takes = cli::Takes::SeveralValues,
            .allow_hyphen_values = true},
           {.id = "bench_timeout_ms",
            .long_name = "bench-timeout-ms",
            .value_name = "MS",
            .help = "Deadline for the optional command-line benchmark",
            .type = cli::ValueType::U64,
            .default_value = "30000"},
           {.id = "json",
            .long_name = "json",
            .help = "Emit the stable versioned report schema as JSON",
            .takes = cli::Takes::Flag}}};
}

AppResult<void> run_compliance_command(const cli::ArgMatches& matches) {
  // A deadline of 0 would fail every check and blame the engine for it.
  for (const auto& [id, option] : {std::pair{"timeout_ms", "--timeout-ms"},
                                   std::pair{"bench_timeout_ms", "--bench-timeout-ms"}}) {
    // Comparing the optional to 0 is false when it holds no value, so an absent option is never
    // refused here.
    if (matches.number(id) == 0u) {
      return std::unexpected(AppError(fmt::format(
          "{} 0: give the engine at least 1 ms to answer, or leave the option out", option)));
    }
  }
  ComplianceReport report = run_compliance(compliance_options(matches));
  // A slow engine is told of the option that gives it longer.
  for (ComplianceCheck& check : report.checks) {
    // Checks without a detail are left as they are.
    if (check.detail)
      check.detail = with_slow_start_option(std::move(*check.detail), "`--timeout-ms`");
  }
  if (matches.flag("json")) {
    // The writer itself cannot fail, so the callback always reports success; only printing can
    // fail.
    auto printed = print_json_report([&](json::Writer& w) {
      write_compliance_report_json(w, report);
      return Result<void>{};
    });
    // A printing failure is returned before compliance is judged.
    if (!printed) return printed;
  } else {
    print_out(render_compliance_text(report));
  }
  // The report is printed first, so a failing engine's checks are still shown before the error.
  if (!report.compliant) return std::unexpected(AppError("engine failed UCI compliance"));
  return {};
}

}  // namespace vantorelle
