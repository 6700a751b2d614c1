#include "tablebase/tablebase.hpp"

#include <fmt/format.h>
#include <tbprobe.h>

#include <algorithm>
#include <bit>
#include <mutex>
#include <string_view>
#include <system_error>

#include "config/tb_config.hpp"
#include "platform/path_text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr char kPathListSeparator = ':';
// Fathom reads the halfmove clock only up to the point where the fifty-move rule has struck.
constexpr std::uint32_t kMaxRule50 = 100;

// The directory list Fathom was last loaded with; the tables themselves live inside Fathom.
struct Tablebase {
  std::mutex mutex;
  std::optional<std::string> loaded;
};

Tablebase& tablebase() {
  static Tablebase state;
  return state;
}

// Loads the tables of `path_list` unless it is the list loaded last. Needs the lock. Fathom is
// never given an empty list: it then keeps its old tables half freed and crashes on the next load.
bool load(Tablebase& tb, const std::string& path_list) {
  if (tb.loaded == path_list) return true;
  tb.loaded.reset();
  if (path_list.empty() || !tb_init(path_list.c_str())) return false;
  tb.loaded = path_list;
  return true;
}

// The canonical text of one configured directory.
Result<std::string> checked_directory(const std::filesystem::path& configured) {
  // Checked before resolving: the system calls would silently cut the path at the NUL.
  if (configured.native().find('\0') != std::string::npos) {
    return std::unexpected(CoreError::config("tb path contains NUL"));
  }
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::canonical(configured, ec);
  if (ec) {
    return std::unexpected(CoreError::config(fmt::format(
        "tb path '{}': {}", path_display(configured), IoError::from_error_code(ec).system_text())));
  }
  if (!std::filesystem::is_directory(canonical, ec)) {
    return std::unexpected(CoreError::config("tb path is not a directory"));
  }
  if (!is_valid_utf8(canonical.native())) {
    return std::unexpected(CoreError::config("tb path must be UTF-8"));
  }
  if (canonical.native().find(kPathListSeparator) != std::string::npos) {
    return std::unexpected(CoreError::config("tb path contains a path-list separator"));
  }
  return canonical.native();
}

Result<std::string> joined_path_list(std::span<const std::filesystem::path> paths) {
  std::string joined;
  for (const std::filesystem::path& configured : paths) {
    Result<std::string> dir = checked_directory(configured);
    if (!dir) return std::unexpected(std::move(dir.error()));
    if (!joined.empty()) joined += kPathListSeparator;
    joined += *dir;
  }
  return joined;
}

// Fathom's win/draw/loss value for the side to move, or TB_RESULT_FAILED. Needs the lock.
unsigned probe_wdl(const Position& pos, std::uint32_t halfmove_clock) {
  const Bitboard white = pos.pieces(Color::White);
  const Bitboard black = pos.pieces(Color::Black);
  const Bitboard kings = pos.pieces(PieceKind::King);
  const Bitboard queens = pos.pieces(PieceKind::Queen);
  const Bitboard rooks = pos.pieces(PieceKind::Rook);
  const Bitboard bishops = pos.pieces(PieceKind::Bishop);
  const Bitboard knights = pos.pieces(PieceKind::Knight);
  const Bitboard pawns = pos.pieces(PieceKind::Pawn);
  const unsigned ep = pos.legal_ep_square().value_or(0);
  const bool white_to_move = pos.side_to_move() == Color::White;
  constexpr unsigned kNoCastling = 0;
  if (halfmove_clock == 0) {
    return tb_probe_wdl(white, black, kings, queens, rooks, bishops, knights, pawns, 0, kNoCastling,
                        ep, white_to_move);
  }
  // Only the root probe weighs the halfmove clock, which turns some wins and losses into draws.
  const unsigned root =
      tb_probe_root(white, black, kings, queens, rooks, bishops, knights, pawns,
                    std::min(halfmove_clock, kMaxRule50), kNoCastling, ep, white_to_move, nullptr);
  return root == TB_RESULT_FAILED ? root : TB_GET_WDL(root);
}

// Fathom loads an empty list or a directory without tables happily, but such a list would
// never adjudicate a game.
CoreError no_tables_error(std::string_view path_list) {
  return CoreError::config(fmt::format("no Syzygy tables found in tb path '{}'", path_list));
}

std::optional<GameOutcome> outcome_of(unsigned wdl, Color mover) {
  const GameOutcome mover_wins =
      mover == Color::White ? GameOutcome::WhiteWins : GameOutcome::BlackWins;
  const GameOutcome mover_loses =
      mover == Color::White ? GameOutcome::BlackWins : GameOutcome::WhiteWins;
  switch (wdl) {
    case TB_WIN:
      return mover_wins;
    case TB_LOSS:
      return mover_loses;
    case TB_BLESSED_LOSS:
    case TB_DRAW:
    case TB_CURSED_WIN:
      return GameOutcome::Draw;
    default:
      return std::nullopt;
  }
}

}  // namespace

Result<TablebaseHandle> init_tablebase(std::span<const std::filesystem::path> paths,
                                       std::optional<std::uint32_t> pieces) {
  Result<std::string> path_list = joined_path_list(paths);
  if (!path_list) return std::unexpected(std::move(path_list.error()));
  if (path_list->empty()) return std::unexpected(no_tables_error(*path_list));
  {
    Tablebase& tb = tablebase();
    const std::lock_guard lock(tb.mutex);
    if (!load(tb, *path_list)) {
      return std::unexpected(CoreError::config("tablebase initialization failed"));
    }
    if (TB_LARGEST == 0) {
      tb.loaded.reset();
      return std::unexpected(no_tables_error(*path_list));
    }
  }
  return TablebaseHandle{std::move(*path_list),
                         pieces ? std::min(*pieces, kLargestTbPieces) : kDefaultTbPieces};
}

std::optional<GameResult> probe_tablebase(const TablebaseHandle& handle, const ChessGame& game) {
  const Position& pos = game.board();
  const auto count = static_cast<std::uint32_t>(std::popcount(pos.occupied()));
  if (count > handle.pieces || pos.castling_rooks() != 0) return std::nullopt;
  // Mate and stalemate are the rules' to decide; Fathom's root probe even calls a mated side the
  // winner.
  if (!has_legal_move(pos)) return std::nullopt;
  unsigned wdl = TB_RESULT_FAILED;
  {
    Tablebase& tb = tablebase();
    const std::lock_guard lock(tb.mutex);
    if (!load(tb, handle.path_list) || count > TB_LARGEST) return std::nullopt;
    wdl = probe_wdl(pos, game.halfmove_clock());
  }
  const std::optional<GameOutcome> outcome = outcome_of(wdl, pos.side_to_move());
  if (!outcome) return std::nullopt;
  return GameResult{*outcome, Termination::TbAdjudication, std::nullopt, std::nullopt};
}

}  // namespace vantorelle
