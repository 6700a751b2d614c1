// A running chess-engine child process: its piped standard streams, the two threads that read
// them, the channel of its output lines stamped with their arrival, and its optional transcript.
//
// The engine's thinking time is charged between the instant send_line returns and the arrival
// instant of the reply line, so the reader stamps each line before it does anything else with it.
// Output that is not valid UTF-8 is decoded lossily (U+FFFD): one bad byte must not end the
// reading and make a healthy engine look crashed.
//
// An engine's output is bounded so that one flooding engine cannot exhaust our memory: a line
// longer than kMaxEngineLineBytes is cut there (the rest of it is dropped and the cut noted in the
// transcript), and an engine with more than kMaxQueuedEngineBytes of lines waiting to be read
// has flooded: its later output is dropped and every read reports the flood.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/transcript.hpp"
#include "error.hpp"
#include "platform/fd.hpp"
#include "platform/process.hpp"
#include "util/channel.hpp"

namespace vantorelle {

// One line of an engine's standard output, without its line end.
struct EngineLine {
  std::string text;
  std::chrono::steady_clock::time_point arrived;
};

inline constexpr std::size_t kMaxEngineLineBytes = 64 * 1024;
inline constexpr std::size_t kMaxQueuedEngineBytes = 16 * 1024 * 1024;

// Why a read of the engine's output gave no line.
enum class NoLine {
  Timeout,  // the deadline passed first
  Ended,    // the output has ended (in practice the engine exited) and every line was taken
  Flooded,  // the engine wrote more than we hold for it unread
};

// The error detail of an engine that flooded its output.
std::string engine_flood_detail();

// What the stdout reader and the reading adapter share about the lines between them.
struct EngineOutputMeter {
  std::atomic<std::size_t> unread{0};
  std::atomic<bool> flooded{false};
};

// What starts an engine: its display name (for errors and thread names) and its command.
struct EngineCommand {
  std::string name;
  std::string cmd;
  std::vector<std::string> args;
  // Set on top of the inherited environment, in this order.
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<std::filesystem::path> dir;
};

class EngineProcess {
 public:
  using Clock = std::chrono::steady_clock;

  EngineProcess(EngineProcess&&) noexcept = default;
  EngineProcess& operator=(EngineProcess&&) = delete;
  // Kills the process tree of a child that still runs, then ends the reader threads.
  ~EngineProcess();

  const std::string& name() const { return name_; }
  pid_t pid() const { return child_.pid(); }

  // Writes `text` and "\n"; returns the instant just after the write.
  // Fails with the Engine error "write '{text}': {os error}".
  Result<Clock::time_point> send_line(std::string_view text);
  // Writes several lines with one write, so the engine wakes once for a command pair such as
  // "position" and "go"; returns the instant just after the write. A failure names the last line.
  Result<Clock::time_point> send_lines(std::span<const std::string_view> lines);

  // The engine's next output line, if it arrived before `deadline`. A line that arrived later
  // is kept for the next read, so that a wait ends at its deadline however fast the engine writes.
  std::expected<EngineLine, NoLine> read_line(Clock::time_point deadline);
  // Drops every line that has arrived and not been read yet.
  void discard_unread_lines();
  // Bytes of output waiting to be read, with a fixed charge per line.
  std::size_t unread_bytes() const { return meter_->unread.load(std::memory_order_relaxed); }

  // True once the child has exited (it is then reaped), false while it still runs at the end of
  // `timeout`. A failure to ask counts as an exit.
  bool wait_for_exit(Clock::duration timeout);
  // Whether the child still runs.
  bool is_running();
  // Kills the child and every process of its group, and reaps the child.
  Result<platform::ExitStatus> kill_process_tree() { return child_.kill_tree(); }

 private:
  friend Result<EngineProcess> spawn_engine_process(const EngineCommand&,
                                                    const std::optional<std::filesystem::path>&);
  EngineProcess(std::string name, platform::ChildProcess child, Receiver<EngineLine> lines,
                std::shared_ptr<Transcript> transcript, platform::CancelEvent cancel)
      : name_(std::move(name)),
        child_(std::move(child)),
        stdin_(child_.take_stdin()),
        lines_(std::move(lines)),
        meter_(std::make_unique<EngineOutputMeter>()),
        transcript_(std::move(transcript)),
        cancel_(std::move(cancel)) {}

  std::string name_;
  platform::ChildProcess child_;
  platform::UniqueFd stdin_;
  Receiver<EngineLine> lines_;
  // A line that arrived after the deadline of the read that took it.
  std::optional<EngineLine> held_;
  // On the heap so that the reader's pointer to it survives a move of this object.
  std::unique_ptr<EngineOutputMeter> meter_;
  std::shared_ptr<Transcript> transcript_;
  // Wakes the readers once the child is gone, even if a descendant that left its process group
  // still holds the pipes open.
  platform::CancelEvent cancel_;
  std::jthread stdout_reader_;
  std::jthread stderr_reader_;
  std::string send_buffer_;
};

// Starts the engine with piped standard streams. With a transcript path the transcript is opened
// (its directories created) before the engine starts, so a failure there leaves nothing running.
// A start failure is the Engine error "spawn '{cmd}': {os error}".
Result<EngineProcess> spawn_engine_process(const EngineCommand& command,
                                           const std::optional<std::filesystem::path>& transcript);

}  // namespace vantorelle
