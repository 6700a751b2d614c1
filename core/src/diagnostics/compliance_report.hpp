// The report of the engine compliance test: what the engine said about itself, one check per step
// of the UCI lifecycle, the optional command-line benchmark and the host it ran on.
//
// JSON forms: the report's keys are "schema_version", "compliant", "engine_name", "author",
// "options", "checks", "benchmark", "hardware" in this order; the name and author are null when
// absent and "benchmark" is left out when none ran. A check is "id", "status", "summary",
// "detail" (left out when absent), "elapsed_ms". An option is "name", "type", "default", "min",
// "max", "vars", each of the last four left out when absent or empty.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/benchmark_result.hpp"
#include "engine/uci_option.hpp"
#include "host/hardware_profile.hpp"
#include "util/json_writer.hpp"

namespace vantorelle {

// What the test is asked to do.
struct ComplianceOptions {
  std::string cmd;
  std::vector<std::string> args{};
  std::optional<std::filesystem::path> dir{};
  // Absent: no benchmark.
  std::optional<std::vector<std::string>> bench_args{};
  // Each response barrier, and the wait for the exit after "quit".
  std::chrono::milliseconds timeout{5000};
  // How long an infinite search is watched before "stop".
  std::chrono::milliseconds stop_after{100};
  std::chrono::milliseconds bench_timeout{30000};
};

// In JSON "pass", "warning", "fail".
enum class CheckStatus { Pass, Warning, Fail };

struct ComplianceCheck {
  std::string id;  // dotted, such as "uci.handshake"
  CheckStatus status = CheckStatus::Pass;
  std::string summary;
  std::optional<std::string> detail{};
  uint64_t elapsed_ms = 0;
  friend bool operator==(const ComplianceCheck&, const ComplianceCheck&) = default;
};

struct ComplianceReport {
  uint32_t schema_version = 1;
  bool compliant = false;  // no check failed; settled once every check is made
  std::optional<std::string> engine_name{};
  std::optional<std::string> author{};
  std::vector<UciOption> options{};  // as advertised, duplicates included
  std::vector<ComplianceCheck> checks{};
  std::optional<BenchmarkResult> benchmark{};
  HardwareProfile hardware{};
};

// Appends a check; its time is counted in whole milliseconds, rounded down.
void record_compliance_check(ComplianceReport& report, std::string_view id, CheckStatus status,
                             std::string_view summary, std::optional<std::string> detail,
                             std::chrono::steady_clock::duration elapsed);

void write_check_status_json(json::Writer& w, CheckStatus status);
void write_uci_option_json(json::Writer& w, const UciOption& option);
void write_compliance_check_json(json::Writer& w, const ComplianceCheck& check);
void write_compliance_report_json(json::Writer& w, const ComplianceReport& report);

}  // namespace vantorelle
