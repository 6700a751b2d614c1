// A running chess-engine child process: its piped standard streams, the two threads that read
// them, the channel of its output lines stamped with their arrival, and its optional transcript.
//
// The engine's thinking time is charged between the instant send_line returns and the arrival
// instant of the reply line, so the reader stamps each line before it does anything else with it.
// Output that is not valid UTF-8 is decoded lossily (U+FFFD): one bad byte must not end the
// reading and make a healthy engine look crashed.
#pragma once

#include <chrono>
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

  // The engine's output lines in order. Disconnected: the output has ended (in practice the
  // engine exited) and every line before the end has been taken.
  Receiver<EngineLine>& lines() { return lines_; }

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
        transcript_(std::move(transcript)),
        cancel_(std::move(cancel)) {}

  std::string name_;
  platform::ChildProcess child_;
  platform::UniqueFd stdin_;
  Receiver<EngineLine> lines_;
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
