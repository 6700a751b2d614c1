// EngineChannel: what the UCI and the CECP adapter do alike with an engine's process. It starts
// the process from the profile, holds it once the adapter's handshake has passed, writes lines
// to it and reads its answers with the engine's own errors, checks the configured options
// against the declared ones (each warning said once, see engine_notices.hpp), places the process,
// and ends it.
// The dialogue itself, what is sent when and what an answer means, is the adapter's.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/engine_profile.hpp"
#include "engine/engine_notices.hpp"
#include "engine/owed_session_nice.hpp"
#include "engine/process.hpp"
#include "engine/protocol_signs.hpp"
#include "engine/search.hpp"
#include "engine/uci_option.hpp"
#include "error.hpp"

namespace vantorelle {

class EngineChannel {
 public:
  using Clock = std::chrono::steady_clock;

  // Nothing is started until spawn(). With a transcript path the whole dialogue is appended to
  // that file. The engine joins `waits` (a wait set of its own when null) and says its warnings
  // through `notices` (notices of its own when null).
  EngineChannel(EngineProfile profile, std::optional<std::filesystem::path> transcript_path,
                std::shared_ptr<EngineWaitSet> waits,
                std::shared_ptr<EngineNotices> notices = nullptr);

  const EngineProfile& profile() const { return profile_; }
  // The Engine error of this engine with `detail`.
  CoreError error(std::string_view detail) const;

  // A new process of the profile's command, not held yet: the adapter holds it once its
  // handshake has passed, and a process dropped before that is killed. After launch() it is the
  // launched process, or the error of starting it.
  Result<EngineProcess> spawn();
  // Starts the process ahead of the handshake, so that engines started together load side by
  // side; the next spawn() hands it over. A launched process never handed over is killed with
  // the channel.
  void launch();
  // Launches as above and writes the process its start lines (see send_start_lines) at once, so
  // that engines started together also answer side by side: a handshake that waits for one
  // engine's answer no longer keeps the next engine from reading its own first line.
  void launch(std::span<const std::string> init, std::initializer_list<std::string_view> lines);
  // Writes `process`, the one spawn() handed over, its start lines; when launch() wrote them
  // already, what that write came to.
  Result<void> send_start(EngineProcess& process, std::span<const std::string> init,
                          std::initializer_list<std::string_view> lines,
                          Clock::time_point deadline);
  void hold(EngineProcess process) {
    owed_session_nice_ = {};
    process_.emplace(std::move(process));
    quit_sent_ = false;
  }
  // The held process; null before hold() and after quit() or drop().
  EngineProcess* process() { return process_ ? &*process_ : nullptr; }

  // Writes one line to the held process; the instant of sending.
  Result<Clock::time_point> send(std::string_view line,
                                 std::optional<Clock::time_point> deadline = std::nullopt);

  // The configured options against `declared`; each warning is said once (say_once), as a
  // restart after a crash, or another process of the same engine, says nothing new.
  Result<void> check_options(const std::vector<UciOption>& declared);
  // Writes `text`, whole lines, to standard error unless this engine's notices said it already.
  void say_once(std::string_view text) { notices_->say_once(text); }
  // The profile's process priority, applied to the held process; a session nice value the system
  // did not take then is asked for in the background while the process is held (placement.hpp).
  Result<void> apply_priority();
  Result<void> set_affinity(std::span<const std::uint32_t> cpus);

  // The next line of a search before `deadline`, nothing when the deadline passed first. The end
  // of the output is a Crash ("{name}: {ended}" and how the engine exited), a flood a Protocol
  // failure. The line's text stays valid until the next read on the engine's wait set.
  std::expected<std::optional<EngineLineView>, SearchFailure> search_line(
      Clock::time_point deadline, std::string_view ended);

  // Whether the engine's wait set was interrupted; its waits go on as before from now on.
  bool take_interrupt();

  // Begins measuring the CPU the held process uses, as a search is about to set it thinking.
  void start_search_cpu() {
    if (process_) process_->start_cpu_measurement();
  }
  // The CPU time, in microseconds, the engine used since start_search_cpu.
  std::optional<std::uint64_t> search_cpu_us() {
    return process_ ? process_->measured_cpu_us() : std::nullopt;
  }
  // Gives a search's reply the CPU time the engine used since start_search_cpu, and its
  // evaluation as well. A search that reported no evaluation is given none there: what reads a
  // move's evaluation takes its presence as the engine's word that it searched.
  void add_search_cpu(SearchReply& reply);

  // Sends "quit" (unless send_quit did), waits up to 2 s for the exit and kills the process tree
  // when it did not come; the process is no longer held.
  void quit();
  // Sends "quit" and returns at once: the quit() that follows waits for the exit.
  void send_quit();
  // Kills the held process tree at once; the process is no longer held.
  void drop() {
    owed_session_nice_ = {};
    process_.reset();
  }
  // Hands the held process over, still running, to another owner; it is no longer held.
  std::optional<EngineProcess> release();
  bool is_alive() { return process_ && process_->is_running(); }

 private:
  EngineProfile profile_;
  std::optional<std::filesystem::path> transcript_path_;
  std::shared_ptr<EngineWaitSet> waits_;
  std::optional<EngineProcess> process_;
  bool quit_sent_ = false;  // to the held process
  // What the held process's sessions are still owed of their nice value (apply_process_priority).
  OwedSessionNice owed_session_nice_;
  std::optional<Result<EngineProcess>> launched_;
  // What writing the start lines at launch came to, until send_start takes it.
  std::optional<Result<void>> launch_lines_sent_;
  std::shared_ptr<EngineNotices> notices_;
};

// Writes lines of a start: `init` (the profile's), then `lines` ("uci", or "xboard" and
// "protover 2"). A write that finds the engine exited is no failure of its own: the answer read
// next reports the exit, with its status and what the engine wrote, whether the engine ended
// before or after the write.
Result<void> send_start_lines(EngineProcess& process, std::span<const std::string> init,
                              std::initializer_list<std::string_view> lines,
                              EngineChannel::Clock::time_point deadline);

// `error`, the failure of a start of `process` (held or not yet), with what the engine wrote on its
// standard error (error_tail.hpp) when it is an error of the engine's own.
CoreError start_failure(CoreError error, EngineProcess& process);

// The next line of `process` (held or not yet) before `deadline`, or nothing when the deadline
// passed first. An engine that flooded its output fails with the flood's error, one whose output
// ended with `ended` ("engine exited during handshake"), how it exited (its signal or exit status)
// and, when `chatter` is given, what it wrote that was no answer.
Result<std::optional<EngineLine>> read_answer(const EngineChannel& channel, EngineProcess& process,
                                              EngineChannel::Clock::time_point deadline,
                                              std::string_view ended,
                                              const StartChatter* chatter = nullptr);

}  // namespace vantorelle
