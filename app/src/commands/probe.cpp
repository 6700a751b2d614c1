/*
 * Handshakes one engine named on the command line and prints what it reports. run_probe turns the
 * `--proto` text into a protocol and starts the engine through probe_engine with the given
 * directory, arguments and start timeout. A slow-start error is reworded to name
 * `--start-timeout`, and the probing context is added. The report is then printed with its options
 * in aligned columns.
 */
#include "commands/probe.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <iterator>
#include <string>
#include <utility>

#include "config/engine_config.hpp"
#include "console.hpp"
#include "engine/probe.hpp"
#include "engine/protocol_signs.hpp"
#include "engine_args.hpp"
#include "util/fmt_instances.hpp"
#include "util/text.hpp"

namespace vantorelle {
namespace {

// These are the only spellings `--proto` accepts; matching is exact, so "UCI" is refused.
constexpr std::array<std::pair<std::string_view, Proto>, 3> kProbeProtocols = {{
    {"uci", Proto::Uci},
    {"cecp", Proto::Cecp},
    {"auto", Proto::Auto},
}};

AppResult<Proto> read_protocol(std::string_view text) {
  for (const auto& [name, proto] : kProbeProtocols) {
    if (text == name) return proto;
  }
  return std::unexpected(
      AppError(fmt::format("unknown protocol '{}' (want uci, cecp, or auto)", text)));
}

// Appends to the option's type only the parts it has. For example, type "spin" with default 128
// and range 1 to 1024 reads "spin default 128 range 1..1024", and a list of choices a and b
// follows as " of [a, b]".
std::string option_description(const UciOption& option) {
  std::string text = option.type;
  auto out = std::back_inserter(text);
  if (option.default_value) fmt::format_to(out, " default {}", *option.default_value);
  if (option.min && option.max) fmt::format_to(out, " range {}..{}", *option.min, *option.max);
  if (!option.var.empty()) fmt::format_to(out, " of [{}]", fmt::join(option.var, ", "));
  return text;
}

// Everything the engine told us is shown with its control characters escaped.
std::string render_probe_report(const ProbeReport& report) {
  std::string text = fmt::format("engine:   {}\nprotocol: {}\n",
                                 escape_control_characters(report.name), report.protocol);
  // A CECP engine may declare its features after its start ended: what came is not all it has.
  if (!report.declaration_complete) {
    text += "options:  (its features had not all come by the end of its start)\n";
  } else if (report.options.empty()) {
    return text + "options:  (none advertised)\n";
  } else {
    text += "options:\n";
  }
  // Reached only after an options heading or note is written. The name column is padded to 28
  // characters, and a longer name pushes its description right.
  for (const auto& option : report.options) {
    fmt::format_to(std::back_inserter(text), "  {:<28} {}\n",
                   escape_control_characters(option.name),
                   escape_control_characters(option_description(option)));
  }
  return text;
}

// The start's errors name the key of a specification that gives an engine longer; here it is the
// option.
Result<ProbeReport> in_probe_terms(Result<ProbeReport> probed) {
  // Only an engine error whose text mentions kSlowStartKey is reworded; successes and every other
  // error pass through unchanged.
  if (probed || probed.error().kind() != CoreError::Kind::Engine) return probed;
  const std::string& detail = probed.error().text();
  if (detail.find(kSlowStartKey) == std::string::npos) return probed;
  return std::unexpected(new_engine_error(probed.error().engine_name(),
                                          with_slow_start_option(detail, "`--start-timeout`")));
}

}  // namespace

cli::CommandSpec probe_command_spec() {
  // The default of an engine entry's `start-timeout`.
  static const std::string default_start_timeout = std::to_string(EntryDefaults::kStartTimeoutMs);
  // default_start_timeout is static, so its text is built once and lives as long as the program.
  return {"probe",
          "Handshake an engine and print its id and advertised options",
          {engine_command_arg(),
           engine_dir_arg(),
           {.id = "proto",
            .long_name = "proto",
            .value_name = "PROTO",
            .help = "Protocol to speak: uci, cecp, or auto",
            .default_value = "auto"},
           {.id = "args",
            .long_name = "arg",
            .value_name = "ARGS",
            .help = "Argument to pass to the engine; repeat for several",
            .takes = cli::Takes::SeveralValues},
           {.id = "start_timeout",
            .long_name = "start-timeout",
            .value_name = "MS",
            .help = "Milliseconds the engine has to start, for each protocol tried",
            .type = cli::ValueType::U64,
            .default_value = default_start_timeout}}};
}

AppResult<void> run_probe(const cli::ArgMatches& matches) {
  // `--proto` has the default "auto", so a value is always present and the dereference needs no
  // check.
  auto proto = read_protocol(*matches.value("proto"));
  if (!proto) return std::unexpected(std::move(proto.error()));
  std::optional<std::filesystem::path> dir;
  if (auto given = matches.value("dir")) dir = *given;
  const std::string command = *matches.value("cmd");
  // The automatic mode can wait many seconds in silence; the user hears what for.
  const auto tell = [](std::string_view text) { print_err(fmt::format("probe: {}\n", text)); };
  // `--start-timeout` also has a default, so its number is always present. The slow-start wording
  // is fixed before the probing context wraps the error.
  auto report = context_probing_engine(
      in_probe_terms(probe_engine(command, dir, *proto, matches.values("args"), tell,
                                  *matches.number("start_timeout"))),
      command);
  if (!report) return std::unexpected(std::move(report.error()));
  print_out(render_probe_report(*report));
  return {};
}

}  // namespace vantorelle
