// The output pipes of the engines one thread drives, waited on together: whichever engine that
// thread waits for, the output of all of them is read (and stamped) as it comes, so that an idle
// or pondering engine never blocks on a full pipe while another one searches, and no line waits
// for a thread hop before it is seen.
//
// Used by one thread at a time, like the engines in it; only interrupt() may come from another.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/output_lines.hpp"
#include "platform/fd.hpp"
#include "platform/input_wait.hpp"

namespace vantorelle {

class EngineWaitSet {
 public:
  using Clock = std::chrono::steady_clock;

  static std::shared_ptr<EngineWaitSet> create() { return std::make_shared<EngineWaitSet>(); }
  EngineWaitSet();

  // `lines` must stay in place until removed.
  void add(OutputLines& lines);
  void remove(OutputLines& lines);

  // Waits until any pipe of the set has input or `deadline` passes (a deadline already passed
  // only looks), then reads every pipe that has some. With `writable_fd` the wait also ends
  // once that descriptor takes output. False when the wait itself failed or the set was
  // interrupted.
  bool read_ready(Clock::time_point deadline, int writable_fd = -1);
  // From any thread: every wait of the set, now and later, ends at once and reports false until
  // the owner takes the interruption, so the owner gives up on what it waits for without waiting
  // for any deadline. A search (see UciEngine) takes it: it asks its engine to stop and waits a
  // short grace for the reply.
  void interrupt();
  // The owner's side: whether an interruption is pending; the waits go on as before from now on.
  bool take_interrupt();
  // Scratch space for one read, shared by the pipes of the set.
  std::span<char> buffer() { return {buffer_.get(), kBufferBytes}; }

 private:
  platform::InputWait wait_;
  // Signalled by interrupt(); watched in the first slot, when it could be made.
  std::optional<platform::CancelEvent> interrupt_event_;
  std::atomic<bool> interrupted_{false};
  // By slot of `wait_`.
  std::vector<OutputLines*> members_;
  // As much as a pipe holds. Left uninitialised: most reads are a line or two, and the pages no
  // read reaches stay untouched.
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
};

}  // namespace vantorelle
