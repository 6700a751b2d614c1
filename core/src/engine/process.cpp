#include "engine/process.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "engine/engine_command.hpp"
#include "engine/search.hpp"
#include "platform/path_text.hpp"
#include "platform/process_image.hpp"

namespace vantorelle {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// After the kill, how much output still waiting in a pipe is read for the transcript, and at a
// failed start how much of standard error for its last lines. Bounded because a descendant that
// escaped the kill could write forever.
constexpr std::size_t kDrainAfterKill = 64 * 1024;

constexpr std::string_view kSpawnFailurePrefix = "spawn '";

// While an engine winds down with its pipe still open, how often its exit is looked at between
// reads of its output.
constexpr auto kExitLookInterval = 10ms;

// How long an engine whose output has ended is given to finish its exit.
constexpr std::uint64_t kExitAfterOutputMs = 1000;

}  // namespace

bool is_spawn_failure(const CoreError& error) {
  return error.kind() == CoreError::Kind::Engine && error.text().starts_with(kSpawnFailurePrefix);
}

Result<EngineProcess> spawn_engine_process(
    const EngineCommand& command, const std::optional<std::filesystem::path>& transcript_path,
    std::shared_ptr<EngineWaitSet> waits) {
  std::shared_ptr<Transcript> transcript;
  if (transcript_path) {
    auto opened = Transcript::open(*transcript_path);
    if (!opened) {
      return std::unexpected(
          std::move(opened.error())
              .with_context(fmt::format("opening transcript {}", path_display(*transcript_path))));
    }
    transcript = std::move(*opened);
  }
  if (!waits) waits = EngineWaitSet::create();

  platform::SpawnOptions options;
  options.program = engine_program(command.cmd, command.dir);
  options.args = command.args;
  options.env = command.env;
  options.dir = command.dir;
  options.own_session = command.own_session;
  auto child = platform::ChildProcess::spawn(options);
  if (!child) {
    // "Permission denied" says nothing of a directory or a missing execute permission.
    auto problem = diagnose_engine_command(command.cmd, command.dir);
    auto detail =
        problem ? fmt::format("{}; {}", problem->what, problem->fix) : child.error().display();
    return std::unexpected(new_engine_error(
        command.name, fmt::format("{}{}': {}", kSpawnFailurePrefix, command.cmd, detail)));
  }
  if (transcript) transcript->write_header(command.cmd);
  // From here on the process object owns the child: dropping it on a failure kills the engine.
  EngineProcess process(command.name, std::move(*child), transcript, std::move(waits));
  process.write_timeout_ms_ = command.write_timeout_ms;
  process.leads_session_ = command.own_session;
  return process;
}

EngineProcess::EngineProcess(std::string name, platform::ChildProcess child,
                             std::shared_ptr<Transcript> transcript,
                             std::shared_ptr<EngineWaitSet> waits)
    : name_(std::move(name)),
      child_(std::move(child)),
      stdin_(child_.take_stdin()),
      cpu_(child_.pid()),
      transcript_(std::move(transcript)),
      waits_(std::move(waits)) {
  auto out = child_.take_stdout();
  auto err = child_.take_stderr();
  // Writes wait for room in the pipe in the wait set, reading meanwhile (see send_line). Left
  // blocking, a write to an engine that is itself blocked writing to us would wait for ever.
  (void)platform::set_nonblocking(stdin_.get());
  // A pipe left blocking would only make a read wait for more than the wait set saw; the read
  // still ends at the engine's next write, so a failure here is not worth failing the start.
  (void)platform::set_nonblocking(out.get());
  out_ = std::make_unique<OutputLines>(std::move(out), transcript_, TranscriptDirection::Stdout);
  waits_->add(*out_);
  if (err.valid()) {
    (void)platform::set_nonblocking(err.get());
    err_ = std::make_unique<OutputLines>(std::move(err), transcript_, TranscriptDirection::Stderr);
    waits_->add(*err_);
  }
}

std::optional<std::uint64_t> EngineProcess::input_pipe() const {
  if (!stdin_.valid()) return std::nullopt;
  return platform::pipe_id(stdin_.get());
}

EngineProcess::~EngineProcess() {
  if (!out_) return;
  if (child_.pid() > 0) (void)child_.kill_tree();
  stdin_.reset();
  for (OutputLines* lines : {out_.get(), err_.get()}) {
    if (!lines) continue;
    waits_->remove(*lines);
    if (transcript_) lines->drain(waits_->buffer(), kDrainAfterKill);
  }
}

Result<EngineProcess::Clock::time_point> EngineProcess::send_line(
    std::string_view text, std::optional<Clock::time_point> deadline) {
  return send_lines(std::span(&text, 1), deadline);
}

