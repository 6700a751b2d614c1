// RunControl: the control of one run, shared by the run loop, the batch feeder, the game workers,
// resource admission, the game loop, the event-log writer and the Ctrl-C handler.
//
// It holds no policy: it records, wakes and answers. Five parts, each shared by every copy of a
// RunControl: the pause gate, the stop flag, the stop cause, the halt with its start lock, and the
// operator's state (requests about single running games and withdrawn engines). A thread that
// only waits at the gate or admits games may keep just the gate and the flag.
//
// The stop flag is only ever set, and only by request_stop. The first cause asked for is the one
// the run reports, except that a failure of the event store overrides every other cause:
// whatever else happened, the log is no longer complete and the operator has to resume from it.
//
// The halt is the run's own end (a decided SPRT, a failed game), set by the runner. A game's
// start is announced under the start lock, and halt() takes that lock to set the flag, so an
// event published after halt() returned follows every game_started of the run. request_stop does
// not take it: the event-log writer asks for a stop and must never wait for a publisher.
//
// No two of the four locks (gate, cause, start, operator state) are ever held together. The cause
// is recorded before the flag is set, so a thread that sees the flag finds the cause of that
// stop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include "records/game_result.hpp"

namespace vantorelle {

// The stop cause of a failed event store.
inline constexpr std::string_view kPersistenceFailureCause = "persistence-failure";

// Threads wait here while the run is paused. Starts open.
struct PauseGate {
  std::mutex mutex;
  std::condition_variable opened;
  bool paused = false;
  std::size_t parked = 0;  // threads waiting behind the closed gate now
};

using StopFlag = std::atomic<bool>;

// Returns once the gate is open or the stop flag is set; the caller then checks the flag itself.
void wait_while_paused(PauseGate& gate, const StopFlag& stop);

// A wait of `ms` milliseconds, saturated far below where a deadline computed from it could
// overflow (about a century).
std::chrono::milliseconds saturated_wait(std::uint64_t ms);

// An operator's decision about one game still being played.
struct GameRequest {
  // End the game with this outcome (reason operator_decision).
  struct Adjudicate {
    GameOutcome outcome = GameOutcome::Unterminated;
    std::string detail;
    friend bool operator==(const Adjudicate&, const Adjudicate&) = default;
  };
  // End the game unplayed (reason voided), so that it is played again.
  struct Void {
    std::string reason;
    friend bool operator==(const Void&, const Void&) = default;
  };

  std::variant<Adjudicate, Void> decision;
  friend bool operator==(const GameRequest&, const GameRequest&) = default;
};

// The operator's pending per-game requests (by game number) and withdrawn engines (display name
// to reason).
struct OperatorState {
  std::mutex mutex;
  std::unordered_map<std::uint64_t, GameRequest> requests;
  std::unordered_map<std::string, std::string> withdrawn;
};

class RunControl {
 public:
  // Gate open, flags clear, no cause, no requests, no withdrawals.
  RunControl();

  // Records `cause` unless one is recorded already (kPersistenceFailureCause always replaces
  // it), then sets the stop flag and opens the pause gate so that nobody stays parked there.
  void request_stop(std::string_view cause);

  bool stop_requested() const { return stop_->load(std::memory_order_acquire); }

  // Sets the halt, once no game's start is being announced.
  void halt();
  bool halted() const { return start_->halted.load(std::memory_order_acquire); }
  // Waits `timeout` unless a stop is requested or the run halts first (or meanwhile); true when
  // one is. Whoever halts the run wakes the waiter with wake_gate_waiters.
  bool wait_unless_ended(std::chrono::milliseconds timeout) const;

  // Runs `announce`, which publishes a game's start, unless a stop was requested or the run
  // halted, both looked at under the start lock; true when it ran. `announce` must not halt.
  template <typename Announce>
  bool announce_game(Announce&& announce) {
    std::lock_guard lock(start_->mutex);
    if (stop_requested() || halted()) return false;
    std::forward<Announce>(announce)();
    return true;
  }

  // The recorded cause, or nothing while no stop was requested.
  std::optional<std::string> current_stop_cause() const;

  // The recorded cause; "completed" while none was requested.
  std::string stop_cause() const;

  void open_pause_gate();
  void close_pause_gate();
  void wait_while_paused() const;
  // Wakes whoever waits at the gate, without opening it, to look at its flags again.
  void wake_gate_waiters() const;

  // What gate waiters and resource admission hold.
  std::shared_ptr<PauseGate> pause_gate() const { return gate_; }
  std::shared_ptr<const StopFlag> stop_flag() const { return stop_; }

  // Files (or replaces) the request for game number `game`.
  void file_game_request(std::uint64_t game, GameRequest request);
  // A copy of the pending request; it stays pending.
  std::optional<GameRequest> peek_game_request(std::uint64_t game) const;
  // The pending request, removed.
  std::optional<GameRequest> take_game_request(std::uint64_t game);

  // Records (or replaces the reason of) a withdrawal.
  void withdraw_engine(std::string_view engine, std::string_view reason);
  std::optional<std::string> withdrawal_reason(std::string_view engine) const;

 private:
  struct StopCauseState {
    std::mutex mutex;
    std::optional<std::string> cause;
  };

  struct StartState {
    std::mutex mutex;
    std::atomic<bool> halted{false};
  };

  std::shared_ptr<PauseGate> gate_;
  std::shared_ptr<StopFlag> stop_;
  std::shared_ptr<StopCauseState> cause_;
  std::shared_ptr<StartState> start_;
  std::shared_ptr<OperatorState> operator_;
};

RunControl new_run_control();

}  // namespace vantorelle
