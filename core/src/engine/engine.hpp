// The one interface through which the rest of the system drives a running chess engine,
// whatever protocol it speaks.
//
// Calls on one engine: start once, launched ahead of it at most once; per game new_game, one
// search per move of this engine, stop when the game is over; quit at the end. is_alive and
// set_affinity whenever needed. An engine object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "chess/variant.hpp"
#include "engine/search.hpp"
#include "error.hpp"

namespace vantorelle {

class EngineProcess;

// The error detail of an operation that needs the engine's process before start or after quit.
inline constexpr std::string_view kProcessNotStarted = "process not started";

// Where a game begins: the standard initial position, or a position set up from a FEN.
enum class GameStart { Initial, SetUp };

class Engine {
 public:
  virtual ~Engine() = default;

  // The display name of the engine's profile.
  virtual std::string_view name() const = 0;
  // Starts the process, completes the handshake, sets the options and waits until the engine is
  // ready.
  virtual Result<void> start() = 0;
  // Starts the process ahead of start(), so that engines started together load side by side; a
  // UCI engine is written its "uci" then too, so that they also answer side by side. start() then
  // goes on with that process, or fails as it would have failed to start it. An engine without a
  // process of its own has nothing to start ahead.
  virtual void launch() {}
  // Makes the engine forget the previous game and any background search. `start` is where the
  // game begins: its variant, start FEN and opening moves. Most engines are told the position with
  // each search; a CECP engine whose claims are watched is set up with it here, as cutechess-cli
  // sets a game up, so that what it refuses of the set-up is known before the game begins.
  virtual Result<void> new_game(const SearchPosition& start) = 0;
  // A game from the initial position of `variant`.
  Result<void> new_game(VariantKind variant) {
    return new_game(SearchPosition{.variant = variant});
  }
  // Returns once the reply arrives or a deadline fails the search; never a CoreError.
  virtual SearchOutcome search(const SearchPosition& position, const SearchLimits& limits,
                               const SearchBudget& budget) = 0;
  // Whether the engine's result claims are read; off until told. While on, a search that reads a
  // claim ends with it, without a move: the claim is about the position the search was given,
  // and a move written after it is never taken; but an untrusted engine's draw claim is about
  // the move that follows it, and comes with that move. Told before new_game, so that a setting
  // refused while the game is set up is judged by the same rule.
  virtual void watch_claims(bool on) { (void)on; }
  // A claim the engine wrote since its last search, from what has arrived, without waiting;
  // nothing while claims are not watched, and from engines that make none.
  virtual std::optional<ResultClaim> take_claim() { return std::nullopt; }
  // The answer, among those read since new_game, by which the engine claimed something we sent
  // illegal (ResultClaim::refused), once; nothing while claims are not watched, and from
  // engines that make no claims. take_claim and search give it too.
  virtual std::optional<ResultClaim> take_refusal() { return std::nullopt; }
  // Brings the engine to rest between games; reports nothing.
  virtual void stop() = 0;
  // Sends the protocol's quit, waits up to 2 s for the exit, then kills the process tree.
  virtual void quit() = 0;
  // Sends the protocol's quit and returns at once; the quit() that follows only waits. Engines
  // told so one after the other end side by side instead of each in turn.
  virtual void send_quit() {}
  // Whether a process is held and still runs.
  virtual bool is_alive() = 0;
  virtual Result<void> set_affinity(std::span<const std::uint32_t> cpus) = 0;
  // The running process, for what is read of it from outside (its placement, the programs it
  // runs); null before start, after quit, and for an engine without a process of its own.
  virtual EngineProcess* process() { return nullptr; }
  // The name the engine gave itself in its last handshake (UCI "id name", CECP "myname");
  // nothing when it gave none, or has not started.
  virtual std::optional<std::string> own_name() const { return std::nullopt; }
  // Why the started engine cannot play a game from `start` under the rules of `variant`, as its
  // handshake showed, in words that follow the engine's name ("does not play Chess960: ...");
  // nothing when it can, or when its handshake does not tell.
  virtual std::optional<std::string> unplayable_reason(GameStart start, VariantKind variant) const {
    (void)start;
    (void)variant;
    return std::nullopt;
  }
};

}  // namespace vantorelle
