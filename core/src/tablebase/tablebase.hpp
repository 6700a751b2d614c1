// Syzygy tablebase adjudication through the Fathom prober.
//
// Fathom keeps its tables in global state, so the whole process shares one prober behind one
// lock, held for every load and every probe. A handle remembers the directory list it was made
// for: a probe with a handle whose list is not the one loaded last loads that list again, so runs
// with different `tb` settings in one process each probe their own tables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "chess/chess_game.hpp"
#include "error.hpp"
#include "records/game_result.hpp"

namespace vantorelle {

struct TablebaseHandle {
  // The checked directories, canonical and joined with ':' (the list form Fathom reads on POSIX).
  std::string path_list;
  // The most pieces, kings included, that a probed position may have.
  std::uint32_t pieces = 0;

  friend bool operator==(const TablebaseHandle&, const TablebaseHandle&) = default;
};

// Checks every directory (it must resolve to an existing directory whose canonical path is UTF-8
// and holds no ':'), loads the tables of the list unless it is the list loaded last, and fixes the
// piece limit: `pieces` capped at kLargestTbPieces, or kDefaultTbPieces without it
// (config/tb_config.hpp). A list in which Fathom finds no table at
// all is refused, since it could never adjudicate. Failures are Config errors.
Result<TablebaseHandle> init_tablebase(std::span<const std::filesystem::path> paths,
                                       std::optional<std::uint32_t> pieces);

// The tablebase verdict on the game's current position: a win for the side the tables name, or
// a draw (also for a win or loss that the fifty-move rule turns into a draw), with the reason
// TbAdjudication. Nothing when the position is not probed (more pieces than the handle's limit
// or the largest table, a castling right left, no legal move) or the tables cannot answer.
// Never fails: a table that cannot be read only means the position is not adjudicated.
std::optional<GameResult> probe_tablebase(const TablebaseHandle& handle, const ChessGame& game);

}  // namespace vantorelle
