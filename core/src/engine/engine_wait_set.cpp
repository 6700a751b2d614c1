#include "engine/engine_wait_set.hpp"

#include <algorithm>

namespace vantorelle {

EngineWaitSet::EngineWaitSet() {
  if (auto event = platform::CancelEvent::create()) {
    cancel_event_.emplace(std::move(*event));
    members_.push_back(nullptr);
    wait_.add(cancel_event_->fd());
  }
}

void EngineWaitSet::cancel() {
  cancelled_.store(true);
  if (cancel_event_) cancel_event_->signal();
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
  if (cancelled_.load()) return false;
  auto waited = wait_.wait(deadline, writable_fd);
  if (!waited) return false;
  if (!*waited) return true;
  for (std::size_t slot = 0; slot < wait_.slots(); ++slot) {
    if (!wait_.ready(slot)) continue;
    // Only the cancel event has no lines behind it.
    if (!members_[slot]) return false;
    OutputLines& lines = *members_[slot];
    lines.read_available(buffer());
    // A pipe at its end would wake every later wait at once.
    if (lines.ended()) remove(lines);
  }
  return true;
}

}  // namespace vantorelle
