// CecpEngine: the Engine interface for engines that speak CECP version 2 (the xboard protocol).
//
// The engine is kept in force mode between its searches: each search sends the moves it has not
// seen yet, the clocks and "go", and puts it back into force mode once its move arrived. When
// the engine offers "ping", the handshake and every new game end with a ping so that the engine
// has taken in everything before we go on.
//
// A new game is set up with "new", "force", "post", "easy", the variant and the time control;
// the start position and the search limits of the engine's entry ("sd") go out with the first
// search, the limits again before every "go". While result claims are watched (watch_claims),
// the game is set up as cutechess-cli sets one up: the start position (with the opening's moves)
// and the limits go out with the rest of the set-up, once, so that the engine answers all of it
// before the game begins, and a refusal of any of it is judged before the first move.
//
// Every read from the engine has a deadline: the feature negotiation 2 s, then, without any
// "done", a ping for the features of a slow starter, sent again every kStartPingInterval until
// the engine declares a feature (GNU Chess writes nothing, not even its features, until further
// lines follow "protover 2", and may let several go by while it answers pings), and the start
// timeout for its features and an answer; an engine that
// announced with "done=0" that it needs longer is pinged at once and has the start timeout (at
// least 2 s) in all to say "done=1" or answer. An engine that answered nothing at all by then has
// not started. Pings wait the start timeout, a search the silence-and-budget rule of search.hpp
// with its hard cap; then "?" and one grace for the move.
//
// Features that come after the start (an engine slow under load, or one whose "done=1" is late)
// are taken whenever they are read: answered with "accepted", and "ping" used from then on. The
// configured options, sent unchecked at the start then, are checked once "done=1" comes.
//
// A search given up on (lost on time, stalled) leaves the engine owing its move: stop() waits
// kOwedMoveWait for it, so that it is never taken for the move of the next game, and ends an
// engine that does not send it by then (it is started afresh for its next game).
//
// An engine whose protocol is to be found (Proto::Auto) that declared no feature in the feature
// wait is also sent "uci" before the ping of a slow starter: a UCI engine answers with its
// identity, and any line that only UCI engines write fails the start at once, naming UCI. An
// engine declared CECP is only ever sent CECP; a UCI engine among them shows itself by its
// "Unknown command" answer to "xboard" (Stockfish), or by its identity.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/chess_game.hpp"
#include "config/engine_profile.hpp"
#include "engine/cecp_text.hpp"
#include "engine/engine.hpp"
#include "engine/engine_channel.hpp"
#include "engine/process.hpp"
#include "engine/uci_option.hpp"

namespace vantorelle {

class CecpEngine final : public Engine {
 public:
  // Nothing is started until launch() or start(). With a transcript path the whole dialogue is
  // appended to that file.
  // The engine joins `waits` (a wait set of its own when null): the thread that drives several
  // engines gives them one set, so that waiting for one reads the output of all. Its warnings go
  // through `notices` (shared by the engines of a run, so that each is said once; notices of its
  // own when null).
  CecpEngine(EngineProfile profile, std::optional<std::filesystem::path> transcript_path,
             std::shared_ptr<EngineWaitSet> waits = nullptr,
             std::shared_ptr<EngineNotices> notices = nullptr);

  // An engine that announces no "done" gets this long to declare its features before the ping
  // of a slow starter.
  static constexpr std::chrono::milliseconds kFeatureWait{2000};
  // How often an engine that has declared no features after the feature wait is pinged during
  // its start.
  static constexpr std::chrono::milliseconds kStartPingInterval{1000};
  // How long the end of a game waits for the move of a search given up on.
  static constexpr std::chrono::milliseconds kOwedMoveWait{1000};

  std::string_view name() const override { return profile().name; }
  // Shortens the feature wait of the next start, for engines known to declare their features at
  // once (tests of slow starters).
  void set_feature_wait(std::chrono::milliseconds wait) {
    feature_wait_ms_ = static_cast<std::uint64_t>(wait.count());
  }
  Result<void> start() override;
  void launch() override { channel_.launch(); }
  using Engine::new_game;
  Result<void> new_game(const SearchPosition& start) override;
  SearchOutcome search(const SearchPosition& position, const SearchLimits& limits,
                       const SearchBudget& budget) override;
  void watch_claims(bool on) override { claims_ = on; }
  std::optional<ResultClaim> take_claim() override;
  std::optional<ResultClaim> take_refusal() override;
  void stop() override;
  void quit() override { channel_.quit(); }
  void send_quit() override { channel_.send_quit(); }
  bool is_alive() override { return channel_.is_alive(); }
  Result<void> set_affinity(std::span<const std::uint32_t> cpus) override {
    return channel_.set_affinity(cpus);
  }
  // Without "setboard" it cannot start from a set-up position; without "fischerandom" in a
  // "variants" list it does not play Chess960. An engine that declares no variants at all is
  // taken to play standard chess only: such engines (Phalanx among them) answer "variant
  // fischerandom" with "Illegal move" and would lose every game by faults.
  std::optional<std::string> unplayable_reason(GameStart start, VariantKind variant) const override;

  // A start that failed because the engine answered the "uci" of a slow starter as a UCI engine
  // does leaves that engine running: its process and the line it answered with, for the UCI
  // adapter to take over (UciEngine::take_over_start). Nothing after any other start.
  struct UciAnswer {
    EngineProcess process;
    std::string line;
  };
  std::optional<UciAnswer> take_uci_answer();

