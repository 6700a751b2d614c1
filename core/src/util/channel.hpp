// Multi-producer, multi-consumer channels, bounded or unbounded.
//
// A bounded channel makes a sender wait while it is full. Senders and receivers are handles:
// copy one to share it with another thread. The channel ends for receivers once every sender is
// gone (or close() was called) and the queue is empty; it ends for senders once every receiver is
// gone or close() was called. Messages still queued when the last receiver goes are dropped.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vantorelle {

enum class RecvError { Timeout, Disconnected };

namespace channel_detail {

template <typename T>
struct State {
  std::mutex mutex;
  std::condition_variable not_empty;
  std::condition_variable not_full;
  std::condition_variable filled;  // for a receiver waiting until `fill_target` are queued
  std::deque<T> queue;
  std::size_t fill_target = 0;  // 0: no receiver waits for a fill
  std::optional<std::size_t> capacity;
  std::size_t senders = 1;
  std::size_t receivers = 1;
  std::size_t blocked = 0;  // threads waiting in send or receive
  bool closed = false;

  // How many threads wait in send or receive now.
  std::size_t waiting() {
    std::lock_guard lock(mutex);
    return blocked;
  }
  bool send_disconnected() const { return closed || receivers == 0; }
  bool recv_disconnected() const { return closed || senders == 0; }
  void disconnect() {
    not_empty.notify_all();
    not_full.notify_all();
    filled.notify_all();
  }
};

}  // namespace channel_detail

template <typename T>
class Sender;
template <typename T>
class Receiver;
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::optional<std::size_t> capacity);

// Handles left empty by a move may only be destroyed or assigned to.
template <typename T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) { add(1); }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // Queues `value`, waiting while a bounded channel is full. False (and the value dropped) when
  // the channel has ended for senders.
  bool send(T value) {
    std::unique_lock lock(state_->mutex);
    auto ready = [&] {
      return state_->send_disconnected() || !state_->capacity ||
             state_->queue.size() < *state_->capacity;
    };
    if (!ready()) {
      ++state_->blocked;
      state_->not_full.wait(lock, ready);
      --state_->blocked;
    }
    if (state_->send_disconnected()) return false;
    state_->queue.push_back(std::move(value));
    const bool fill_reached =
        state_->fill_target != 0 && state_->queue.size() >= state_->fill_target;
    lock.unlock();
    state_->not_empty.notify_one();
    if (fill_reached) state_->filled.notify_all();
    return true;
  }

  // Ends the channel for everyone: later sends fail, receivers take what is queued and then see
  // Disconnected.
  void close() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->disconnect();
  }

  // How many threads wait in send or receive on this channel now: for a test that has to know a
  // thread got as far as waiting.
  std::size_t blocked() const { return state_->waiting(); }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::optional<std::size_t>);
  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
  void add(std::size_t n) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->senders += n;
  }
  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) state_->disconnect();
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

template <typename T>
class Receiver {
 public:
  using Clock = std::chrono::steady_clock;

  Receiver(const Receiver& other) : state_(other.state_) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->receivers;
  }
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Receiver() { release(); }

  // Waits for the next message; nothing once the channel has ended.
  std::optional<T> recv() {
    auto result = recv_until(Clock::time_point::max());
    if (result) return std::move(*result);
    return std::nullopt;
  }

  std::expected<T, RecvError> recv_until(Clock::time_point deadline) {
    std::unique_lock lock(state_->mutex);
    auto ready = [&] { return !state_->queue.empty() || state_->recv_disconnected(); };
    if (!ready()) {
      if (deadline == Clock::time_point::min()) return std::unexpected(RecvError::Timeout);
      ++state_->blocked;
      bool woken = true;
      if (deadline == Clock::time_point::max()) {
        state_->not_empty.wait(lock, ready);
      } else {
        woken = state_->not_empty.wait_until(lock, deadline, ready);
      }
      --state_->blocked;
      if (!woken) return std::unexpected(RecvError::Timeout);
    }
    if (state_->queue.empty()) return std::unexpected(RecvError::Disconnected);
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    lock.unlock();
    if (state_->capacity) state_->not_full.notify_one();
    return value;
  }

  std::expected<T, RecvError> recv_for(Clock::duration timeout) {
    return recv_until(Clock::now() + timeout);
  }

  // As Sender::blocked: for a test that has to know a sender got as far as waiting.
  std::size_t blocked() const { return state_->waiting(); }

  // Takes a queued message without waiting (Timeout: nothing queued yet).
  std::expected<T, RecvError> try_recv() { return recv_until(Clock::time_point::min()); }

  // Waits until `count` messages are queued (all a bounded channel holds, when that is fewer),
  // the channel has ended for receivers, or `deadline` has passed; false in the last case.
  // Senders wake such a waiter only when their message makes the count, never for each message.
  // For one receiver at a time.
  bool wait_filled(std::size_t count, Clock::time_point deadline) {
    std::unique_lock lock(state_->mutex);
    const std::size_t target =
        std::max<std::size_t>(1, std::min(count, state_->capacity.value_or(count)));
    auto ready = [&] { return state_->queue.size() >= target || state_->recv_disconnected(); };
    if (ready()) return true;
    state_->fill_target = target;
    ++state_->blocked;
    const bool filled = state_->filled.wait_until(lock, deadline, ready);
    --state_->blocked;
    state_->fill_target = 0;
    return filled;
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::optional<std::size_t>);
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
  void release() {
    if (!state_) return;
    std::deque<T> dropped;
    std::lock_guard lock(state_->mutex);
    if (--state_->receivers == 0) {
      dropped.swap(state_->queue);
      state_->disconnect();
    }
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

// A channel holding at most `capacity` messages (at least 1), or any number when absent.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::optional<std::size_t> capacity) {
  auto state = std::make_shared<channel_detail::State<T>>();
  if (capacity) state->capacity = std::max<std::size_t>(*capacity, 1);
  return {Sender<T>(state), Receiver<T>(state)};
}

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_bounded_channel(std::size_t capacity) {
  return make_channel<T>(capacity);
}

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_unbounded_channel() {
  return make_channel<T>(std::nullopt);
}

}  // namespace vantorelle
