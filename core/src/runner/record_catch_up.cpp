#include "runner/record_catch_up.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "log/event_log_reader.hpp"
#include "records/epd_writer.hpp"
#include "records/pgn_writer.hpp"
#include "records/record_file.hpp"
#include "records/record_tail.hpp"
#include "runner/mirror_games.hpp"
#include "runner/run_startup.hpp"
#include "util/fnv.hpp"

namespace vantorelle {
namespace {

const EngineProfile* profile_named(std::span<const EngineProfile> participants,
                                   std::string_view name) {
  for (const EngineProfile& profile : participants) {
    if (profile.name == name) return &profile;
  }
  return nullptr;
}

// Lines are told apart by content alone: how many of each distinct line a file holds.
using LineCounts = std::unordered_map<std::uint64_t, std::uint64_t>;  // by the line's hash

std::string_view without_line_end(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  return line;
}

// Games of the PGN file that carry a logged game's number and players, by number: the digests of
// their moves. Where the file's head changed, they may be an earlier run's games of the same
// number, and only the moves tell.
using PgnCandidates = std::unordered_map<std::uint64_t, std::vector<std::uint64_t>>;

std::uint64_t logged_moves_digest(const GameRecord& record) {
  std::uint64_t digest = kNoMovesDigest;
  for (const MoveRecord& move : record.moves) digest = moves_digest(digest, move.san);
  return digest;
}

// The records the files lack, rebuilt from the games' events as the log is read: the PGN text of
// the games the PGN file lacks, and the EPD line of each game beyond those the EPD file holds.
// The games in `pgn_check` are present unless their moves differ from every candidate's.
class RecordRebuild {
 public:
  RecordRebuild(const TournamentConfig& config, std::span<const EngineProfile> participants,
                const std::unordered_map<std::uint64_t, LoggedGame>& finished,
                std::unordered_set<std::uint64_t> pgn_wanted, PgnCandidates pgn_check,
                std::optional<LineCounts> epd_present)
      : config_(config),
        participants_(participants),
        finished_(finished),
        pgn_wanted_(std::move(pgn_wanted)),
        pgn_check_(std::move(pgn_check)),
        epd_present_(std::move(epd_present)),
        context_(run_pgn_context(config)) {}

  void take(LoggedEvent& logged) {
    if (auto* started = std::get_if<GameStarted>(&logged.event)) {
      if (!pgn_wanted_.contains(started->game) && !pgn_check_.contains(started->game)) return;
      // A game played again (voided before) starts over.
      GameRecord& record = building_[started->game];
      record = GameRecord{};
      record.setup.opening = std::move(started->opening);
      record.start_fen = std::move(started->start_fen);
      record.variant = started->variant;
    } else if (auto* move = std::get_if<MovePlayed>(&logged.event)) {
      auto record = building_.find(move->game);
      if (record == building_.end()) return;
      record->second.moves.push_back(MoveRecord{std::move(move->eval), std::move(move->uci),
                                                std::move(move->san), move->ms_used, move->clock_ms,
                                                move->ply, move->side, move->book});
    } else if (auto* ended = std::get_if<GameEnded>(&logged.event)) {
      if (ended->result.reason != Termination::Voided && finished_.contains(ended->game)) {
        finish_game(std::move(*ended));
      }
    }
  }

  std::map<std::uint64_t, std::string>& pgn_texts() { return pgn_texts_; }
  std::map<std::uint64_t, std::string>& epd_missing() { return epd_missing_; }
  // The moves digests of the logged games in `pgn_check` whose every move the log holds.
  const std::unordered_map<std::uint64_t, std::uint64_t>& logged_moves() const {
    return logged_moves_;
  }
  // Whether a logged game's line was found while a game the log ended before it had none: the
  // file's text before where the records begin was edited (see appended_out_of_order).
  bool epd_out_of_order() const { return epd_out_of_order_; }
  // The lines of the EPD file that no logged game accounts for.
  std::uint64_t epd_unclaimed() const {
    std::uint64_t lines = 0;
    if (epd_present_) {
      for (const auto& [hash, count] : *epd_present_) lines += count;
    }
    return lines;
  }