  // What the engine declared since its last start: its "option" features in order of arrival
  // and its "myname".
  const std::vector<UciOption>& options() const { return options_; }
  // Whether its features are over: closed with "done=1", or declared without "done" and followed
  // by the answer to a ping or by the end of the feature wait. Not so while features may still
  // come: none yet, or "done=0" without its "done=1".
  bool features_complete() const {
    return feature_state_ == FeatureState::Heard || feature_state_ == FeatureState::Done;
  }
  const std::optional<std::string>& myname() const { return myname_; }
  std::optional<std::string> own_name() const override { return myname_; }
  // The running process, for the game worker's placement and kill; null before start and after
  // quit.
  EngineProcess* process() override { return channel_.process(); }

 private:
  using Clock = std::chrono::steady_clock;
  class Search;

  const EngineProfile& profile() const { return channel_.profile(); }
  CoreError error(std::string_view detail) const;
  Result<Clock::time_point> send(std::string_view line,
                                 std::optional<Clock::time_point> deadline = std::nullopt) {
    return channel_.send(line, deadline);
  }
  Result<void> negotiate_features(EngineProcess& process);
  // The start after the feature negotiation, with the process held: the rest of the features,
  // options, ping, priority.
  Result<void> set_up_started();
  // Takes in one feature line, answering each of its pairs.
  void read_features(EngineProcess& process, std::string_view text);
  // Says, once for the engine, that its start waits for the "done=1" its "done=0" promised.
  void say_waiting_for_done();
  // An engine whose feature wait ended without "done=1" may still be declaring its features (a
  // slow start under load). It answers a ping after the features it owes, so every feature line
  // read until the pong is taken in before the start ends; one that answers the ping before any
  // feature, or after "done=0", gets the start timeout to declare them. An engine that knows no
  // ping says so in a line naming it, or has declared its features and stays silent until the
  // start timeout. One that answered nothing at all by then, silent or writing chatter that is
  // no CECP, fails the start.
  Result<void> settle_features();
  // Takes in a line of the engine's that is no answer to what is being waited for, when it is
  // one of these; whether it was:
  // - features declared after the start, answered and in force from now on; once they are over,
  //   the configured options are checked against them, each warning said once;
  // - a refusal of something we sent (read_refusal): of a setting of ours it means the setting
  //   did not reach the engine; while claims are watched during a game, one that claims what we
  //   sent illegal is kept, the first of the game, for the game to judge as a forfeit
  //   (take_refusal). Either is said once.
  bool take_aside(std::string_view text);
  void take_late_features(std::string_view pairs);
  void note_refusal(std::string_view line, const CecpRefusal& refusal);
  // Reads what the engine writes until the move of the search given up on, or kOwedMoveWait.
  void await_owed_move();
  Result<void> send_options();
  Result<void> send_time_control(std::size_t period);
  // The limits of the engine's entry, "sd" for its depth.
  void send_entry_limits(const SearchLimits& limits);
  Result<void> ping(std::uint64_t timeout_ms);
  // "new", "force", "post", "easy" and, for Chess960, "variant fischerandom".
  Result<void> send_game_setup(VariantKind variant);
  // Reads what the engine wrote before this search, taking features and refusals aside
  // (take_aside); the rest of it is dropped, above all the move of a search we gave up on, which
  // must not be taken for this search's move. What of it ends the search before it begins, as it
  // would have ended it read a moment later: the first refusal of the game kept for the game to
  // judge; else the first "resign" or, while claims are watched, result claim that came (about
  // the position the engine was given last).
  std::optional<SearchOutcome> read_before_search();
  // Brings the engine's board to `position` and starts its search; returns the instant of "go".
  std::expected<Clock::time_point, SearchFailure> begin_search(const SearchPosition& position,
                                                               const SearchLimits& limits);
  Result<void> send_position(const SearchPosition& position);
  // The text of the position's move at `index` as the engine takes it.
  std::string move_text(const SearchPosition& position, std::size_t index);
  // Forgets the engine's game: the next search sends the position from its start.
  void forget_game();

  EngineChannel channel_;
  std::uint64_t feature_wait_ms_ = static_cast<std::uint64_t>(kFeatureWait.count());
  std::vector<UciOption> options_;
  std::optional<std::string> myname_;
  // The engine's board holds the current game's start position: the "new" of the game's set-up
  // (the initial position), or a "setboard" after it.
  bool board_set_ = false;
  // Moves of the current game the engine has on its board: sent to it plus its own.
  std::size_t moves_sent_ = 0;
  // The current Chess960 game up to the last move sent, made when first needed: xboard engines
  // take Chess960 castling as "O-O" and "O-O-O", and only the board tells a castling move.
  std::optional<ChessGame> chess960_board_;
  // The time-control period last announced during searches.
  std::size_t last_period_ = 0;
  std::uint32_t ping_counter_ = 0;
  // How far the engine has come in declaring its features during a start.
  enum class FeatureState {
    Unheard,  // no feature line yet
    Heard,    // features, and no "done" pair
    Pending,  // "done=0": more features are coming, closed by "done=1"
    Done,     // "done=1"
  };
  FeatureState feature_state_ = FeatureState::Unheard;
  // The configured options were checked against the declared ones.
  bool options_checked_ = false;
  // The engine was sent "go" and its move has not been read.
  bool move_owed_ = false;
  // The features the engine offered; each is off until offered.
  struct Features {
    bool ping = false;
    bool setboard = false;
    bool usermove = false;
    bool variants = false;      // a "variants" list was declared
    bool fischerandom = false;  // ... and holds "fischerandom"
  };
  Features features_;
  // What the engine wrote during its start, quoted when the start fails.
  StartChatter chatter_{SpokenProtocol::Cecp};
  // Result claims are read (watch_claims).
  bool claims_ = false;
  // Between new_game and stop: a refusal concerns the game under way.
  bool in_game_ = false;
  std::optional<std::string> refused_in_game_;
  // The line of a UCI engine that answered the "uci" sent during this start.
  std::optional<std::string> uci_answer_;
};

}  // namespace vantorelle
