/*
 * Renders a preflight report as console text and prints its warnings once each.
 * render_preflight_text opens with READY or NOT READY and always lists the openings, resource
 * checks and warnings; the Plan detail adds the plan head (participants, planned games, seed,
 * hardware, admission and resident engines) and the artifact paths. print_preflight_warnings keeps
 * one set of the lines already printed for the whole process, shared by every call under a mutex,
 * so a line repeated by a later call is not printed again.
 */
#include "preflight_text.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <mutex>
#include <set>

#include "console.hpp"
#include "platform/path_text.hpp"

namespace vantorelle {
namespace {

// Formats a present value through fmt, else prints the fallback word: an absent thread capacity
// reads "unlimited", an absent memory size "unknown".
template <typename T>
std::string or_text(const std::optional<T>& value, std::string_view fallback) {
  return value ? fmt::format("{}", *value) : std::string(fallback);
}

void append_hardware(std::string& text, const HardwareProfile& host) {
  text +=
      fmt::format("hardware: {} {} · {} logical CPUs · {} MiB RAM · {}\n", host.os, host.arch,
                  host.logical_cpus, or_text(host.physical_memory_mb, "unknown"), host.fingerprint);
}

void append_admission(std::string& text, const ResourcePlan& plan) {
  // Not or_text, because a present capacity needs its MiB unit while an absent one reads
  // "unlimited".
  std::string memory =
      plan.memory_capacity_mb ? fmt::format("{} MiB", *plan.memory_capacity_mb) : "unlimited";
  text += fmt::format("admission: threads={} memory={} affinity={} concurrency={}\n",
                      or_text(plan.thread_capacity, "unlimited"), memory, debug_name(plan.affinity),
                      plan.concurrency);
  for (const ParticipantResources& engine : plan.participants) {
    // Names are right-aligned in 15 columns; a longer name pushes the rest of its line right.
    text += fmt::format("engine {:>15}: {} thread(s), {} MiB, {} priority\n", engine.name,
                        engine.threads, or_text(engine.memory_mb, "unknown"),
                        debug_name(engine.priority));
  }
}

void append_resident(std::string& text, const ResidentEngines& resident) {
  std::string kept;
  // The first matching case wins, so quitting after each game hides idle quitting; value_or(0)
  // prints 0 for a figure the plan lacks.
  if (resident.quits_after_game) {
    kept = "each quit after its game (max-memory-mb)";
  } else if (resident.quits_idle) {
    kept = fmt::format("idle ones quit beyond {} MiB per game slot (half of {} MiB available)",
                       resident.worker_budget_mb.value_or(0), resident.available_mb.value_or(0));
  } else if (resident.available_mb) {
    kept = fmt::format("all kept between games (within half of {} MiB available)",
                       *resident.available_mb);
  } else {
    kept = "all kept between games (available memory unknown)";
  }
  text += fmt::format("resident engines: up to {} at once, {} MiB declared; {}\n", resident.engines,
                      resident.memory_mb, kept);
}

void append_plan_head(std::string& text, const PreflightReport& report) {
  if (!report.resolved_participants.empty()) {
    text += fmt::format("participants: {}\n", fmt::join(report.resolved_participants, ", "));
  }
  text += fmt::format("planned games: {}\n", or_text(report.planned_games, "result-dependent"));
  text += fmt::format("seed: {}\n", report.seed_policy);
  append_hardware(text, report.hardware);
  if (report.resource_plan) append_admission(text, *report.resource_plan);
  if (report.resident_engines) append_resident(text, *report.resident_engines);
}

}  // namespace

std::string render_preflight_text(const PreflightReport& report, ReportDetail detail) {
  const bool plan = detail == ReportDetail::Plan;
  // Only blocking errors decide the status; warnings alone still leave READY.
  std::string text = report.blocking_errors.empty() ? "READY\n" : "NOT READY\n";
  if (plan) append_plan_head(text, report);
  const OpeningSummary& openings = report.opening_summary;
  // An absent count means the openings are counted only when the run starts.
  std::string count =
      openings.count ? fmt::format("{} loaded", *openings.count) : "count determined at start";
  text += fmt::format("openings: {} ({}; {})\n", openings.source, count, openings.selection);
  for (const ResourceCheck& check : report.resource_checks) {
    text += fmt::format("resource {:>13}: {} — {}\n", check.kind, path_display(check.path),
                        check.detail);
  }
  if (plan) {
    for (const ArtifactPath& artifact : report.artifact_paths) {
      text += fmt::format("artifact {:>13}: {}\n", artifact.kind, path_display(artifact.path));
    }
  }
  for (const std::string& warning : format_preflight_issues(report.warnings)) {
    text += fmt::format("warning {}\n", warning);
  }
  return text;
}

void print_preflight_warnings(std::span<const PreflightIssue> warnings,
                              const PreflightWarningWording& word) {
  // Static, so the set outlives each call: a line printed by one call is skipped by every later
  // one, from any thread.
  static std::mutex printed_mutex;
  static std::set<std::string> printed;
  std::string text;
  {
    std::lock_guard lock(printed_mutex);
    for (const PreflightIssue& warning : warnings) {
      // A wording function may return no line, which leaves that warning out; without one, the
      // default formatting of the single warning is used.
      std::optional<std::string> line =
          word ? word(warning) : format_preflight_issues({warning}).front();
      // insert reports false for a line already in the set, so duplicates in this batch or earlier
      // ones are dropped.
      if (line && printed.insert(*line).second) text += fmt::format("warning: {}\n", *line);
    }
  }
  // Printed after the lock is released, as one write.
  if (!text.empty()) print_err(text);
}

}  // namespace vantorelle
