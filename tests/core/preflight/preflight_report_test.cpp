/*
 * Checks how a preflight report is turned into a text summary and into a JSON document. Each test
 * fills a PreflightReport by hand or through the push helpers. It then renders the report as text,
 * or writes it through a pretty json::Writer and compares the exact or partial output. The cases
 * cover deduplication of blocking errors, key order and null handling in the JSON, the optional
 * resource plan and resident engine sections at the end of the document, and failure on a path
 * that is not valid UTF-8.
 */
#include "preflight/preflight_report.hpp"

#include <gtest/gtest.h>

namespace vantorelle {
namespace {

// Every issue built here is an error with field output and remediation "Do this.", so rendered
// lines differ only by code and problem.
PreflightIssue error_issue(std::string code, std::string problem) {
  return {std::move(code), IssueSeverity::Error, "output", std::move(problem), "Do this."};
}

// A write error fails the test without stopping it, and whatever text was written is still
// returned for comparison.
std::string pretty_json(const PreflightReport& report) {
  std::string out;
  json::Writer writer(out, json::Style::Pretty);
  EXPECT_TRUE(write_preflight_report_json(writer, report).has_value());
  return out;
}

TEST(PreflightReport, RendersBlockingFindingsOrSuccess) {
  PreflightReport report;
  report.warnings.push_back({"w", IssueSeverity::Warning, "f", "p", "r."});
  // A warning alone does not block, so the result is still the success line.
  EXPECT_EQ(render_preflight_result(report), "preflight succeeded");

  // Each blocking error renders as [code] field: problem followed by an indented fix line. Errors
  // are joined by newlines, with no trailing newline.
  report.blocking_errors = {error_issue("output.a", "first"), error_issue("output.b", "second")};
  EXPECT_EQ(
      render_preflight_result(report),
      "[output.a] output: first\n  fix: Do this.\n[output.b] output: second\n  fix: Do this.");
}

TEST(PreflightReport, BlockingErrorsAreDeduplicatedWarningsAreNot) {
  PreflightReport report;
  for (int i = 0; i < 2; ++i) {
    // The identical error pushed on both passes is kept once, while the identical warning is kept
    // twice.
    push_preflight_error(report, "output.parent_read_only", "output", "'/x' is read-only", "Fix.");
    push_preflight_warning(report, "output.parent_unverified", "output", "p", "Fix.");
  }
  // Same code and field but a different problem text counts as a new error, giving two in all.
  push_preflight_error(report, "output.parent_read_only", "output", "'/y' is read-only", "Fix.");
  EXPECT_EQ(report.blocking_errors.size(), 2u);
  EXPECT_EQ(report.warnings.size(), 2u);
}

TEST(PreflightReport, JsonDocumentWithoutPlan) {
  PreflightReport report;
  report.blocking_errors = {{"config.invalid", IssueSeverity::Error, "tournament",
                             "config error: bad",
                             "Correct the named configuration field and run "
                             "validate again."}};
  report.seed_policy = "generated_at_start";
  report.opening_summary = {"Standard", std::nullopt, false, "not_applicable"};
  report.resource_checks = {{"output_parent", ".", true,
                             "existing ancestor allows creating "
                             "output files"}};
  report.artifact_paths = {{"run_directory", "vantorelle-out"}};
  report.hardware = {"linux", "x86_64", 8, 16384, std::nullopt, "hw-v1-9445756ad510b632"};
  // Absent optional values are handled in two ways. planned_games and count print as null, while
  // the missing cpu_model is left out of hardware entirely, and no resource_plan or
  // resident_engines key appears.
  EXPECT_EQ(pretty_json(report), R"({
  "schema_version": 2,
  "blocking_errors": [
    {
      "code": "config.invalid",
      "severity": "error",
      "field": "tournament",
      "problem": "config error: bad",
      "remediation": "Correct the named configuration field and run validate again."
    }
  ],
  "warnings": [],
  "resolved_participants": [],
  "planned_games": null,
  "seed_policy": "generated_at_start",
  "opening_summary": {
    "source": "Standard",
    "count": null,
    "generation_required": false,
    "selection": "not_applicable"
  },
  "resource_checks": [
    {
      "kind": "output_parent",
      "path": ".",
      "ok": true,
      "detail": "existing ancestor allows creating output files"
    }
  ],
  "artifact_paths": [
    {
      "kind": "run_directory",
      "path": "vantorelle-out"
    }
  ],
  "hardware": {
    "os": "linux",
    "arch": "x86_64",
    "logical_cpus": 8,
    "physical_memory_mb": 16384,
    "fingerprint": "hw-v1-9445756ad510b632"
  }
})");
}

TEST(PreflightReport, JsonDocumentWithPlanAndCounts) {
  PreflightReport report;
  report.warnings = {
      {"openings.generation_at_start", IssueSeverity::Warning, "openings.genfens", "p", "r."}};
  report.resolved_participants = {"a", "b"};
  report.planned_games = 102;
  report.seed_policy = "configured";
  report.opening_summary = {"genfens book.epd", 3, true, "generated"};
  // Unlike the previous test, memory is unknown here and cpu_model is set.
  report.hardware = {"linux", "x86_64", 2, std::nullopt, "CPU X", "hw-v1-0000000000000001"};
  ResourcePlan plan;
  plan.hardware_fingerprint = "hw-v1-0000000000000001";
  plan.participants = {{"a", 1, 64, ProcessPriority::Idle}};
  report.resource_plan = plan;
  std::string json = pretty_json(report);
  EXPECT_NE(json.find(R"("severity": "warning",)"), std::string::npos);
  EXPECT_NE(json.find(R"("planned_games": 102,)"), std::string::npos);
  EXPECT_NE(json.find(R"("count": 3,)"), std::string::npos);
  EXPECT_NE(json.find(R"("cpu_model": "CPU X",)"), std::string::npos);
  // A default ResourcePlan prints null capacities, concurrency 1 and affinity off. The closing
  // braces show that the plan is the last key when resident engines are absent.
  EXPECT_NE(json.find(R"(  "resource_plan": {
    "thread_capacity": null,
    "memory_capacity_mb": null,
    "concurrency": 1,
    "affinity": "off",
    "hardware_fingerprint": "hw-v1-0000000000000001",
    "participants": [
      {
        "name": "a",
        "threads": 1,
        "memory_mb": 64,
        "priority": "idle"
      }
    ]
  }
})"),
            std::string::npos)
      << json;
}

