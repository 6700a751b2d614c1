// A running chess-engine child process: its piped standard streams, the lines of its output
// stamped with their arrival, and its optional transcript.
//
// No thread of its own reads the engine: the thread that drives it reads its pipes while it
// waits for a line, together with the pipes of every other engine of the same EngineWaitSet
// (see engine_wait_set.hpp). The engine's thinking time is charged between the instant
// send_line returns and the arrival instant of the reply line, which is taken as the line is
// read, before anything else is done with it. The engine's standard error is read alike: its
// last lines are kept until the engine has started, to be quoted should its start fail (see
// error_tail.hpp); after that only a transcript takes them.
//
// Output is bounded as output_lines.hpp says: an engine that floods it has every later read
// report the flood.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine_wait_set.hpp"
#include "engine/output_lines.hpp"
#include "engine/transcript.hpp"
#include "error.hpp"
#include "platform/fd.hpp"
#include "platform/process.hpp"
#include "platform/process_tree_cpu.hpp"

namespace vantorelle {

// One line of an engine's standard output, without its line end.
struct EngineLine {
  std::string text;
  std::chrono::steady_clock::time_point arrived;
};

// Why a read of the engine's output gave no line.
enum class NoLine {
  Timeout,  // the deadline passed first
  Ended,    // the output has ended (in practice the engine exited) and every line was taken
  Flooded,  // the engine wrote more than we hold for it unread
};

// The error detail of an engine that flooded its output.
std::string engine_flood_detail();

// What starts an engine: its display name (for errors and thread names) and its command.
struct EngineCommand {
  std::string name;
  std::string cmd;
  std::vector<std::string> args;
  // Set on top of the inherited environment, in this order.
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<std::filesystem::path> dir;
  // How long, in milliseconds, a write waits for an engine that reads none of its input.
  std::uint64_t write_timeout_ms = 10'000;
  // Whether the engine leads a session of its own (platform::SpawnOptions::own_session), so that
  // on a loaded machine it gets the CPU a program started on its own gets, and its priority can
  // rank it against the whole machine (see placement.hpp).
  bool own_session = false;
};

class EngineProcess {
 public:
  using Clock = std::chrono::steady_clock;

  EngineProcess(EngineProcess&&) noexcept = default;
  EngineProcess& operator=(EngineProcess&&) = delete;
  // Kills the process tree of a child that still runs, then reads what its pipes still hold for
  // the transcript.
  ~EngineProcess();

  const std::string& name() const { return name_; }
  pid_t pid() const { return child_.pid(); }
  // The pipe the engine reads its input from (platform::pipe_id), while we hold it.
  std::optional<std::uint64_t> input_pipe() const;
  // Whether the engine was started in a session of its own (EngineCommand::own_session).
  bool leads_session() const { return leads_session_; }

  // Writes `text` and "\n"; returns the instant just after the write.
  // Fails with the Engine error "write '{text}': {os error}".
  //
  // A write never waits blind: while the engine's input pipe is full, the output of every engine
  // of the wait set is read, so an engine blocked writing to us (answering lines we send) can go
  // on reading. An engine that takes none of the rest by `deadline` (by default the command's
  // write timeout from now) fails the write.
  Result<Clock::time_point> send_line(std::string_view text,
                                      std::optional<Clock::time_point> deadline = std::nullopt);
  // Writes several lines with one write, so the engine wakes once for a command pair such as
  // "position" and "go"; returns the instant just after the write. A failure names the last line.
  Result<Clock::time_point> send_lines(std::span<const std::string_view> lines,
                                       std::optional<Clock::time_point> deadline = std::nullopt);

  // The engine's next output line, if it arrived before `deadline`. A line that arrived later
  // is kept for the next read, so that a wait ends at its deadline however fast the engine writes.
  std::expected<EngineLine, NoLine> read_line(Clock::time_point deadline);
  // The same line without a copy: its text stays valid until the next read (or discard) on any
  // engine of the same wait set.
  std::expected<EngineLineView, NoLine> next_line(Clock::time_point deadline);
  // Reads what the engines of the wait set have written by now, as a reader watching would
  // have; the instant by which all of it has arrived, for next_line to take just those lines.
  Clock::time_point read_written_output();
  // Bytes of output waiting to be read, with a fixed charge per line.
  std::size_t unread_bytes() const { return out_->unread_bytes(); }