 private:
  void finish_game(GameEnded&& ended) {
    auto built = building_.extract(ended.game);
    GameRecord record = built ? std::move(built.mapped()) : GameRecord{};
    record.setup.game = ended.game;
    record.setup.pair = ended.pair;
    record.setup.round = ended.round;
    record.setup.armageddon = ended.armageddon;
    record.white = std::move(ended.white);
    record.black = std::move(ended.black);
    record.result = std::move(ended.result);
    record.final_fen = std::move(ended.final_fen);
    const EngineProfile* white = profile_named(participants_, record.white);
    const EngineProfile* black = profile_named(participants_, record.black);
    if (white) record.white_time_control = white->tc;
    if (black) record.black_time_control = black->tc;
    if (epd_present_ && record_files_take_game(config_, record.result)) {
      take_epd_line(epd_line(record), record.setup.game);
    }
    // Only a game whose every move the log holds can be written as it was played, or told by
    // its moves.
    if (!built || record.moves.size() != ended.plies) return;
    if (pgn_check_.contains(record.setup.game)) {
      logged_moves_[record.setup.game] = logged_moves_digest(record);
    }
    if (!in_file(record)) {
      context_.white_pov = {white && white->whitepov, black && black->whitepov};
      pgn_texts_[record.setup.game] = render_pgn_game(context_, record);
    }
  }

  bool in_file(const GameRecord& record) const {
    auto candidates = pgn_check_.find(record.setup.game);
    return candidates != pgn_check_.end() &&
           std::ranges::find(candidates->second, logged_moves_digest(record)) !=
               candidates->second.end();
  }

  void take_epd_line(std::string line, std::uint64_t game) {
    auto present = epd_present_->find(fnv1a_64(without_line_end(line)));
    if (present != epd_present_->end() && present->second > 0) {
      --present->second;
      epd_out_of_order_ = epd_out_of_order_ || !epd_missing_.empty();
    } else {
      epd_missing_[game] = std::move(line);
    }
  }

