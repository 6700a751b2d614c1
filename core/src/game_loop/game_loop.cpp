#include "game_loop/game_loop.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "chess/material.hpp"
#include "clock/game_clock.hpp"
#include "game_loop/adjudication.hpp"
#include "game_loop/search_request.hpp"
#include "platform/cpu_pressure.hpp"
#include "run_control/control.hpp"
#include "util/rng.hpp"

namespace vantorelle {

namespace {

// Seeds each game's book draws from its game number, so a replayed game draws the same moves.
constexpr std::uint64_t kBookSeedSalt = 0x424F4F4B;  // "BOOK"

constexpr std::size_t kExpectedPlies = 256;

GameResult decided_result(GameStatus status, Color to_move) {
  GameResult result;
  result.outcome = GameOutcome::Draw;
  switch (status) {
    case GameStatus::Checkmate:
      result.outcome = to_move == Color::White ? GameOutcome::BlackWins : GameOutcome::WhiteWins;
      result.reason = Termination::Checkmate;
      break;
    case GameStatus::Stalemate:
      result.reason = Termination::Stalemate;
      break;
    case GameStatus::InsufficientMaterial:
      result.reason = Termination::InsufficientMaterial;
      break;
    case GameStatus::ThreefoldRepetition:
      result.reason = Termination::Repetition;
      break;
    case GameStatus::FiftyMoveRule:
      result.reason = Termination::FiftyMoveRule;
      break;
    case GameStatus::FivefoldRepetition:
      result.reason = Termination::FivefoldRepetition;
      break;
    case GameStatus::SeventyFiveMoveRule:
      result.reason = Termination::SeventyFiveMoveRule;
      break;
    case GameStatus::Ongoing:
      break;
  }
  return result;
}

Termination failure_reason(EngineFailureKind kind) {
  switch (kind) {
    case EngineFailureKind::Stall:
      return Termination::EngineStall;
    case EngineFailureKind::Protocol:
      return Termination::ProtocolViolation;
    default:
      return Termination::EngineCrash;
  }
}

// Where `game` starts, with the moves already on it.
SearchPosition search_start(const ChessGame& game) {
  return SearchPosition{
      .start_fen = game.start_fen(), .moves = game.moves(), .variant = game.variant()};
}

std::string illegal_move_detail(const SearchReply& reply, const CoreError& error) {
  std::string detail =
      reply.best_move == "0000"
          ? std::string("engine returned the null move (0000): it declined to search")
          : error.display();
  if (reply.info_string) {
    detail += " \u2014 engine said: ";
    detail += *reply.info_string;
  }
  return detail;
}

class GameLoop {
 public:
  GameLoop(const GameSetup& setup, ChessGame game, const GamePlayer& white, const GamePlayer& black,
           const TablebaseHandle* tablebase, RunControl* control, EventBus& bus)
      : setup_(setup),
        game_(std::move(game)),
        players_{&white, &black},
        tablebase_(tablebase),
        control_(control),
        bus_(bus),
        clock_(new_game_clock(white.profile.tc, black.profile.tc, setup.clock_start)),
        book_rng_(setup.game ^ kBookSeedSalt),
        adjudicator_(setup.draw, setup.resign, setup.draw_rule, setup.resign_rule),
        opening_plies_(game_.moves().size()),
        claims_(setup.claim_rule.has_value()) {
    for (Color side : {Color::White, Color::Black}) {
      if (setup.trust_rule && player(side).profile.trust) adjudicator_.trust(side);
    }
    position_ = search_start(game_);
    moves_.reserve(kExpectedPlies);
    position_.moves.reserve(kExpectedPlies);
  }

  // Nothing when the run stopped or halted before the game was announced.
  std::optional<GameRecord> run() {
    if (!announce()) return std::nullopt;
    span_.emplace();
    replay_opening();
    if (claims_) result_ = refusal_at_setup();
    while (!result_) play_ply();
    return finish();
  }

 private:
  const GamePlayer& player(Color c) const { return *players_[c == Color::White ? 0 : 1]; }

  bool announce();
  void replay_opening();
  void play_ply();
  std::optional<GameResult> operator_result();
  std::optional<GameResult> position_result() const;
  bool move_limit_reached() const;
  bool play_book_move(Color mover);
  void play_engine_move(Color mover);
  std::optional<GameResult> claim_since_move(Color side);
  std::optional<GameResult> refusal_at_setup();
  void lost_on_time(Color mover, std::uint64_t elapsed_ms, std::optional<std::uint64_t> cpu_us);
  void engine_failed(Color mover, const SearchFailure& failure);
  void engine_error(Color mover, std::string_view kind, const std::string& detail);
  void record_move(MoveRecord record, std::string fen);
  GameRecord finish();