  // True once the child has exited (it is then reaped), false while it still runs at the end of
  // `timeout`; its output is read meanwhile. A failure to ask counts as an exit.
  bool wait_for_exit(Clock::duration timeout);
  // Whether the child still runs. Its output ends just before it exits, so once the output has
  // ended the exit is waited for a moment.
  bool is_running();
  // The output has ended, as seen by the last read: whatever still runs can answer nothing.
  bool output_ended() const { return out_->ended(); }
  // `what` ("engine exited mid-search"), with " (killed by SIGSEGV)" when a signal ended the
  // engine, and with " (exit status 3)" when it exited by itself and `with_exit_code` asks for it
  // (a start, where the code is the engine's only word on why): for failures on the end of its
  // output, with the exit waited for a moment.
  std::string exit_detail(std::string_view what, bool with_exit_code = false);
  // The last lines the engine wrote on standard error, for the error of a start that failed: what
  // the pipe holds is read first. Nothing after end_start().
  ErrorTail error_tail();
  // The engine has started: its standard error is no longer kept.
  void end_start() {
    if (err_) err_->drop_error_tail();
  }
  // Kills the child and every process of its group, and reaps the child.
  Result<platform::ExitStatus> kill_process_tree() { return child_.kill_tree(); }
  // The CPU the engine and every process it started use: a search starts a measurement as it
  // sets the engine thinking and reads it at the reply, in microseconds. Nothing without a start,
  // and once the engine has exited and been waited for. When nothing was sent to the engine since
  // the last reading, a measurement starts at that reading, which saves reading the clocks
  // again: an engine asked nothing since its reply has had nothing to do.
  void start_cpu_measurement() {
    if (child_.reaped()) return;
    if (sent_since_cpu_read_) {
      cpu_.start();
    } else {
      cpu_.resume();
    }
  }
  std::optional<std::uint64_t> measured_cpu_us() {
    if (child_.reaped()) return std::nullopt;
    sent_since_cpu_read_ = false;
    return cpu_.elapsed_us();
  }

 private:
  friend Result<EngineProcess> spawn_engine_process(const EngineCommand&,
                                                    const std::optional<std::filesystem::path>&,
                                                    std::shared_ptr<EngineWaitSet>);
  EngineProcess(std::string name, platform::ChildProcess child,
                std::shared_ptr<Transcript> transcript, std::shared_ptr<EngineWaitSet> waits);
  // Writes what the engine's input pipe does not take at once, reading meanwhile.
  Result<void> write_rest(std::string_view rest, Clock::time_point deadline,
                          std::string_view last_line);

  std::string name_;
  std::uint64_t write_timeout_ms_ = 10'000;
  bool leads_session_ = false;
  platform::ChildProcess child_;
  platform::UniqueFd stdin_;
  platform::ProcessTreeCpu cpu_;
  bool sent_since_cpu_read_ = true;
  std::shared_ptr<Transcript> transcript_;
  std::shared_ptr<EngineWaitSet> waits_;
  // On the heap so that the wait set's pointers to them survive a move of this object.
  std::unique_ptr<OutputLines> out_;
  std::unique_ptr<OutputLines> err_;
  std::string send_buffer_;
};

// Starts the engine with piped standard streams. With a transcript path the transcript is opened
// (its directories created) before the engine starts, so a failure there leaves nothing running.
// A start failure is the Engine error "spawn '{cmd}': {os error}". The engine joins `waits`, or a
// wait set of its own when none is given.
Result<EngineProcess> spawn_engine_process(const EngineCommand& command,
                                           const std::optional<std::filesystem::path>& transcript,
                                           std::shared_ptr<EngineWaitSet> waits = nullptr);

// Whether `error` is spawn_engine_process's start failure: the engine never ran.
bool is_spawn_failure(const CoreError& error);

}  // namespace vantorelle
