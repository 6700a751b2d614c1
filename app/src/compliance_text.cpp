#include "compliance_text.hpp"

#include <fmt/format.h>

#include <array>
#include <iterator>

#include "util/fmt_instances.hpp"
#include "util/text.hpp"

namespace vantorelle {
namespace {

std::string_view check_status_name(CheckStatus status) {
  static constexpr std::array<std::string_view, 3> kNames = {"Pass", "Warning", "Fail"};
  return kNames[static_cast<size_t>(status)];
}

std::string figure(const std::optional<uint64_t>& value) {
  return value ? std::to_string(*value) : "unknown";
}

}  // namespace

// Names, summaries and details quote the engine (its id lines, info strings, replies), which
// could otherwise clear the screen or forge lines: they are shown with control characters escaped.
std::string render_compliance_text(const ComplianceReport& report) {
  std::string text = report.compliant ? "COMPLIANT\n" : "NON-COMPLIANT\n";
  auto out = std::back_inserter(text);
  fmt::format_to(out, "engine: {}{}\n",
                 escape_control_characters(report.engine_name.value_or("(unknown)")),
                 report.author ? " by " + escape_control_characters(*report.author) : "");
  fmt::format_to(out, "hardware: {}\n", escape_control_characters(report.hardware.fingerprint));
  for (const auto& check : report.checks) {
    fmt::format_to(out, "[{}] {:<20} {}{}\n", check_status_name(check.status), check.id,
                   escape_control_characters(check.summary),
                   check.detail ? " \u2014 " + escape_control_characters(*check.detail) : "");
  }
  if (const auto& bench = report.benchmark) {
    fmt::format_to(out, "benchmark: {} ms \u00b7 nodes={} \u00b7 nps={}\n", bench->elapsed_ms,
                   figure(bench->nodes), figure(bench->nps));
  }
  return text;
}

}  // namespace vantorelle