Result<EngineProcess::Clock::time_point> EngineProcess::send_lines(
    std::span<const std::string_view> lines, std::optional<Clock::time_point> deadline) {
  sent_since_cpu_read_ = true;
  send_buffer_.clear();
  for (std::string_view text : lines) {
    if (transcript_) transcript_->write_line(TranscriptDirection::Sent, text);
    send_buffer_.append(text);
    send_buffer_.push_back('\n');
  }
  std::string_view last = lines.empty() ? std::string_view() : lines.back();
  auto written = platform::write_available(stdin_.get(), send_buffer_);
  if (!written) {
    return std::unexpected(
        new_engine_error(name_, fmt::format("write '{}': {}", last, written.error().display())));
  }
  if (*written < send_buffer_.size()) {
    auto rest = std::string_view(send_buffer_).substr(*written);
    auto until = deadline ? *deadline : deadline_after(Clock::now(), write_timeout_ms_);
    if (auto finished = write_rest(rest, until, last); !finished) {
      return std::unexpected(std::move(finished.error()));
    }
  }
  return Clock::now();
}

Result<void> EngineProcess::write_rest(std::string_view rest, Clock::time_point deadline,
                                       std::string_view last_line) {
  while (!rest.empty()) {
    if (Clock::now() >= deadline || !waits_->read_ready(deadline, stdin_.get())) {
      return std::unexpected(new_engine_error(
          name_, fmt::format("write '{}': the engine stopped reading its input", last_line)));
    }
    auto written = platform::write_available(stdin_.get(), rest);
    if (!written) {
      return std::unexpected(new_engine_error(
          name_, fmt::format("write '{}': {}", last_line, written.error().display())));
    }
    rest.remove_prefix(*written);
  }
  return {};
}

std::expected<EngineLineView, NoLine> EngineProcess::next_line(Clock::time_point deadline) {
  // At least one look at the pipes before a read gives up, however early its deadline: the
  // engines must be read even by a caller that only ever looks.
  for (bool looked = false;; looked = true) {
    if (out_->flooded()) return std::unexpected(NoLine::Flooded);
    if (out_->has_line()) {
      // A line that arrived after the deadline is kept for the next read, so that a wait ends at
      // its deadline however fast the engine writes.
      if (out_->next_arrival() <= deadline) return out_->take();
      if (looked) return std::unexpected(NoLine::Timeout);
    } else {
      if (out_->ended()) return std::unexpected(NoLine::Ended);
      if (looked && Clock::now() >= deadline) return std::unexpected(NoLine::Timeout);
    }
    auto until = out_->has_line() ? Clock::time_point::min() : deadline;
    if (!waits_->read_ready(until)) return std::unexpected(NoLine::Ended);
  }
}

std::expected<EngineLine, NoLine> EngineProcess::read_line(Clock::time_point deadline) {
  auto line = next_line(deadline);
  if (!line) return std::unexpected(line.error());
  return EngineLine{std::string(line->text), line->arrived};
}

EngineProcess::Clock::time_point EngineProcess::read_written_output() {
  (void)waits_->read_ready(Clock::time_point::min());
  return Clock::now();
}

std::string engine_flood_detail() {
  return fmt::format("flooded its output: more than {} bytes unread", kMaxQueuedEngineBytes);
}

ErrorTail EngineProcess::error_tail() {
  if (!err_) return {};
  return err_->error_tail(waits_->buffer(), kDrainAfterKill);
}

bool EngineProcess::wait_for_exit(Clock::duration timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    auto exited = child_.try_wait();
    if (!exited || exited->has_value()) return true;
    auto now = Clock::now();
    if (now >= end) return false;
    if (out_->ended()) {
      exited = child_.wait_until(end);
      return !exited || exited->has_value();
    }
    // Its output is read meanwhile, so that it never blocks on a full pipe on its way out.
    if (!waits_->read_ready(std::min(end, now + kExitLookInterval))) {
      exited = child_.wait_until(end);
      return !exited || exited->has_value();
    }
  }
}

bool EngineProcess::is_running() {
  // The end of its output may be waiting unread, as when a write found the engine gone.
  (void)waits_->read_ready(Clock::time_point::min());
  auto exited = child_.wait_until(out_->ended() ? deadline_after(Clock::now(), kExitAfterOutputMs)
                                                : Clock::time_point::min());
  return exited && !exited->has_value();
}

std::string EngineProcess::exit_detail(std::string_view what, bool with_exit_code) {
  if (!out_->ended()) return std::string(what);
  auto exited = child_.wait_until(deadline_after(Clock::now(), kExitAfterOutputMs));
  if (!exited || !*exited) return std::string(what);
  const platform::ExitStatus& status = **exited;
  if (status.signal()) {
    return fmt::format("{} (killed by {})", what, platform::signal_name(*status.signal()));
  }
  if (with_exit_code && status.code())
    return fmt::format("{} (exit status {})", what, *status.code());
  return std::string(what);
}

}  // namespace vantorelle
