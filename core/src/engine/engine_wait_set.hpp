// The output pipes of the engines one thread drives, waited on together: whichever engine that
// thread waits for, the output of all of them is read (and stamped) as it comes, so that an idle
// or pondering engine never blocks on a full pipe while another one searches, and no line waits
// for a thread hop before it is seen.
//
// Used by one thread at a time, like the engines in it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "engine/output_lines.hpp"
#include "platform/input_wait.hpp"

namespace vantorelle {

class EngineWaitSet {
 public:
  using Clock = std::chrono::steady_clock;

  static std::shared_ptr<EngineWaitSet> create() { return std::make_shared<EngineWaitSet>(); }

  // `lines` must stay in place until removed.
  void add(OutputLines& lines);
  void remove(OutputLines& lines);

  // Waits until any pipe of the set has input or `deadline` passes (a deadline already passed
  // only looks), then reads every pipe that has some. False when the wait itself failed.
  bool read_ready(Clock::time_point deadline);
  // Scratch space for one read, shared by the pipes of the set.
  std::span<char> buffer() { return {buffer_.get(), kBufferBytes}; }

 private:
  platform::InputWait wait_;
  // By slot of `wait_`.
  std::vector<OutputLines*> members_;
  // As much as a pipe holds. Left uninitialised: most reads are a line or two, and the pages no
  // read reaches stay untouched.
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
};

}  // namespace vantorelle