  const TournamentConfig& config_;
  std::span<const EngineProfile> participants_;
  const std::unordered_map<std::uint64_t, LoggedGame>& finished_;
  std::unordered_set<std::uint64_t> pgn_wanted_;
  PgnCandidates pgn_check_;
  std::optional<LineCounts> epd_present_;  // absent without an EPD file
  PgnContext context_;
  std::map<std::uint64_t, GameRecord> building_;
  std::map<std::uint64_t, std::string> pgn_texts_;
  std::map<std::uint64_t, std::string> epd_missing_;
  std::unordered_map<std::uint64_t, std::uint64_t> logged_moves_;
  bool epd_out_of_order_ = false;
};

// A game of the PGN file played between two of the tournament's participants.
struct TournamentPgnGame {
  std::uint64_t start = 0;
  std::uint64_t number = 0;
  std::uint64_t moves = 0;
  bool logged = false;  // the log finished a game of its number between the same players
};

bool is_participant(std::span<const EngineProfile> participants, std::string_view name) {
  return profile_named(participants, name) != nullptr;
}

// The games of `games` that the log does not know. Read from a trusted offset, every game after
// it is the tournament's; read by content, only those from where its logged games' last copies
// begin, and a game is known only with the logged game's moves.
std::uint64_t unknown_pgn_games(const std::vector<TournamentPgnGame>& games, bool by_content,
                                const std::unordered_map<std::uint64_t, std::uint64_t>& moves) {
  const auto known = [&](const TournamentPgnGame& game) {
    if (!game.logged || !by_content) return game.logged;
    auto logged = moves.find(game.number);
    return logged == moves.end() || logged->second == game.moves;
  };
  std::uint64_t begin = 0;
  if (by_content) {
    std::unordered_map<std::uint64_t, std::uint64_t> last_copy;
    for (const TournamentPgnGame& game : games) {
      if (known(game)) last_copy[game.number] = game.start;
    }
    if (!last_copy.empty()) {
      begin = std::ranges::min(last_copy | std::views::values);
    }
  }
  return static_cast<std::uint64_t>(std::ranges::count_if(
      games, [&](const TournamentPgnGame& g) { return g.start >= begin && !known(g); }));
}

// Whether a file read from where the tournament's records begin holds the record of a logged
// game while a game the log ended before it has none. The run appends its records in the order the
// log ends the games, and a crash loses only the last of them: a gap before a record that is there
// means the text before the records' start was edited, though what stands just before it is the
// same again (an earlier run's games, cut from the head, were byte for byte the tournament's
// first ones). Two games ending together may have their records appended the other way round;
// reading by content settles that case as well.
bool appended_out_of_order(const TournamentConfig& config,
                           const std::unordered_map<std::uint64_t, LoggedGame>& finished,
                           const PgnCandidates& present) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ended;  // seq, game
  for (const auto& [number, game] : finished) {
    if (record_files_take_game(config, game.result)) ended.emplace_back(game.seq, number);
  }
  std::ranges::sort(ended);
  bool gap = false;
  for (const auto& [seq, number] : ended) {
    const bool there = present.contains(number);
    if (there && gap) return true;
    gap = gap || !there;
  }
  return false;
}

// Hands each event of `dir`'s log to `rebuild`.
Result<void> rebuild_from_log(const std::filesystem::path& dir, RecordRebuild& rebuild) {
  return for_each_logged_event(
      dir, [](std::string_view) {},
      [&](LoggedEvent& logged) {
        rebuild.take(logged);
        return true;
      });
}

// The tournament's games in the PGN file: read from where its records begin, or whole where that
// cannot be trusted (by_content).
struct PgnRead {
  bool cut = false;
  bool by_content = false;
  PgnCandidates present;  // the logged games found, by number: the digests of their moves
  std::vector<TournamentPgnGame> games;
};

Result<PgnRead> read_pgn_records(const TournamentConfig& config,
                                 std::span<const EngineProfile> participants,
                                 const std::unordered_map<std::uint64_t, LoggedGame>& finished,
                                 const std::optional<RecordStarts>& starts) {
  const RecordStarts from = starts.value_or(RecordStarts{});
  // A log written before the digests were kept is read as when the digest shows a change.
  const bool undated = !from.pgn_head && from.pgn > 0;
  PgnRead read;
  const auto scan = [&](std::uint64_t offset, std::optional<std::uint64_t> head) {
    read.present.clear();
    read.games.clear();
    return repair_pgn_file(
        *config.output.pgn, offset,
        [&](const PgnFileGame& game) {
          if (!is_participant(participants, game.white) ||
              !is_participant(participants, game.black)) {
            return;
          }
          auto logged = finished.find(game.number);
          const bool known = logged != finished.end() && logged->second.white == game.white &&
                             logged->second.black == game.black;
          if (known) read.present[game.number].push_back(game.moves);
          read.games.push_back(TournamentPgnGame{game.start, game.number, game.moves, known});
        },
        head);
  };
  auto repaired = scan(undated ? 0 : from.pgn, from.pgn_head);
  if (!repaired) return std::unexpected(std::move(repaired.error()));
  read.cut = repaired->cut;
  // Read whole, the file may hold an earlier run's game under a number of this one.
  read.by_content = !starts || undated || repaired->head_changed;
  if (!read.by_content && from.pgn > 0 && appended_out_of_order(config, finished, read.present)) {
    if (auto whole = scan(0, std::nullopt); !whole)
      return std::unexpected(std::move(whole.error()));
    read.by_content = true;
  }
  return read;
}

// EPD lines alike cannot be told apart: those standing just before where the tournament's lines
// begin may be its own first ones, moved there when lines before them were cut from the file's
// head (the text before the offset then reads as it did when the tournament began). The file is to
// end with one line per logged game: of the lines `missing` holds, those that the lines just before
// the offset, as many as are missing, already read are held, and are not written again.
Result<void> drop_alike_lines_held(const std::filesystem::path& epd, std::uint64_t start,
                                   std::map<std::uint64_t, std::string>& missing) {
  auto before = epd_lines_before(epd, start, missing.size());
  if (!before) return std::unexpected(std::move(before.error()));
  for (const std::string& line : *before) {
    auto held = std::ranges::find_if(
        missing, [&](const auto& entry) { return without_line_end(entry.second) == line; });
    if (held != missing.end()) missing.erase(held);
  }
  return {};
}

// Appends the records in one write, so that a failure leaves none of them behind; how many.
Result<std::uint64_t> append_records(const std::optional<std::filesystem::path>& path,
                                     const std::map<std::uint64_t, std::string>& records) {
  std::string text;
  for (const auto& [number, record] : records) text += record;
  if (text.empty()) return 0;
  if (auto appended = append_record_text(*path, text); !appended) {
    return std::unexpected(std::move(appended.error()));
  }
  return records.size();
}

}  // namespace

