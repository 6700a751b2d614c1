/*
 * Decides a game without a move and publishes it on the event bus as a played game would be.
 * forfeit_result turns the two sides' optional reasons into an operator-decision result.
 * decide_without_play fills the record, emits any notices and then game_started (through
 * RunControl::announce_game when a control is given), and then a confirmed game_ended.
 * withdrawal_forfeit calls it from the standard start with no control and no notices.
 * unplayable_forfeit first asks the shared UnplayableNotices which engine-and-reason pairs are
 * new, so each pair gets one engine_error, then forfeits from the game's own position and variant.
 */
#include "runner/unplayed_game.hpp"

#include <fmt/format.h>

#include <utility>
#include <vector>

namespace vantorelle {
namespace {

// Kind of every engine_error this file emits for an unplayable game.
constexpr std::string_view kUnsupportedKind = "unsupported";

// Both reasons give a draw with no side at fault and the reasons joined, e.g. "A lacks X; B lacks
// Y". One reason makes that side lose and be at fault, with its reason as the detail.
GameResult forfeit_result(const std::optional<std::string>& white_reason,
                          const std::optional<std::string>& black_reason) {
  GameResult result;
  result.reason = Termination::OperatorDecision;
  if (white_reason && black_reason) {
    result.outcome = GameOutcome::Draw;
    result.detail = fmt::format("{}; {}", *white_reason, *black_reason);
  } else if (white_reason) {
    result.outcome = GameOutcome::BlackWins;
    result.loser_at_fault = Color::White;
    result.detail = *white_reason;
  } else {
    // Reached when only Black has a reason; callers pass at least one.
    result.outcome = GameOutcome::WhiteWins;
    result.loser_at_fault = Color::Black;
    result.detail = black_reason;
  }
  return result;
}

// The game's record, with no move, announced after `notices` and ended on the bus; nothing when
// the control (when given) says the run stopped or halted before the announcement.
std::optional<GameRecord> decide_without_play(const GameSetup& setup,
                                              const std::optional<std::string>& start_fen,
                                              VariantKind variant, const EngineProfile& white,
                                              const EngineProfile& black, GameResult result,
                                              std::vector<EngineError> notices, RunControl* control,
                                              EventBus& bus) {
  GameRecord record;
  record.setup = setup;
  record.white = white.name;
  record.black = black.name;
  record.start_fen = start_fen;
  record.variant = variant;
  record.result = std::move(result);
  // No move is made, so the final position is the start: the given FEN, else the standard start
  // position's FEN.
  record.final_fen = start_fen ? *start_fen : position_fen(game_from_startpos());
  record.white_time_control = white.tc;
  record.black_time_control = black.tc;
  GameStarted started{setup.game,   setup.round,   setup.pair,        record.white,
                      record.black, setup.opening, start_fen,         rules_of(variant),
                      setup.armageddon};
  // Notices are emitted before game_started so each engine_error precedes the game it explains.
  auto announce = [&] {
    for (EngineError& notice : notices) bus.emit_event(std::move(notice));
    bus.emit_event(std::move(started));
  };
  // With no control, as from withdrawal_forfeit, the game is always announced and a record always
  // returned.
  if (!control) {
    announce();
  } else if (!control->announce_game(announce)) {
    return std::nullopt;
  }
  // logged keeps the bus's confirmation of game_ended, which reports 0 moves.
  record.logged =
      bus.emit_confirmed_event(GameEnded{setup.game, setup.round, setup.pair, record.white,
                                         record.black, record.result, 0, record.final_fen,
                                         setup.armageddon});
  return record;
}

}  // namespace

GameRecord withdrawal_forfeit(const GameJob& job, const EngineProfile& white,
                              const EngineProfile& black,
                              const std::optional<std::string>& white_reason,
                              const std::optional<std::string>& black_reason, EventBus& bus) {
  GameSetup setup = GameSetup::at(job.game, job.pair, job.round);
  // Scored as the game it stands for, as it is when a resumed run takes it from the log.
  setup.armageddon = job.kind == JobKind::Armageddon;
  // The dereference always has a value: with a null control, decide_without_play returns a record
  // on every path.
  return *decide_without_play(setup, std::nullopt, VariantKind::Standard, white, black,
                              forfeit_result(white_reason, black_reason), {}, nullptr, bus);
}

// The set is keyed on engine and reason, so the same engine with a new reason is told again. The
// lock is needed because workers share this object.
bool UnplayableNotices::first(const std::string& engine, const std::string& reason) {
  std::lock_guard lock(mutex_);
  return told_.emplace(engine, reason).second;
}

UnplayableReasons unplayable_reasons(const Engine& white, const Engine& black,
                                     const ChessGame& position) {
  // A position with its own start FEN counts as set up, which a side may be unable to play.
  const GameStart start = position.start_fen() ? GameStart::SetUp : GameStart::Initial;
  return {white.unplayable_reason(start, position.variant()),
          black.unplayable_reason(start, position.variant())};
}

std::optional<GameRecord> unplayable_forfeit(const GameSetup& setup, const ChessGame& position,
                                             const EngineProfile& white, const EngineProfile& black,
                                             const UnplayableReasons& reasons,
                                             UnplayableNotices& notices, RunControl& control,
                                             EventBus& bus) {
  // Prefixes the engine's name, so the result's detail names who could not play.
  const auto named = [](const EngineProfile& profile, const std::optional<std::string>& reason) {
    return reason ? std::optional(fmt::format("{} {}", profile.name, *reason)) : std::nullopt;
  };
  std::vector<EngineError> told;
  for (const auto& [profile, reason] :
       {std::pair{&white, &reasons.white}, {&black, &reasons.black}}) {
    // Skips a side that can play, and a reason this engine has already been told.
    if (!*reason || !notices.first(profile->name, **reason)) continue;
    told.push_back(EngineError{setup.game, profile->name, std::string(kUnsupportedKind),
                               fmt::format("{}; such games are forfeited, not played", **reason)});
  }
  return decide_without_play(
      setup, position.start_fen(), position.variant(), white, black,
      forfeit_result(named(white, reasons.white), named(black, reasons.black)), std::move(told),
      &control, bus);
}

}  // namespace vantorelle
