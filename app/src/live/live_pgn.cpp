/*
 * Keeps a PGN file showing the games in progress. live_pgn_thread wraps the subscription in a
 * BurstReceiver and hands it to LivePgnFollower, which folds game starts, moves and ends into its
 * own LiveGames map and decides when to call render_live_pgn. That call snapshots the
 * KibitzerBoard shared with the kibitzer thread, builds the text through live_pgn_text and
 * append_game, and replaces the file. When the subscription disconnects, the map is cleared and
 * rendered once more, so the file is left empty.
 */
#include "live/live_pgn.hpp"

#include <fmt/format.h>

#include <iterator>
#include <system_error>

#include "config/output_config.hpp"
#include "live/burst_receiver.hpp"
#include "platform/durable_file.hpp"
#include "records/pgn_writer.hpp"
#include "util/fmt_instances.hpp"

namespace vantorelle {
namespace {

using Clock = std::chrono::steady_clock;
// Serves both as the least gap between move renders and as the quiet time after which a pending
// move is shown.
constexpr auto kRenderInterval = std::chrono::milliseconds(200);

// Every game is written as unfinished: its Result tag and its final token are both "*".
void append_game(std::string& text, uint64_t number, const LiveGame& game,
                 std::string_view event_name, const KibitzerComments& comments) {
  auto out = std::back_inserter(text);
  fmt::format_to(out, "[Event \"{}\"]\n[Round \"{}\"]\n[White \"{}\"]\n[Black \"{}\"]\n",
                 pgn_tag_value(event_name), game.round, pgn_tag_value(game.white),
                 pgn_tag_value(game.black));
  fmt::format_to(out, "[Result \"*\"]\n[GameNumber \"{}\"]\n", number);
  if (chess960_rules(game.variant)) text += "[Variant \"Fischerandom\"]\n";
  std::optional<std::string> start_fen;
  if (game.start_fen) {
    start_fen = pgn_fen_tag_value(*game.start_fen, game.variant);
    fmt::format_to(out, "[SetUp \"1\"]\n[FEN \"{}\"]\n", *start_fen);
  }
  text += '\n';
  // The FEN text shown in the tag is also handed to the move numbering; with no start FEN it gets
  // nothing.
  PgnMoveNumbers numbers(start_fen);
  for (const auto& [side, san] : game.moves) {
    numbers.before_move(text, side);
    text += san;
    text += ' ';
  }
  if (auto found = comments.find(number); found != comments.end()) {
    for (const KibitzerComment& c : found->second) {
      // "{{" is fmt's escaped brace, so a comment reads like "{Name +0.35/20 pv e2e4 e7e5} ".
      fmt::format_to(out, "{{{} {}", pgn_comment_text(c.kibitzer), pgn_comment_text(c.score));
      if (c.depth) fmt::format_to(out, "/{}", *c.depth);
      if (!c.pv.empty()) fmt::format_to(out, " pv {}", pgn_comment_text(c.pv));
      text += "} ";
    }
  }
  text += "*\n\n";
}

class LivePgnFollower {
 public:
  LivePgnFollower(std::filesystem::path path, std::string event_name,
                  std::shared_ptr<const KibitzerBoard> board)
      : path_(std::move(path)), event_name_(std::move(event_name)), board_(std::move(board)) {}

  // Starts and ends are shown with the burst they came in; moves at most every 200 ms, and a
  // move left over is shown once the stream has been quiet for 200 ms.
  void run(BurstReceiver& events) {
    for (;;) {
      // A failure other than Disconnected means nothing came for 200 ms, so a pending move is
      // flushed then.
      auto event = events.next_until(Clock::now() + kRenderInterval);
      if (!event && event.error() == RecvError::Disconnected) break;
      if (!event) {
        if (dirty_) render();
        continue;
      }
      handle((*event)->event);
      // While more events are queued, rendering waits, so a whole burst costs one render.
      if (events.waiting()) continue;
      // Example: with no render yet, a move at 0 ms renders at once; a move at 50 ms is not due,
      // and if nothing follows, the timeout at 250 ms shows it.
      if (shape_changed_ || (dirty_ && render_due())) render();
    }
    // Clearing before the last render leaves the file with no games, so its text is empty.
    games_.clear();
    render();
  }

 private:
  void handle(const Event& event) {
    if (const auto* start = std::get_if<GameStarted>(&event)) {
      games_.insert_or_assign(
          start->game,
          LiveGame{start->white, start->black, {}, start->start_fen, start->round, start->variant});
      shape_changed_ = true;
    } else if (const auto* move = std::get_if<MovePlayed>(&event)) {
      // A move of a game not seen starting is dropped, yet it still marks the file as needing a
      // render.
      if (auto game = games_.find(move->game); game != games_.end()) {
        game->second.moves.emplace_back(move->side, move->san);
      }
      dirty_ = true;
    } else if (const auto* ended = std::get_if<GameEnded>(&event)) {
      games_.erase(ended->game);
      shape_changed_ = true;
    }
  }

  bool render_due() const {
    return !last_render_ || Clock::now() - *last_render_ >= kRenderInterval;
  }

  void render() {
    render_live_pgn(path_, event_name_, games_, *board_);
    last_render_ = Clock::now();
    // The flags and the time are reset whether or not the write succeeded.
    dirty_ = false;
    shape_changed_ = false;
  }

  std::filesystem::path path_;
  std::string event_name_;
  std::shared_ptr<const KibitzerBoard> board_;
  LiveGames games_;
  bool dirty_ = false;          // a move is not shown yet
  bool shape_changed_ = false;  // a game started or ended since the last render
  std::optional<Clock::time_point> last_render_;
};

}  // namespace

std::string live_pgn_text(const LiveGames& games, std::string_view event_name,
                          const KibitzerComments& comments) {
  std::string text;
  for (const auto& [number, game] : games) append_game(text, number, game, event_name, comments);
  return text;
}

void render_live_pgn(const std::filesystem::path& path, std::string_view event_name,
                     const LiveGames& games, const KibitzerBoard& board) {
  // Taking a copy keeps the board's lock off the file write.
  const KibitzerComments comments = board.snapshot();
  if (path.has_parent_path()) {
    std::error_code ec;
    // A failure here is ignored; the replace that follows then fails as well, and its result is
    // discarded.
    std::filesystem::create_directories(path.parent_path(), ec);
  }
  const std::string text = live_pgn_text(games, event_name, comments);
  // Whatever stands at the staging path, a link planted there included, is removed rather than
  // written through.
  (void)platform::replace_file_durably(path, live_pgn_staging_path(path), text);
}

void live_pgn_thread(Receiver<SharedEvent> events, std::filesystem::path path,
                     std::string event_name, std::shared_ptr<const KibitzerBoard> board) {
  LivePgnFollower follower(std::move(path), std::move(event_name), std::move(board));
  BurstReceiver bursts(std::move(events));
  follower.run(bursts);
}

}  // namespace vantorelle