  const GameSetup& setup_;
  ChessGame game_;
  std::array<const GamePlayer*, 2> players_;
  const TablebaseHandle* tablebase_;
  RunControl* control_;
  EventBus& bus_;
  GameClock clock_;
  Rng book_rng_;
  MoveAdjudicator adjudicator_;
  SearchPosition position_;  // kept in step with the game, so a search copies no move list
  std::vector<MoveRecord> moves_;
  std::optional<GameResult> result_;
  std::uint64_t engine_plies_ = 0;  // moves the engines chose, neither opening nor book moves
  bool searched_last_ = false;      // the last move was an engine's, searched to a depth above 0
  std::size_t opening_plies_;       // the opening's moves, on the game before the first ply
  bool claims_;                     // the engines' result claims are judged
  // The game from its announcement on, for the machine's wait for a CPU in it.
  std::optional<platform::CpuWaitSpan> span_;
  // What the end of a game lost on time tells of the loss (see GameEnded).
  std::optional<std::uint64_t> lost_search_ms_, lost_search_cpu_us_, lost_game_ms_,
      lost_game_cpu_wait_us_;
};

bool GameLoop::announce() {
  GameStarted started{setup_.game,
                      setup_.round,
                      setup_.pair,
                      player(Color::White).profile.name,
                      player(Color::Black).profile.name,
                      setup_.opening,
                      game_.start_fen(),
                      rules_of(game_.variant()),
                      setup_.armageddon};
  auto publish = [&] { bus_.emit_event(std::move(started)); };
  if (!control_) {
    publish();
    return true;
  }
  return control_->announce_game(publish);
}

// The opening's moves are already on the game; they are played once more on a scratch game
// only to give each its SAN, FEN and event. A move the scratch game refuses ends the replay.
void GameLoop::replay_opening() {
  if (game_.moves().empty()) return;
  Result<ChessGame> scratch = game_.start_fen() ? game_from_fen(*game_.start_fen(), game_.variant())
                                                : Result<ChessGame>(game_from_startpos());
  if (!scratch) return;
  std::uint32_t ply = 0;
  for (const std::string& text : game_.moves()) {
    Result<Move> move = parse_uci_move(*scratch, text);
    if (!move) return;
    const Color side = scratch->board().side_to_move();
    std::string san = play_move(*scratch, *move);
    record_move(MoveRecord{std::nullopt, text, std::move(san), 0, move_clock_ms(clock_.side(side)),
                           ++ply, side, true},
                position_fen(*scratch));
  }
}

void GameLoop::play_ply() {
  if ((result_ = operator_result())) return;
  if ((result_ = position_result())) return;
  const Color mover = game_.board().side_to_move();
  if (claims_ && (result_ = claim_since_move(opposite(mover)))) return;
  if (play_book_move(mover)) return;
  play_engine_move(mover);
}

// A claim an engine wrote after its move, while the game goes on, refers to the position that move
// left: the opponent's move is not known to it yet.
std::optional<GameResult> GameLoop::claim_since_move(Color side) {
  std::optional<ResultClaim> claim = player(side).engine.take_claim();
  if (!claim) return std::nullopt;
  return claimed_result(side, *claim, player(side).profile.trust, game_);
}

// cutechess-cli forfeits an engine that refused part of the set-up before the game begins, so
// before the start position is judged: a bare king's refusal loses to a lone knight.
std::optional<GameResult> GameLoop::refusal_at_setup() {
  for (Color side : {Color::White, Color::Black}) {
    if (std::optional<ResultClaim> refusal = player(side).engine.take_refusal()) {
      return claimed_result(side, *refusal, player(side).profile.trust, game_);
    }
  }
  return std::nullopt;
}

// A void request stays pending: the run loop drops it when the voided game comes back, so the
// game is not voided again when it is played anew.
std::optional<GameResult> GameLoop::operator_result() {
  if (!control_) return std::nullopt;
  std::optional<GameRequest> request = control_->peek_game_request(setup_.game);
  if (!request) return std::nullopt;
  if (auto* voided = std::get_if<GameRequest::Void>(&request->decision)) {
    return GameResult{GameOutcome::Unterminated, Termination::Voided, std::nullopt,
                      std::move(voided->reason)};
  }
  control_->take_game_request(setup_.game);
  auto& decided = std::get<GameRequest::Adjudicate>(request->decision);
  return GameResult{decided.outcome, Termination::OperatorDecision, std::nullopt,
                    std::move(decided.detail)};
}

std::optional<GameResult> GameLoop::position_result() const {
  const GameStatus status = game_status(game_);
  if (status != GameStatus::Ongoing) return decided_result(status, game_.board().side_to_move());
  const bool moved = game_.moves().size() > opening_plies_;
  const bool clock_probed =
      setup_.tb_probe_clock == TbProbeClock::Any || game_.halfmove_clock() == 0;
  if (tablebase_ && (moved || setup_.tb_probe_start) && clock_probed) {
    if (std::optional<GameResult> verdict = probe_tablebase(*tablebase_, game_)) return verdict;
  }
  if (move_limit_reached()) {
    return GameResult{GameOutcome::Draw, Termination::MaxMoves, std::nullopt, std::nullopt};
  }
  return std::nullopt;
}

// The plies counted are those played since the set-up position: N moves are 2N plies.
// cutechess-cli looks at the length only after a move its engine searched, never after an
// opening or book move, nor after an engine move it takes for depth 0.
bool GameLoop::move_limit_reached() const {
  if (!setup_.maxmoves) return false;
  const std::uint64_t plies = std::uint64_t{*setup_.maxmoves} * 2;
  switch (setup_.maxmoves_count) {
    case MaxMovesCount::FullmoveNumber:
      return game_.fullmove_number() > *setup_.maxmoves;
    case MaxMovesCount::GamePlies:
      return game_.moves().size() >= plies;
    case MaxMovesCount::EnginePlies:
      return engine_plies_ >= plies;
    case MaxMovesCount::Cutechess:
      return searched_last_ && game_.moves().size() >= plies;
  }
  return false;
}

bool GameLoop::play_book_move(Color mover) {
  const GamePlayer& p = player(mover);
  if (!p.book || game_.moves().size() / 2 >= p.profile.book_depth) return false;
  std::optional<std::string> text = probe_polyglot_book(*p.book, game_, book_rng_);
  if (!text) return false;
  Result<Move> move = parse_uci_move(game_, *text);
  if (!move) return false;
  std::string san = play_move(game_, *move);
  position_.moves.push_back(game_.moves().back());
  adjudicator_.book_move(mover);
  searched_last_ = false;
  record_move(MoveRecord{std::nullopt, std::move(*text), std::move(san), 0,
                         move_clock_ms(clock_.side(mover)),
                         static_cast<std::uint32_t>(game_.moves().size()), mover, true},
              position_fen(game_));
  return true;
}

void GameLoop::play_engine_move(Color mover) {
  const GamePlayer& p = player(mover);
  const SearchRequest request = search_request(clock_, mover, p.profile);
  SearchOutcome outcome = p.engine.search(position_, request.limits, request.budget);
  if (!outcome) return engine_failed(mover, outcome.error());
  SearchReply& reply = *outcome;
  const MoveCharge charge =
      charge_move(clock_.side(mover), reply.elapsed_ms, p.profile.timemargin_ms);
  if (charge.flagged) return lost_on_time(mover, reply.elapsed_ms, reply.cpu_us);
  credit_hourglass(clock_, mover, charge.charged_ms);
  if (claims_) {
    if ((result_ = claim_since_move(opposite(mover)))) return;
    // A claim written while thinking is judged before its move, so that no move is played
    // behind a decided result; a draw claimed before a move the rules draw lets the move play.
    if (reply.claim && (result_ = claimed_before_move(mover, *reply.claim, p.profile.trust, game_,
                                                      reply.best_move))) {
      return;
    }
  }
  Result<std::string> san = apply_move_text(game_, reply.best_move);
  if (!san) {
    std::string detail = illegal_move_detail(reply, san.error());
    engine_error(mover, "illegal-move", detail);
    result_ = fault_result(mover, Termination::IllegalMove, game_, std::move(detail));
    return;
  }
  position_.moves.push_back(game_.moves().back());
  ++engine_plies_;
  searched_last_ = searched_move(reply.eval);
  // Judged before the record takes the evaluation over; the rules publish nothing themselves.
  std::optional<GameResult> adjudged = adjudicator_.judge(
      mover, reply, p.profile.whitepov,
      MovePlace{game_.fullmove_number(), game_.moves().size(), game_.halfmove_clock() == 0});
  record_move(MoveRecord{std::move(reply.eval), game_.moves().back(), std::move(*san),
                         charge.charged_ms, move_clock_ms(clock_.side(mover)),
                         static_cast<std::uint32_t>(game_.moves().size()), mover, false},
              position_fen(game_));
  // A move that ends the game on the board (a mate, a stalemate, a draw by the rules) ends it so,
  // whatever the rules made of its search; the next ply reads that end.
  if (adjudged && game_status(game_) == GameStatus::Ongoing) result_ = std::move(adjudged);
}

// The loss, or the draw when the opponent cannot mate.
void GameLoop::lost_on_time(Color mover, std::uint64_t elapsed_ms,
                            std::optional<std::uint64_t> cpu_us) {
  lost_search_ms_ = elapsed_ms;
  lost_search_cpu_us_ = cpu_us;
  if (span_) {
    const platform::CpuWaitSpan::Reading game = span_->read();
    lost_game_ms_ = game.elapsed_ms;
    lost_game_cpu_wait_us_ = game.wait_us;
  }
  const bool drawn = !has_mating_material(game_.board(), opposite(mover));
  result_ = fault_result(mover, drawn ? Termination::TimeForfeitDraw : Termination::TimeForfeit,
                         game_, std::nullopt);
}

void GameLoop::engine_failed(Color mover, const SearchFailure& failure) {
  if (failure.kind == EngineFailureKind::OutOfTime) {
    return lost_on_time(mover, failure.elapsed_ms, failure.cpu_us);
  }
  if (failure.kind == EngineFailureKind::Resigned) {
    result_ = resignation_result(mover, game_, setup_.claim_rule == ClaimRule::Cutechess, {});
    return;
  }
  engine_error(mover, engine_failure_kind_text(failure.kind), failure.detail);
  result_ = fault_result(mover, failure_reason(failure.kind), game_, failure.detail);
}

void GameLoop::engine_error(Color mover, std::string_view kind, const std::string& detail) {
  bus_.emit_event(EngineError{setup_.game, player(mover).profile.name, std::string(kind), detail});
}

void GameLoop::record_move(MoveRecord record, std::string fen) {
  bus_.emit_event(MovePlayed{setup_.game, record.ply, record.side, record.uci, record.san,
                             record.ms_used, record.clock_ms, record.eval, record.book,
                             std::move(fen)});
  moves_.push_back(std::move(record));
}

GameRecord GameLoop::finish() {
  player(Color::White).engine.stop();
  player(Color::Black).engine.stop();
  GameRecord record{setup_,
                    player(Color::White).profile.name,
                    player(Color::Black).profile.name,
                    game_.start_fen(),
                    game_.variant(),
                    std::move(*result_),
                    std::move(moves_),
                    position_fen(game_),
                    player(Color::White).profile.tc,
                    player(Color::Black).profile.tc};
  // A voided game is played again under its number; its end is not announced.
  if (record.result.reason == Termination::Voided) return record;
  record.logged = bus_.emit_confirmed_event(GameEnded{
      setup_.game, setup_.round, setup_.pair, record.white, record.black, record.result,
      static_cast<std::uint32_t>(record.moves.size()), record.final_fen, setup_.armageddon,
      lost_search_ms_, lost_search_cpu_us_, lost_game_ms_, lost_game_cpu_wait_us_});
  return record;
}

// An engine that fails while being readied for a game ends the run; the log keeps which engine
// it was and what it was doing.
Result<void> new_game(const GameSetup& setup, const GamePlayer& player, const SearchPosition& start,
                      EventBus& bus) {
  Result<void> ready = player.engine.new_game(start);
  if (ready) return ready;
  const std::string_view kind = player.engine.is_alive() ? "stall" : "crash";
  bus.emit_event(EngineError{setup.game, player.profile.name, std::string(kind),
                             "starting a new game: " + ready.error().display()});
  return ready;
}

}  // namespace

Result<std::optional<GameRecord>> play_game(const GameSetup& setup, ChessGame game,
                                            const GamePlayer& white, const GamePlayer& black,
                                            const TablebaseHandle* tablebase, RunControl* control,
                                            EventBus& bus) {
  for (const GamePlayer* player : {&white, &black}) {
    // Before the game is set up: a setting the engine refuses then counts under the claim rule.
    player->engine.watch_claims(setup.claim_rule.has_value());
    if (auto ready = new_game(setup, *player, search_start(game), bus); !ready) {
      return std::unexpected(std::move(ready.error()));
    }
  }
  return GameLoop(setup, std::move(game), white, black, tablebase, control, bus).run();
}

}  // namespace vantorelle
