/*
 * Collects coded preflight findings into a PreflightReport and renders that report as JSON or as
 * text. Blocking errors are appended only when no equal issue is already present, while warnings
 * are always appended. write_preflight_report_json writes one object with its keys in a fixed
 * order and hands the nested parts to the helpers above it. Absent counts are written as null,
 * while an absent resource plan or absent resident engines leave their key out. A path with no
 * UTF-8 text stops the writing and returns its error, leaving the writer's open arrays and objects
 * unclosed.
 */
#include "preflight/preflight_report.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/path_text.hpp"

namespace vantorelle {
namespace {

void write_issues(json::Writer& writer, const std::vector<PreflightIssue>& issues) {
  writer.begin_array();
  for (const PreflightIssue& issue : issues) {
    writer.begin_object();
    writer.key("code").string(issue.code);
    // Any severity other than Error is written as "warning".
    writer.key("severity").string(issue.severity == IssueSeverity::Error ? "error" : "warning");
    writer.key("field").string(issue.field.text());
    writer.key("problem").string(issue.problem);
    writer.key("remediation").string(issue.remediation);
    writer.end_object();
  }
  writer.end_array();
}

Result<void> write_path(json::Writer& writer, const std::filesystem::path& path) {
  const std::string* text = path_utf8_text(path);
  // The caller has already written the "path" key, so on failure that key has no value in the
  // document.
  if (text == nullptr) return std::unexpected(path_not_utf8_error());
  writer.string(*text);
  return {};
}

Result<void> write_checks(json::Writer& writer, const std::vector<ResourceCheck>& checks) {
  writer.begin_array();
  for (const ResourceCheck& check : checks) {
    writer.begin_object();
    writer.key("kind").string(check.kind);
    writer.key("path");
    // An early return leaves this object and the array open; the caller passes the error up
    // without closing them.
    if (auto ok = write_path(writer, check.path); !ok) return ok;
    writer.key("ok").boolean(check.ok);
    writer.key("detail").string(check.detail);
    writer.end_object();
  }
  writer.end_array();
  return {};
}

Result<void> write_artifacts(json::Writer& writer, const std::vector<ArtifactPath>& artifacts) {
  writer.begin_array();
  for (const ArtifactPath& artifact : artifacts) {
    writer.begin_object();
    writer.key("kind").string(artifact.kind);
    writer.key("path");
    if (auto ok = write_path(writer, artifact.path); !ok) return ok;
    writer.end_object();
  }
  writer.end_array();
  return {};
}

// The key is always written, and an empty optional gives an explicit null rather than a missing
// key.
void write_count_or_null(json::Writer& writer, std::string_view key,
                         const std::optional<std::uint64_t>& value) {
  writer.key(key);
  if (value) {
    writer.unsigned_integer(*value);
  } else {
    writer.null_value();
  }
}

void write_opening_summary(json::Writer& writer, const OpeningSummary& summary) {
  writer.begin_object();
  writer.key("source").string(summary.source);
  write_count_or_null(writer, "count", summary.count);
  writer.key("generation_required").boolean(summary.generation_required);
  writer.key("selection").string(summary.selection);
  writer.end_object();
}

void write_resident_engines(json::Writer& writer, const ResidentEngines& resident) {
  writer.begin_object();
  writer.key("engines").unsigned_integer(resident.engines);
  writer.key("memory_mb").unsigned_integer(resident.memory_mb);
  write_count_or_null(writer, "available_mb", resident.available_mb);
  write_count_or_null(writer, "worker_budget_mb", resident.worker_budget_mb);
  writer.key("quits_idle").boolean(resident.quits_idle);
  writer.key("quits_after_game").boolean(resident.quits_after_game);
  writer.end_object();
}

}  // namespace

void push_preflight_error(PreflightReport& report, std::string_view code, KeyPath field,
                          std::string problem, std::string_view remediation) {
  // The issue is built before the search so the comparison covers all five fields, including
  // severity, through the defaulted operator==.
  PreflightIssue issue{std::string(code), IssueSeverity::Error, std::move(field),
                       std::move(problem), std::string(remediation)};
  // The linear scan keeps the errors in first-seen order, at a cost that grows quadratically with
  // the number of errors.
  for (const PreflightIssue& existing : report.blocking_errors) {
    if (existing == issue) return;
  }
  report.blocking_errors.push_back(std::move(issue));
}

void push_preflight_warning(PreflightReport& report, std::string_view code, KeyPath field,
                            std::string problem, std::string_view remediation) {
  // Two identical warnings both stay in the list.
  report.warnings.push_back({std::string(code), IssueSeverity::Warning, std::move(field),
                             std::move(problem), std::string(remediation)});
}

Result<void> write_preflight_report_json(json::Writer& writer, const PreflightReport& report) {
  writer.begin_object();
  writer.key("schema_version").unsigned_integer(report.schema_version);
  writer.key("blocking_errors");
  write_issues(writer, report.blocking_errors);
  writer.key("warnings");
  write_issues(writer, report.warnings);
  writer.key("resolved_participants").begin_array();
  for (const std::string& name : report.resolved_participants) writer.string(name);
  writer.end_array();
  write_count_or_null(writer, "planned_games", report.planned_games);
  writer.key("seed_policy").string(report.seed_policy);
  writer.key("opening_summary");
  write_opening_summary(writer, report.opening_summary);
  writer.key("resource_checks");
  if (auto ok = write_checks(writer, report.resource_checks); !ok) return ok;
  writer.key("artifact_paths");
  if (auto ok = write_artifacts(writer, report.artifact_paths); !ok) return ok;
  writer.key("hardware");
  write_json(writer, report.hardware);
  // Without a plan, "resource_plan" is left out entirely instead of being written as null.
  if (report.resource_plan) {
    writer.key("resource_plan");
    write_json(writer, *report.resource_plan);
  }
  if (report.resident_engines) {
    writer.key("resident_engines");
    write_resident_engines(writer, *report.resident_engines);
  }
  writer.end_object();
  return {};
}

std::vector<std::string> format_preflight_issues(const std::vector<PreflightIssue>& issues) {
  std::vector<std::string> texts;
  texts.reserve(issues.size());
  for (const PreflightIssue& issue : issues) {
    // For example, code "output.parent_read_only" and field "output.dir" give
    // "[output.parent_read_only] output.dir: <problem>" followed by an indented "fix:
    // <remediation>" line.
    texts.push_back(fmt::format("[{}] {}: {}\n  fix: {}", issue.code, issue.field.text(),
                                issue.problem, issue.remediation));
  }
  return texts;
}

std::string render_preflight_result(const PreflightReport& report) {
  // Warnings never appear in this text, so a report with only warnings still reads as a success.
  // Two errors give four lines, because each issue already spans two lines and the issues are
  // joined by "\n".
  if (report.blocking_errors.empty()) return "preflight succeeded";
  return fmt::format("{}", fmt::join(format_preflight_issues(report.blocking_errors), "\n"));
}

}  // namespace vantorelle
