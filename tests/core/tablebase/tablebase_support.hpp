// Shared by the tablebase tests: the 3- and 4-piece tables of the shared fixtures and probing a
// position given as FEN.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "chess/chess_game.hpp"
#include "tablebase/tablebase.hpp"

namespace vantorelle::testing {

inline std::filesystem::path syzygy_dir() {
  return std::filesystem::path(VANTORELLE_SHARED_FIXTURES) / "syzygy";
}

inline TablebaseHandle init_or_fail(const std::vector<std::filesystem::path>& dirs,
                                    std::optional<std::uint32_t> pieces = std::nullopt) {
  auto handle = init_tablebase(dirs, pieces);
  EXPECT_TRUE(handle.has_value()) << handle.error().display();
  return handle.value_or(TablebaseHandle{});
}

inline TablebaseHandle fixture_tables() {
  return init_or_fail({syzygy_dir()});
}

// The outcome the tables give, nothing when the position is not adjudicated.
inline std::optional<GameOutcome> probe_outcome(const TablebaseHandle& handle,
                                                const std::string& fen) {
  const auto game = game_from_fen(fen, VariantKind::Standard);
  EXPECT_TRUE(game.has_value()) << fen;
  if (!game) return std::nullopt;
  const std::optional<GameResult> result = probe_tablebase(handle, *game);
  if (!result) return std::nullopt;
  return result->outcome;
}

}  // namespace vantorelle::testing
