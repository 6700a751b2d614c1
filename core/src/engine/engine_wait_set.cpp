#include "engine/engine_wait_set.hpp"

#include <algorithm>

namespace vantorelle {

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

bool EngineWaitSet::read_ready(Clock::time_point deadline) {
  auto waited = wait_.wait(deadline);
  if (!waited) return false;
  if (!*waited) return true;
  for (std::size_t slot = 0; slot < wait_.slots(); ++slot) {
    if (!wait_.ready(slot)) continue;
    OutputLines& lines = *members_[slot];
    lines.read_available(buffer());
    // A pipe at its end would wake every later wait at once.
    if (lines.ended()) remove(lines);
  }
  return true;
}

}  // namespace vantorelle
