/*
 * Carries out EngineChannel and the free helpers that a UCI or CECP handshake runs on a process
 * that may not be held yet. An early start goes through launch(), which keeps the spawn result in
 * launched_ and, when given lines, keeps the outcome of writing them in launch_lines_sent_.
 * spawn() and send_start() each hand their stored value over once, then fall back to starting or
 * writing afresh. Once hold() has taken a process, send, search_line, the placement calls and quit
 * all work on process_. send_start_lines, start_failure and read_answer take the process as a
 * parameter so a handshake can use them before holding it.
 */
#include "engine/engine_channel.hpp"

#include <fmt/format.h>

#include <utility>

#include "engine/engine.hpp"
#include "engine/engine_command.hpp"
#include "engine/error_tail.hpp"
#include "engine/option_check.hpp"
#include "engine/placement.hpp"

namespace vantorelle {

using namespace std::chrono_literals;

// A null `notices` gets notices of its own, so say_once can always dereference notices_.
EngineChannel::EngineChannel(EngineProfile profile,
                             std::optional<std::filesystem::path> transcript_path,
                             std::shared_ptr<EngineWaitSet> waits,
                             std::shared_ptr<EngineNotices> notices)
    : profile_(std::move(profile)),
      transcript_path_(std::move(transcript_path)),
      waits_(std::move(waits)),
      notices_(notices ? std::move(notices) : std::make_shared<EngineNotices>()) {}

CoreError EngineChannel::error(std::string_view detail) const {
  return new_engine_error(profile_.name, detail);
}

Result<EngineProcess> EngineChannel::spawn() {
  // With no launched process waiting, each call starts a new process of the profile's command.
  if (!launched_) return spawn_engine_process(engine_command(profile_), transcript_path_, waits_);
  Result<EngineProcess> launched = std::move(*launched_);
  // Clearing launched_ makes the handover happen once; the next spawn() starts a new process
  // instead of moving from an emptied result.
  launched_.reset();
  return launched;
}

void EngineChannel::launch() {
  // A second launch before spawn() keeps the first process rather than starting another.
  if (!launched_) launched_.emplace(spawn());
}

void EngineChannel::launch(std::span<const std::string> init,
                           std::initializer_list<std::string_view> lines) {
  // Returning when a launch is already pending keeps the start lines from being written twice to
  // the same process.
  if (launched_) return;
  launch();
  // A failed spawn writes nothing; its error waits in launched_ for spawn() to hand over.
  if (!*launched_) return;
  launch_lines_sent_ = send_start_lines(**launched_, init, lines,
                                        deadline_after(Clock::now(), profile_.start_timeout_ms));
}

Result<void> EngineChannel::send_start(EngineProcess& process, std::span<const std::string> init,
                                       std::initializer_list<std::string_view> lines,
                                       Clock::time_point deadline) {
  // std::exchange empties the stored outcome, so only the first send_start after a launch reuses
  // it; any later call writes the lines itself.
  if (launch_lines_sent_) return *std::exchange(launch_lines_sent_, std::nullopt);
  return send_start_lines(process, init, lines, deadline);
}

std::optional<EngineProcess> EngineChannel::release() {
  std::optional<EngineProcess> released;
  // The owed nice value belongs to the held process, so it is cleared along with it.
  owed_session_nice_ = {};
  if (process_) released.emplace(std::move(*process_));
  process_.reset();
  return released;
}

Result<EngineChannel::Clock::time_point> EngineChannel::send(
    std::string_view line, std::optional<Clock::time_point> deadline) {
  if (!process_) return std::unexpected(error(kProcessNotStarted));
  return process_->send_line(line, deadline);
}

Result<void> EngineChannel::check_options(const std::vector<UciOption>& declared) {
  auto checked = check_configured_options(profile_.name, declared, profile_.options);
  if (!checked) return std::unexpected(std::move(checked.error()));
  for (const std::string& warning : *checked) say_once(warning);
  return {};
}

Result<void> EngineChannel::apply_priority() {
  if (!process_) return std::unexpected(error(kProcessNotStarted));
  auto owed = apply_process_priority(*process_, profile_.priority);
  if (!owed) return std::unexpected(std::move(owed.error()));
  owed_session_nice_ = std::move(*owed);
  return {};
}

Result<void> EngineChannel::set_affinity(std::span<const std::uint32_t> cpus) {
  if (!process_) return std::unexpected(error(kProcessNotStarted));
  return apply_cpu_affinity(*process_, cpus);
}

std::expected<std::optional<EngineLineView>, SearchFailure> EngineChannel::search_line(
    Clock::time_point deadline, std::string_view ended) {
  // Expects a held process: process_ is dereferenced without a check.
  auto line = process_->next_line(deadline);
  if (line) return *line;
  switch (line.error()) {
    case NoLine::Timeout:
      return std::nullopt;
    case NoLine::Flooded:
      return std::unexpected(flooded_search_failure(profile_.name));
    // Ended breaks out of the switch into the Crash failure below, which carries how the process
    // exited.
    case NoLine::Ended:
      break;
  }
  return std::unexpected(
      SearchFailure{EngineFailureKind::Crash,
                    fmt::format("{}: {}", profile_.name, process_->exit_detail(ended))});
}

bool EngineChannel::take_interrupt() {
  return waits_ && waits_->take_interrupt();
}

void EngineChannel::add_search_cpu(SearchReply& reply) {
  reply.cpu_us = search_cpu_us();
  if (reply.eval) reply.eval->cpu_us = reply.cpu_us;
}

void EngineChannel::send_quit() {
  // quit_sent_ makes quit() after send_quit() write "quit" only once; a failed write is ignored
  // because quit() still waits and kills.
  if (!process_ || quit_sent_) return;
  (void)process_->send_line("quit");
  quit_sent_ = true;
}

void EngineChannel::quit() {
  if (!process_) return;
  send_quit();
  // After 2 s with no exit the whole process tree is killed, and the result of the kill is not
  // checked.
  if (!process_->wait_for_exit(2s)) (void)process_->kill_process_tree();
  owed_session_nice_ = {};
  process_.reset();
}

Result<void> send_start_lines(EngineProcess& process, std::span<const std::string> init,
                              std::initializer_list<std::string_view> lines,
                              EngineChannel::Clock::time_point deadline) {
  // An empty optional means go on writing; a filled one ends the loop, holding success when the
  // engine has exited (the next read reports that) or the write error otherwise.
  auto send = [&](std::string_view line) -> std::optional<Result<void>> {
    auto sent = process.send_line(line, deadline);
    if (sent) return std::nullopt;
    if (!process.is_running()) return Result<void>{};
    return Result<void>(std::unexpected(sent.error()));
  };
  for (const std::string& line : init) {
    if (auto ended = send(line)) return *ended;
  }
  for (std::string_view line : lines) {
    if (auto ended = send(line)) return *ended;
  }
  return {};
}

CoreError start_failure(CoreError error, EngineProcess& process) {
  // Only a bare Engine error, one with no contexts added, gets the engine's standard-error tail;
  // any other error comes back unchanged.
  if (error.kind() != CoreError::Kind::Engine || !error.contexts().empty()) return error;
  return new_engine_error(error.engine_name(),
                          with_error_output(error.text(), process.error_tail()));
}

Result<std::optional<EngineLine>> read_answer(const EngineChannel& channel, EngineProcess& process,
                                              EngineChannel::Clock::time_point deadline,
                                              std::string_view ended, const StartChatter* chatter) {
  auto line = process.read_line(deadline);
  if (line) return std::optional(std::move(*line));
  switch (line.error()) {
    case NoLine::Timeout:
      return std::nullopt;
    case NoLine::Flooded:
      return std::unexpected(channel.error(engine_flood_detail()));
    case NoLine::Ended:
      break;
  }
  auto detail = process.exit_detail(ended, true);
  // With chatter given, the engine's non-answer output is worked into the exit detail.
  if (chatter) detail = chatter->exit_text(detail);
  return std::unexpected(channel.error(detail));
}

}  // namespace vantorelle
