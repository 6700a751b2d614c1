// How a live consumer takes the run's events: in bursts, with a short pause between them.
//
// A consumer that waits for each event is woken by the publisher for each one: a futex call on
// the game's thread, under the bus lock, and a context switch, for every move of every game. A
// consumer that pauses briefly once it has taken everything queued lets the next events gather
// meanwhile; the publisher finds nobody waiting and wakes nobody. The pause is short enough that
// a person or a tool following the run does not notice it, and it ends when the subscription
// does, so that the end of a run never waits for it.
//
// A consumer's subscription holds the bus's bound of events, so one that falls behind holds the
// run back instead of letting its queue grow with the run. The pause ends early once half of that
// is queued, so a run that publishes faster than one burst per pause is not held back by it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>

#include "events/event_bus.hpp"
#include "events/events.hpp"
#include "util/channel.hpp"

namespace vantorelle {

class BurstReceiver {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kPause = std::chrono::milliseconds(50);

  explicit BurstReceiver(Receiver<SharedEvent> events) : events_(std::move(events)) {}

  // The next event; nothing once the subscription has closed and everything was taken.
  std::optional<SharedEvent> next() {
    auto event = next_until(Clock::time_point::max());
    if (event) return std::move(*event);
    return std::nullopt;
  }

  // The next event, or Timeout when none came by `deadline`.
  std::expected<SharedEvent, RecvError> next_until(Clock::time_point deadline) {
    if (held_) {
      SharedEvent event = std::move(*held_);
      held_.reset();
      return event;
    }
    auto queued = events_.try_recv();
    if (queued || queued.error() == RecvError::Disconnected) return queued;
    const auto now = Clock::now();
    if (now >= deadline) return queued;
    events_.wait_filled(EventBus::kSubscriberCapacity / 2,
                        now + std::min<Clock::duration>(kPause, deadline - now));
    return events_.recv_until(deadline);
  }

  // Whether an event is queued now; it is kept for the next call of next().
  bool waiting() {
    if (held_) return true;
    auto queued = events_.try_recv();
    if (!queued) return false;
    held_ = std::move(*queued);
    return true;
  }

 private:
  Receiver<SharedEvent> events_;
  std::optional<SharedEvent> held_;
};

}  // namespace vantorelle
