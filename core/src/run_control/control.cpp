/*
 * Implements the parts of a run's control that every RunControl copy shares: a pause gate (mutex,
 * condition variable, paused flag), an atomic stop flag whose cause is recorded first, a halt flag
 * set under the start lock, and operator maps of game requests and withdrawals. Each method locks
 * only its own part's mutex and releases it before taking another. Waiters at the gate sleep on
 * its condition variable and check the flags again when woken, so whoever changes a flag must
 * notify.
 */
#include "run_control/control.hpp"

#include <algorithm>
#include <utility>

namespace vantorelle {

void wait_while_paused(PauseGate& gate, const StopFlag& stop) {
  std::unique_lock lock(gate.mutex);
  // A set stop flag lets a thread through a closed gate, so a stopped run never leaves a thread
  // parked.
  auto through = [&] { return !gate.paused || stop.load(std::memory_order_acquire); };
  if (through()) return;
  // Only threads that actually block are counted, always while the gate mutex is held.
  ++gate.parked;
  gate.opened.wait(lock, through);
  --gate.parked;
}

std::chrono::milliseconds saturated_wait(std::uint64_t ms) {
  // A century of 366-day years, about 3.2e12 ms, fits in int64, so the cast is exact; UINT64_MAX
  // becomes kMaxMs instead of a negative count.
  constexpr std::uint64_t kMaxMs = 100ULL * 366 * 24 * 60 * 60 * 1000;
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(ms, kMaxMs)));
}

RunControl::RunControl()
    : gate_(std::make_shared<PauseGate>()),
      stop_(std::make_shared<StopFlag>(false)),
      cause_(std::make_shared<StopCauseState>()),
      start_(std::make_shared<StartState>()),
      operator_(std::make_shared<OperatorState>()) {}

RunControl new_run_control() {
  return RunControl();
}

void RunControl::request_stop(std::string_view cause) {
  {
    std::lock_guard lock(cause_->mutex);
    // The first cause wins: "interrupt" then persistence-failure gives persistence-failure, but
    // the reverse order keeps persistence-failure.
    if (!cause_->cause || cause == kPersistenceFailureCause) cause_->cause = std::string(cause);
  }
  stop_->store(true, std::memory_order_release);
  open_pause_gate();
}

void RunControl::halt() {
  std::lock_guard lock(start_->mutex);
  start_->halted.store(true, std::memory_order_release);
}

bool RunControl::wait_unless_ended(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(gate_->mutex);
  // The flags are not guarded by the gate mutex, so only a notify (wake_gate_waiters) ends the
  // wait early; true means stopped or halted, false means timed out.
  return gate_->opened.wait_for(lock, timeout, [&] { return stop_requested() || halted(); });
}

std::optional<std::string> RunControl::current_stop_cause() const {
  std::lock_guard lock(cause_->mutex);
  return cause_->cause;
}

std::string RunControl::stop_cause() const {
  return current_stop_cause().value_or("completed");
}

void RunControl::open_pause_gate() {
  {
    std::lock_guard lock(gate_->mutex);
    gate_->paused = false;
  }
  // The flag is changed under the lock, and waiters are notified after it is released.
  gate_->opened.notify_all();
}

void RunControl::close_pause_gate() {
  std::lock_guard lock(gate_->mutex);
  gate_->paused = true;
}

void RunControl::wait_while_paused() const {
  vantorelle::wait_while_paused(*gate_, *stop_);
}

void RunControl::wake_gate_waiters() const {
  // Taking the lock orders the caller's flag store before a waiter's look at it.
  { std::lock_guard lock(gate_->mutex); }
  gate_->opened.notify_all();
}

void RunControl::file_game_request(std::uint64_t game, GameRequest request) {
  std::lock_guard lock(operator_->mutex);
  operator_->requests.insert_or_assign(game, std::move(request));
}

// Called on every move of every game: an empty table answers without hashing.
std::optional<GameRequest> RunControl::peek_game_request(std::uint64_t game) const {
  std::lock_guard lock(operator_->mutex);
  if (operator_->requests.empty()) return std::nullopt;
  auto found = operator_->requests.find(game);
  if (found == operator_->requests.end()) return std::nullopt;
  return found->second;
}

std::optional<GameRequest> RunControl::take_game_request(std::uint64_t game) {
  std::lock_guard lock(operator_->mutex);
  // Finds and removes the entry in one lookup; an empty node means no request was filed.
  auto node = operator_->requests.extract(game);
  if (node.empty()) return std::nullopt;
  return std::move(node.mapped());
}

void RunControl::withdraw_engine(std::string_view engine, std::string_view reason) {
  std::lock_guard lock(operator_->mutex);
  operator_->withdrawn.insert_or_assign(std::string(engine), std::string(reason));
}

std::optional<std::string> RunControl::withdrawal_reason(std::string_view engine) const {
  std::lock_guard lock(operator_->mutex);
  if (operator_->withdrawn.empty()) return std::nullopt;
  auto found = operator_->withdrawn.find(std::string(engine));
  if (found == operator_->withdrawn.end()) return std::nullopt;
  return found->second;
}

}  // namespace vantorelle