Result<RecordCatchUp> catch_up_game_records(
    const TournamentConfig& config, std::span<const EngineProfile> participants,
    const std::filesystem::path& dir, const std::unordered_map<std::uint64_t, LoggedGame>& finished,
    const std::optional<RecordStarts>& starts) {
  const OutputConfig& output = config.output;
  const RecordStarts from = starts.value_or(RecordStarts{});
  // A log written before the digests of the files' heads were kept cannot show that its offsets
  // still hold: the files are read whole, as when the digest shows a change.
  const bool epd_undated = !from.epd_head && from.epd > 0;
  RecordCatchUp done;
  if (output.jsonl) {
    auto mirrored = mirror_games_unknown(*output.jsonl, participants, finished);
    if (!mirrored) return std::unexpected(std::move(mirrored.error()));
    done.jsonl_unknown = *mirrored;
  }
  std::unordered_set<std::uint64_t> pgn_wanted;
  PgnCandidates pgn_check;
  std::vector<TournamentPgnGame> pgn_games;
  bool pgn_by_content = false;
  if (output.pgn) {
    auto read = read_pgn_records(config, participants, finished, starts);
    if (!read) return std::unexpected(std::move(read.error()));
    done.pgn_cut = read->cut;
    pgn_by_content = read->by_content;
    pgn_games = std::move(read->games);
    for (const auto& [number, game] : finished) {
      if (!read->present.contains(number) && record_files_take_game(config, game.result)) {
        pgn_wanted.insert(number);
      }
    }
    if (pgn_by_content) pgn_check = std::move(read->present);
  }
  std::optional<LineCounts> epd_present;
  bool epd_trusted = false;
  const auto read_epd = [&](std::uint64_t offset, std::optional<std::uint64_t> head) {
    epd_present.emplace();
    return repair_epd_file(
        *output.epd, offset, [&](std::string_view line) { ++(*epd_present)[fnv1a_64(line)]; },
        head);
  };
  if (output.epd) {
    auto repaired = read_epd(epd_undated ? 0 : from.epd, from.epd_head);
    if (!repaired) return std::unexpected(std::move(repaired.error()));
    done.epd_cut = repaired->cut;
    epd_trusted = starts && !epd_undated && !repaired->head_changed;
  }
  if (!pgn_by_content) done.pgn_unknown = unknown_pgn_games(pgn_games, false, {});
  if (pgn_wanted.empty() && pgn_check.empty() && !output.epd) {
    if (pgn_by_content) done.pgn_unknown = unknown_pgn_games(pgn_games, true, {});
    return done;
  }

  RecordRebuild rebuild(config, participants, finished, std::move(pgn_wanted), std::move(pgn_check),
                        std::move(epd_present));
  if (auto read = rebuild_from_log(dir, rebuild); !read) {
    return std::unexpected(std::move(read.error()));
  }
  if (pgn_by_content) done.pgn_unknown = unknown_pgn_games(pgn_games, true, rebuild.logged_moves());
  std::map<std::uint64_t, std::string>* epd_missing = &rebuild.epd_missing();
  // The EPD's lines are told only by their content, and by the order of the games that wrote
  // them, which the log's pass gives: out of that order, the file is read whole and the log again.
  std::optional<RecordRebuild> epd_rebuild;
  if (epd_trusted && from.epd > 0 && rebuild.epd_out_of_order()) {
    if (auto repaired = read_epd(0, std::nullopt); !repaired) {
      return std::unexpected(std::move(repaired.error()));
    }
    epd_rebuild.emplace(config, participants, finished, std::unordered_set<std::uint64_t>{},
                        PgnCandidates{}, std::move(epd_present));
    if (auto read = rebuild_from_log(dir, *epd_rebuild); !read) {
      return std::unexpected(std::move(read.error()));
    }
    epd_missing = &epd_rebuild->epd_missing();
    epd_trusted = false;
  }
  // Without a start, every line of the file is one the log does not know: none names its players.
  if (epd_trusted || (output.epd && !starts)) done.epd_unknown = rebuild.epd_unclaimed();
  // Records the log lost are the user's to settle: nothing is added to files that hold them.
  if (done.pgn_unknown > 0 || done.epd_unknown > 0 || done.jsonl_unknown > 0) return done;

  if (epd_trusted && from.epd > 0 && !epd_missing->empty()) {
    if (auto dropped = drop_alike_lines_held(*output.epd, from.epd, *epd_missing); !dropped) {
      return std::unexpected(std::move(dropped.error()));
    }
  }
  auto pgn_added = append_records(output.pgn, rebuild.pgn_texts());
  if (!pgn_added) return std::unexpected(std::move(pgn_added.error()));
  done.pgn_games = *pgn_added;
  auto epd_added = append_records(output.epd, *epd_missing);
  if (!epd_added) return std::unexpected(std::move(epd_added.error()));
  done.epd_lines = *epd_added;
  return done;
}

}  // namespace vantorelle
