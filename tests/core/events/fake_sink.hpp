// An event sink for tests: keeps its lines in memory, can hold the writer at one step until the
// test lets it go, and can fail one call of one step.
#pragma once

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "log/event_sink.hpp"

namespace vantorelle::testing {

enum class SinkStep { Append, Flush, Sync };

struct FakeSinkState {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  size_t calls[3] = {0, 0, 0};
  std::optional<SinkStep> hold;     // the writer is to wait at this step
  std::optional<SinkStep> held_at;  // where it waits now
  std::optional<SinkStep> fail_step;
  size_t fail_call = 0;  // which call of fail_step fails, from 0

  // Also lets a writer held at another step go on.
  void hold_at(SinkStep step) {
    std::lock_guard lock(mutex);
    hold = step;
    changed.notify_all();
  }
  void fail_at(SinkStep step, size_t call) {
    std::lock_guard lock(mutex);
    fail_step = step;
    fail_call = call;
  }
  // Whether the writer reached `step` and waits there; a deadline only to catch a hang.
  bool wait_until_held(SinkStep step) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return held_at == step; });
  }
  void release() {
    std::lock_guard lock(mutex);
    hold.reset();
    changed.notify_all();
  }
  std::vector<std::string> written() {
    std::lock_guard lock(mutex);
    return lines;
  }

  platform::IoResult<void> step(SinkStep s, std::string_view text = {}) {
    std::unique_lock lock(mutex);
    size_t call = calls[static_cast<int>(s)]++;
    if (hold == s) {
      held_at = s;
      changed.notify_all();
      changed.wait(lock, [&] { return hold != s; });
      held_at.reset();
    }
    if (fail_step == s && fail_call == call) return std::unexpected(IoError::from_errno(ENOSPC));
    if (s == SinkStep::Append) lines.emplace_back(text);
    return {};
  }
};

class FakeSink final : public EventSink {
 public:
  explicit FakeSink(std::shared_ptr<FakeSinkState> state) : state_(std::move(state)) {}
  platform::IoResult<void> append_event_line(std::string_view text) override {
    return state_->step(SinkStep::Append, text);
  }
  platform::IoResult<void> flush_event_sink() override { return state_->step(SinkStep::Flush); }
  platform::IoResult<void> sync_event_sink() override { return state_->step(SinkStep::Sync); }

 private:
  std::shared_ptr<FakeSinkState> state_;
};

}  // namespace vantorelle::testing