// What the run would keep running at once closes the document; an unknown machine memory and
// the absent budget that goes with it are null.
TEST(PreflightReport, ResidentEnginesFollowThePlan) {
  PreflightReport report;
  report.resource_plan = ResourcePlan{};
  // Fields go in the order available_mb, worker_budget_mb, engines, memory_mb, quits_idle,
  // quits_after_game, and the two empty ones print as null.
  report.resident_engines = ResidentEngines{{}, {}, 6, 768, false, false};
  EXPECT_NE(pretty_json(report).find(R"(  "resident_engines": {
    "engines": 6,
    "memory_mb": 768,
    "available_mb": null,
    "worker_budget_mb": null,
    "quits_idle": false,
    "quits_after_game": false
  }
})"),
            std::string::npos)
      << pretty_json(report);
  report.resident_engines = ResidentEngines{16000, 1000, 24, 8000, true, false};
  EXPECT_NE(pretty_json(report).find(R"("available_mb": 16000,
    "worker_budget_mb": 1000,
    "quits_idle": true,)"),
            std::string::npos)
      << pretty_json(report);
}

TEST(PreflightReport, PathThatIsNotUtf8FailsTheDocument) {
  PreflightReport report;
  // The byte after games is not valid UTF-8, so writing must stop with an io error rather than
  // emit the path.
  report.artifact_paths = {{"pgn", "games\xff.pgn"}};
  std::string out;
  json::Writer writer(out, json::Style::Pretty);
  auto written = write_preflight_report_json(writer, report);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().display(), "io error: path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace vantorelle
