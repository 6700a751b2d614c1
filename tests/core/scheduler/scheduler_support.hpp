// Shared pieces of the scheduler tests: opening services with a stand-in file suite, participants,
// building a scheduler and a one-line form of each job for golden lists.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scheduler/scheduler.hpp"

namespace vantorelle::testing {

inline std::vector<Opening> labelled_openings(std::size_t count) {
  std::vector<Opening> openings;
  for (std::size_t i = 0; i < count; ++i) {
    Opening opening;
    opening.label = fmt::format("o{}", i + 1);
    opening.index = i;
    openings.push_back(std::move(opening));
  }
  return openings;
}

// The standard services, except that a file suite is `file_openings` openings "o1", "o2", …
// visited in order.
inline OpeningServices list_suite_services(
    std::size_t file_openings = 4, ExhaustionPolicy file_exhaustion = ExhaustionPolicy::Wrap) {
  OpeningServices services = standard_opening_services();
  services.load_suite = [=, new_suite = services.new_suite](
                            const OpeningsConfig&, std::uint64_t seed,
                            VariantKind) -> Result<std::unique_ptr<OpeningSource>> {
    return new_suite(held_openings(labelled_openings(file_openings)), BookOrder::Sequential, 1,
                     file_exhaustion, seed);
  };
  return services;
}

inline std::vector<EngineProfile> engines(std::size_t count) {
  std::vector<EngineProfile> list;
  for (std::size_t i = 0; i < count; ++i) {
    list.push_back(EngineProfile{.name = fmt::format("e{}", i), .cmd = "engine"});
  }
  return list;
}

inline Scheduler make_scheduler(const TournamentConfig& config, std::size_t participants,
                                SchedulerServices services = {.openings = list_suite_services()},
                                std::uint64_t seed = 7) {
  auto scheduler = build_scheduler(config, engines(participants), seed, std::move(services));
  EXPECT_TRUE(scheduler.has_value()) << scheduler.error().display();
  return std::move(*scheduler);
}

// "game/pair r{round} {white}-{black}", then the kind when not Regular (" T1", " T2", " A") and
// the opening's label when there is one.
inline std::string job_line(const GameJob& job) {
  static constexpr const char* kKinds[] = {" T1", " T2", " A", ""};
  std::string line = fmt::format("{}/{} r{} {}-{}{}", job.game, job.pair, job.round, job.white,
                                 job.black, kKinds[static_cast<int>(job.kind)]);
  if (!job.opening->label.empty()) line += " " + job.opening->label;
  return line;
}

inline std::vector<std::string> job_lines(const Batch& batch) {
  std::vector<std::string> lines;
  for (const GameJob& job : batch) lines.push_back(job_line(job));
  return lines;
}

// The next batch, which must exist.
inline Batch next_batch_of(Scheduler& scheduler, std::span<const RoundResult> results = {}) {
  auto batch = scheduler.next_batch(results);
  EXPECT_TRUE(batch.has_value()) << batch.error().display();
  if (!batch || !*batch) {
    ADD_FAILURE() << "no batch";
    return {};
  }
  return std::move(**batch);
}

// Every game of the batch with the given White score (1: White wins, 0.5: draw).
inline std::vector<RoundResult> results_of(const Batch& batch, double white_score) {
  std::vector<RoundResult> results;
  for (const GameJob& job : batch) {
    results.push_back({.white = job.white, .black = job.black, .white_score = white_score});
  }
  return results;
}

}  // namespace vantorelle::testing
