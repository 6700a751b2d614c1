/*
 * Tests the plain-text rendering of a preflight report at two levels of detail. `sample_report`
 * fills every section once, and each test copies it, clears or changes a few fields, then checks
 * either the whole rendered string or the presence, absence and position of single lines. Plan
 * detail prints the readiness word followed by every section. Verdict detail keeps the readiness
 * word and the openings line but leaves out the plan sections and the resident-engines line.
 */
#include "preflight_text.hpp"

#include <gtest/gtest.h>

#include "preflight/preflight_report.hpp"

namespace vantorelle {
namespace {

// A report of every kind of line: a warning, checks, artifacts and a plan whose engine name is
// longer than the alignment field.
PreflightReport sample_report() {
  PreflightReport report;
  // The five fields show up in the expected text as the bracketed code, the key before the colon,
  // the message, and an indented "fix:" line below it.
  report.warnings.push_back({"resources.cpu_oversubscription", IssueSeverity::Warning,
                             "resources.max-threads",
                             "the thread budget exceeds the host's 4 available logical CPUs",
                             "Lower max-threads unless intentional CPU oversubscription is part "
                             "of the test."});
  report.resolved_participants = {"sf", "A very long engine name"};
  report.planned_games = 40;
  report.seed_policy = "configured";
  // File, loaded count, a flag and a mode, rendered as "book.epd (12 loaded; Random)". When the
  // count is absent, the text reads "count determined at start" instead.
  report.opening_summary = {"book.epd", 12, false, "Random"};
  report.resource_checks = {
      {"output_parent", "/tmp", true, "existing ancestor allows creating output files"},
      {"engine_executable", "/usr/games/stockfish", true, "resolved executable for sf"}};
  report.artifact_paths = {{"run_directory", "out"}, {"event_log", "out/events.jsonl"}};
  // Physical memory is left absent so the hardware line reads "unknown MiB RAM". "Test CPU" never
  // appears in the expected output.
  report.hardware = {"linux", "x86_64", 4, std::nullopt, "Test CPU", "hw-v1-0123456789abcdef"};
  ResourcePlan plan;
  // The thread capacity becomes "threads=8" in the admission line. With no memory limit set, the
  // line says "memory=unlimited", and the affinity CPU list is not printed there.
  plan.thread_capacity = 8;
  plan.concurrency = 2;
  plan.affinity = AffinityMode::Spread;
  plan.affinity_cpus = {0, 1, 2, 3};
  plan.hardware_fingerprint = "hw-v1-0123456789abcdef";
  // Each entry is a name, threads, memory in MiB and a priority. The absent memory of the second
  // one renders as "unknown MiB".
  plan.participants = {{"sf", 2, 256, ProcessPriority::BelowNormal},
                       {"A very long engine name", 1, std::nullopt, ProcessPriority::Normal}};
  report.resource_plan = plan;
  return report;
}

TEST(PreflightText, PlanPrintsEveryLineInOrder) {
  // Comparing the whole string pins the order of sections as well as their wording. Engine names
  // are right-aligned, but the long name is printed whole. Artifact keys are right-aligned to the
  // longer key, so "event_log" gets four spaces to match the 13 characters of "run_directory".
  EXPECT_EQ(render_preflight_text(sample_report(), ReportDetail::Plan),
            "READY\n"
            "participants: sf, A very long engine name\n"
            "planned games: 40\n"
            "seed: configured\n"
            "hardware: linux x86_64 · 4 logical CPUs · unknown MiB RAM · hw-v1-0123456789abcdef\n"
            "admission: threads=8 memory=unlimited affinity=Spread concurrency=2\n"
            "engine              sf: 2 thread(s), 256 MiB, BelowNormal priority\n"
            "engine A very long engine name: 1 thread(s), unknown MiB, Normal priority\n"
            "openings: book.epd (12 loaded; Random)\n"
            "resource output_parent: /tmp — existing ancestor allows creating output files\n"
            "resource engine_executable: /usr/games/stockfish — resolved executable for sf\n"
            "artifact run_directory: out\n"
            "artifact     event_log: out/events.jsonl\n"
            "warning [resources.cpu_oversubscription] resources.max-threads: the thread budget "
            "exceeds the host's 4 available logical CPUs\n"
            "  fix: Lower max-threads unless intentional CPU oversubscription is part of the "
            "test.\n");
}

// The resident-engines line follows the per-engine lines and says how engines are kept.
TEST(PreflightText, PlanSaysWhatARunHoldsAtOnce) {
  struct Case {
    ResidentEngines resident;
    std::string line;
  };
  // In the first case the fifth field is true, so idle engines quit beyond the per-slot figure.
  // When it is false, all engines are kept between games. An absent available memory reads
  // "available memory unknown". When the last field is true, each engine quits after its game and
  // the per-slot figure is left absent.
  const Case cases[] = {
      {{16000, 1000, 24, 8000, true, false},
       "resident engines: up to 24 at once, 8000 MiB declared; idle ones quit beyond 1000 MiB per "
       "game slot (half of 16000 MiB available)\n"},
      {{20000, 2500, 48, 6144, false, false},
       "resident engines: up to 48 at once, 6144 MiB declared; all kept between games (within "
       "half of 20000 MiB available)\n"},
      {{{}, {}, 6, 768, false, false},
       "resident engines: up to 6 at once, 768 MiB declared; all kept between games (available "
       "memory unknown)\n"},
      {{20000, {}, 8, 1024, false, true},
       "resident engines: up to 8 at once, 1024 MiB declared; each quit after its game "
       "(max-memory-mb)\n"},
  };
  for (const Case& c : cases) {
    PreflightReport report = sample_report();
    report.resident_engines = c.resident;
    const std::string text = render_preflight_text(report, ReportDetail::Plan);
    // Searching for the neighbouring text checks the position: the line must come right after the
    // last engine line and right before the openings line.
    EXPECT_NE(text.find("Normal priority\n" + c.line + "openings: "), std::string::npos) << text;
    EXPECT_EQ(render_preflight_text(report, ReportDetail::Verdict).find("resident"),
              std::string::npos);
  }
}

TEST(PreflightText, ValidateLeavesOutThePlanAndShowsTheVerdict) {
  PreflightReport report = sample_report();
  report.blocking_errors.push_back(
      {"config.invalid", IssueSeverity::Error, "tournament", "config error: x", "Correct it."});
  report.resource_checks.clear();
  report.warnings.clear();
  report.opening_summary = {"not applicable", std::nullopt, false, "not_applicable"};
  // With resource checks and warnings cleared, only the readiness word and the openings line
  // remain. The blocking error makes it NOT READY, but its own text is not part of this rendering.
  EXPECT_EQ(render_preflight_text(report, ReportDetail::Verdict),
            "NOT READY\n"
            "openings: not applicable (count determined at start; not_applicable)\n");
}

TEST(PreflightText, PlanWithoutResourcePlanOrParticipants) {
  PreflightReport report = sample_report();
  report.resource_plan.reset();
  report.resolved_participants.clear();
  report.planned_games.reset();
  report.hardware.physical_memory_mb = 16384;
  // Without a resource plan, the admission and engine lines vanish, and without participants so
  // does their line. An absent game count prints as "result-dependent", and a known memory
  // replaces "unknown" in the hardware line.
  std::string text = render_preflight_text(report, ReportDetail::Plan);
  EXPECT_EQ(text.find("participants:"), std::string::npos);
  EXPECT_EQ(text.find("admission:"), std::string::npos);
  EXPECT_EQ(text.find("engine "), std::string::npos);
  EXPECT_NE(text.find("\nplanned games: result-dependent\n"), std::string::npos);
  EXPECT_NE(text.find("· 16384 MiB RAM ·"), std::string::npos);
}

}  // namespace
}  // namespace vantorelle
