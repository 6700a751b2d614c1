/*
 * Builds the compliance report's checks and writes the report, its checks and its advertised
 * options as JSON. record_compliance_check appends one check per call, so the checks keep the
 * order in which the test made them. write_compliance_report_json writes one object, nests the
 * option and check writers inside it, and hands the benchmark and hardware to their own writers.
 */
#include "diagnostics/compliance_report.hpp"

#include <array>

namespace vantorelle {

void record_compliance_check(ComplianceReport& report, std::string_view id, CheckStatus status,
                             std::string_view summary, std::optional<std::string> detail,
                             std::chrono::steady_clock::duration elapsed) {
  // duration_cast truncates, so an elapsed 1,999 microseconds is recorded as 1 ms.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  report.checks.push_back(ComplianceCheck{std::string(id), status, std::string(summary),
                                          std::move(detail), static_cast<uint64_t>(ms)});
}

void write_check_status_json(json::Writer& w, CheckStatus status) {
  // Indexed by the enum's underlying value, so this order must match CheckStatus: Pass is 0,
  // Warning 1, Fail 2.
  static constexpr std::array<std::string_view, 3> kNames = {"pass", "warning", "fail"};
  w.string(kNames[static_cast<size_t>(status)]);
}

void write_uci_option_json(json::Writer& w, const UciOption& option) {
  w.begin_object();
  w.key("name").string(option.name);
  w.key("type").string(option.type);
  // Each optional field is written only when the option has it, so an option without bounds
  // carries no "min" or "max" key.
  if (option.default_value) w.key("default").string(*option.default_value);
  if (option.min) w.key("min").integer(*option.min);
  if (option.max) w.key("max").integer(*option.max);
  if (!option.var.empty()) {
    w.key("vars").begin_array();
    for (const auto& var : option.var) w.string(var);
    w.end_array();
  }
  w.end_object();
}

void write_compliance_check_json(json::Writer& w, const ComplianceCheck& check) {
  w.begin_object();
  w.key("id").string(check.id);
  w.key("status");
  write_check_status_json(w, check.status);
  w.key("summary").string(check.summary);
  if (check.detail) w.key("detail").string(*check.detail);
  w.key("elapsed_ms").unsigned_integer(check.elapsed_ms);
  w.end_object();
}

void write_compliance_report_json(json::Writer& w, const ComplianceReport& report) {
  // Absent text is written as null rather than left out, so "engine_name" and "author" always
  // appear, even when the handshake never sent them.
  auto optional_text = [&](const std::optional<std::string>& text) {
    if (text) {
      w.string(*text);
    } else {
      w.null_value();
    }
  };
  w.begin_object();
  w.key("schema_version").unsigned_integer(report.schema_version);
  w.key("compliant").boolean(report.compliant);
  w.key("engine_name");
  optional_text(report.engine_name);
  w.key("author");
  optional_text(report.author);
  w.key("options").begin_array();
  // Options are written in the order the engine advertised them.
  for (const auto& option : report.options) write_uci_option_json(w, option);
  w.end_array();
  w.key("checks").begin_array();
  for (const auto& check : report.checks) write_compliance_check_json(w, check);
  w.end_array();
  if (report.benchmark) {
    w.key("benchmark");
    write_benchmark_result_json(w, *report.benchmark);
  }
  w.key("hardware");
  write_json(w, report.hardware);
  w.end_object();
}

}  // namespace vantorelle
