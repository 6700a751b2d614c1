// PreflightReport: what a specification would do and what stands in its way, as the preflight
// found it; its JSON document and the texts of its blocking findings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/key_path.hpp"
#include "error.hpp"
#include "host/hardware_profile.hpp"
#include "host/resident_engines.hpp"
#include "host/resource_plan.hpp"
#include "util/json.hpp"

namespace vantorelle {

enum class IssueSeverity { Error, Warning };

// One coded finding. `problem` is one line without a final period; `remediation` a sentence.
struct PreflightIssue {
  std::string code;  // dotted lower case: "output.parent_read_only"
  IssueSeverity severity = IssueSeverity::Error;
  KeyPath field;  // the key concerned: "output.dir", "engine[0].cmd"
  std::string problem;
  std::string remediation;

  friend bool operator==(const PreflightIssue&, const PreflightIssue&) = default;
};

// A positive observation; `ok` is true for every check that is recorded.
struct ResourceCheck {
  std::string kind;  // output_parent, output_target, pairing_engine, engine_executable, ...
  std::filesystem::path path;
  bool ok = true;
  std::string detail;
};

// A check that passed, the only kind recorded.
inline ResourceCheck passed_check(std::string kind, std::filesystem::path path,
                                  std::string detail) {
  return {std::move(kind), std::move(path), true, std::move(detail)};
}

// One output the run would write.
struct ArtifactPath {
  std::string kind;  // run_directory, config, event_log, transcripts, pgn, epd, jsonl, live_pgn
  std::filesystem::path path;
};

struct OpeningSummary {
  std::string source;
  std::optional<std::uint64_t> count{};
  bool generation_required = false;
  std::string selection;
};

struct PreflightReport {
  std::uint32_t schema_version = 2;
  std::vector<PreflightIssue> blocking_errors{};
  std::vector<PreflightIssue> warnings{};
  std::vector<std::string> resolved_participants{};
  std::optional<std::uint64_t> planned_games{};
  std::string seed_policy;  // "configured" or "generated_at_start"
  OpeningSummary opening_summary{};
  std::vector<ResourceCheck> resource_checks{};
  std::vector<ArtifactPath> artifact_paths{};
  HardwareProfile hardware{};
  std::optional<ResourcePlan> resource_plan{};  // engine mode, when it could be built
  // What the run would keep running at once; present with the resource plan.
  std::optional<ResidentEngines> resident_engines{};
};

// Appends a blocking error unless one equal in all five fields is already there.
void push_preflight_error(PreflightReport& report, std::string_view code, KeyPath field,
                          std::string problem, std::string_view remediation);
// Appends a warning (warnings are not de-duplicated).
void push_preflight_warning(PreflightReport& report, std::string_view code, KeyPath field,
                            std::string problem, std::string_view remediation);

// The document of `validate --json` and `plan --json`. A path that is not UTF-8 fails the whole
// rendering ("path contains invalid UTF-8 characters"); the writer then holds a partial document.
Result<void> write_preflight_report_json(json::Writer& writer, const PreflightReport& report);

// "[{code}] {field}: {problem}\n  fix: {remediation}" for each issue, in order.
std::vector<std::string> format_preflight_issues(const std::vector<PreflightIssue>& issues);

// The blocking findings joined by line breaks, or "preflight succeeded" when there are none.
std::string render_preflight_result(const PreflightReport& report);

}  // namespace vantorelle
