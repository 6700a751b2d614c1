// Engines and transcripts for the protocol adapters' tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../platform/process_table.hpp"
#include "../platform/temp_dir.hpp"
#include "chess/chess_game.hpp"
#include "config/engine_profile.hpp"
#include "engine/cecp.hpp"
#include "engine/uci.hpp"

namespace vantorelle::testing {

inline constexpr std::string_view kStockfish = "/usr/games/stockfish";

// The scripted fake engine with `args` (its misbehaviour flags). The start timeout is waited out
// only by an engine that never answers, so it can leave a busy machine all the time it needs;
// tests of the timeout itself set their own.
inline EngineProfile fake_profile(std::vector<std::string> args = {}) {
  EngineProfile profile;
  profile.name = "fake";
  profile.cmd = VANTORELLE_TOOL_FAKE_ENGINE;
  profile.args = std::move(args);
  profile.start_timeout_ms = 60000;
  profile.stall_timeout_ms = 200;
  return profile;
}

// The move the fake engine chooses after `moves` from the initial position: the first legal one.
inline std::string fake_choice(const std::vector<std::string>& moves) {
  auto game = game_from_startpos();
  for (const auto& move : moves) EXPECT_TRUE(apply_move_text(game, move));
  auto legal = legal_moves(game);
  return legal.empty() ? "" : move_to_uci(game, legal[0]);
}

inline EngineProfile stockfish_profile() {
  EngineProfile profile;
  profile.name = "sf";
  profile.cmd = std::string(kStockfish);
  profile.start_timeout_ms = 60000;
  return profile;
}

// The entries of a transcript, each without its time of day: ">> uci", "<< uciok", "!! …"; the
// header lines are left out.
inline std::vector<std::string> transcript_entries(const std::filesystem::path& path) {
  std::vector<std::string> entries;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("===") && line.size() > 13) entries.push_back(line.substr(13));
  }
  return entries;
}

// The lines written to the engine, in order.
inline std::vector<std::string> sent_lines(const std::filesystem::path& path) {
  std::vector<std::string> sent;
  for (const auto& entry : transcript_entries(path)) {
    if (entry.starts_with(">> ")) sent.push_back(entry.substr(3));
  }
  return sent;
}

// The sent lines from the first one equal to `from` on (nothing when it is missing).
inline std::vector<std::string> sent_from(const std::filesystem::path& path,
                                          std::string_view from) {
  auto sent = sent_lines(path);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == from) return {sent.begin() + static_cast<std::ptrdiff_t>(i), sent.end()};
  }
  return {};
}

// Runs the fake engine with a transcript in a fresh directory, through the adapter `Adapter`.
template <typename Adapter>
class FakeEngineTestOf : public ::testing::Test {
 protected:
  // The started engine; `adjust` changes the profile first.
  Adapter& start(std::vector<std::string> args,
                 const std::function<void(EngineProfile&)>& adjust = {}) {
    auto profile = fake_profile(std::move(args));
    if (adjust) adjust(profile);
    ++starts_;
    engine_.emplace(std::move(profile), transcript());
    auto started = engine_->start();
    EXPECT_TRUE(started) << started.error().display();
    return *engine_;
  }

  // The transcript of the engine started last.
  std::filesystem::path transcript() const {
    return dir_.path() / ("fake-" + std::to_string(starts_) + ".log");
  }

  TempDir dir_;
  int starts_ = 0;
  std::optional<Adapter> engine_;
};

using FakeEngineTest = FakeEngineTestOf<UciEngine>;

// The fake engine speaking CECP; the flags in `args` come after "--cecp".
class CecpFakeEngineTest : public FakeEngineTestOf<CecpEngine> {
 protected:
  CecpEngine& start_cecp(std::vector<std::string> args,
                         const std::function<void(EngineProfile&)>& adjust = {}) {
    args.insert(args.begin(), "--cecp");
    return start(std::move(args), adjust);
  }
};

inline SearchBudget budget_of(std::optional<std::uint64_t> budget_ms, std::uint64_t grace_ms) {
  return SearchBudget{budget_ms, grace_ms};
}

// A search of `position` with 10 s on both clocks; also gives its wall time.
inline SearchOutcome timed_search(Engine& engine, const SearchPosition& position,
                                  const SearchBudget& budget,
                                  std::chrono::milliseconds* wall = nullptr) {
  SearchLimits limits;
  limits.wtime = 10000;
  limits.btime = 10000;
  auto begin = std::chrono::steady_clock::now();
  auto outcome = engine.search(position, limits, budget);
  if (wall) {
    *wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  begin);
  }
  return outcome;
}

}  // namespace vantorelle::testing
