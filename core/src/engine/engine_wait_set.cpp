#include "engine/engine_wait_set.hpp"

#include <algorithm>

namespace vantorelle {

EngineWaitSet::EngineWaitSet() {
  if (auto event = platform::CancelEvent::create()) {
    interrupt_event_.emplace(std::move(*event));
    members_.push_back(nullptr);
    wait_.add(interrupt_event_->fd());
  }
}

void EngineWaitSet::interrupt() {
  interrupted_.store(true);
  if (interrupt_event_) interrupt_event_->signal();
}

bool EngineWaitSet::take_interrupt() {
  if (!interrupted_.exchange(false)) return false;
  // A signal not yet written when this reads finds the flag clear, and the next wait only looks
  // again.
  if (interrupt_event_) (void)platform::read_available(interrupt_event_->fd(), buffer());
  return true;
}

void EngineWaitSet::add(OutputLines& lines) {
  if (lines.ended()) return;
  std::size_t slot = wait_.add(lines.fd());
  if (slot >= members_.size()) members_.resize(slot + 1, nullptr);
  members_[slot] = &lines;
}

void EngineWaitSet::remove(OutputLines& lines) {
  auto member = std::ranges::find(members_, &lines);
  if (member == members_.end()) return;
  *member = nullptr;
  wait_.remove(static_cast<std::size_t>(member - members_.begin()));
}

bool EngineWaitSet::read_ready(Clock::time_point deadline, int writable_fd) {
  if (interrupted_.load()) return false;
  auto waited = wait_.wait(deadline, writable_fd);
  if (!waited) return false;
  if (!*waited) return true;
  for (std::size_t slot = 0; slot < wait_.slots(); ++slot) {
    if (!wait_.ready(slot)) continue;
    // Only the interrupt event has no lines behind it. Signalled for an interruption already taken,
    // it is emptied and the wait reports what else it found.
    if (!members_[slot]) {
      if (interrupted_.load()) return false;
      (void)platform::read_available(interrupt_event_->fd(), buffer());
      continue;
    }
    OutputLines& lines = *members_[slot];
    lines.read_available(buffer());
    // A pipe at its end would wake every later wait at once.
    if (lines.ended()) remove(lines);
  }
  return true;
}

}  // namespace vantorelle
