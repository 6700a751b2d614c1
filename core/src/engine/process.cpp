#include "engine/process.hpp"

#include <fmt/format.h>

#include <array>
#include <system_error>

#include "platform/thread_name.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

using Clock = std::chrono::steady_clock;

// After the kill, how much output still waiting in a pipe is read for the transcript. Bounded
// because a descendant that escaped the kill could write forever.
constexpr std::size_t kDrainAfterCancel = 64 * 1024;

// Turns the byte stream of one output pipe into lines and hands each one on.
class LineSplitter {
 public:
  LineSplitter(std::optional<Sender<EngineLine>> sender, std::shared_ptr<Transcript> transcript,
               TranscriptDirection direction)
      : sender_(std::move(sender)), transcript_(std::move(transcript)), direction_(direction) {}

  // False once nobody receives the lines any more.
  bool feed(std::string_view chunk, Clock::time_point arrived) {
    for (auto newline = chunk.find('\n'); newline != std::string_view::npos;
         newline = chunk.find('\n')) {
      bool ok = true;
      if (pending_.empty()) {
        ok = deliver(chunk.substr(0, newline), arrived);
      } else {
        pending_.append(chunk.substr(0, newline));
        ok = deliver(pending_, arrived);
        pending_.clear();
      }
      if (!ok) return false;
      chunk.remove_prefix(newline + 1);
    }
    pending_.append(chunk);
    return true;
  }

  // The last line of the stream counts even without its "\n".
  void finish(Clock::time_point arrived) {
    if (!pending_.empty()) deliver(pending_, arrived);
  }

 private:
  bool deliver(std::string_view raw, Clock::time_point arrived) {
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    if (!transcript_ && !sender_) return true;
    auto text = utf8_lossy(raw);
    if (transcript_) transcript_->write_line(direction_, text);
    return !sender_ || sender_->send(EngineLine{std::move(text), arrived});
  }

  std::optional<Sender<EngineLine>> sender_;
  std::shared_ptr<Transcript> transcript_;
  TranscriptDirection direction_;
  std::string pending_;
};

void read_engine_output(platform::UniqueFd pipe, int cancel_fd, LineSplitter splitter) {
  std::array<char, 8192> buffer;
  std::size_t drain_left = kDrainAfterCancel;
  for (;;) {
    auto read = platform::read_some(pipe.get(), buffer, cancel_fd);
    // Stamped first: this instant is what the engine's clock is charged by.
    auto arrived = Clock::now();
    if (!read || read->bytes == 0) {
      splitter.finish(arrived);
      return;
    }
    if (!splitter.feed(std::string_view(buffer.data(), read->bytes), arrived)) return;
    if (read->cancelled) {
      if (read->bytes >= drain_left) return;
      drain_left -= read->bytes;
    }
  }
}

std::jthread start_reader(std::string thread_name, platform::UniqueFd pipe, int cancel_fd,
                          LineSplitter splitter) {
  return std::jthread([thread_name = std::move(thread_name), pipe = std::move(pipe), cancel_fd,
                       splitter = std::move(splitter)]() mutable {
    platform::set_current_thread_name(thread_name);
    read_engine_output(std::move(pipe), cancel_fd, std::move(splitter));
  });
}

}  // namespace

Result<EngineProcess> spawn_engine_process(
    const EngineCommand& command, const std::optional<std::filesystem::path>& transcript_path) {
  std::shared_ptr<Transcript> transcript;
  if (transcript_path) {
    auto opened = Transcript::open(*transcript_path);
    if (!opened) {
      return std::unexpected(std::move(opened.error())
                                 .with_context(fmt::format("opening transcript {}",
                                                           utf8_lossy(transcript_path->native()))));
    }
    transcript = std::move(*opened);
  }
  auto cancel = platform::CancelEvent::create();
  if (!cancel) return std::unexpected(cancel.error());

  platform::SpawnOptions options;
  options.program = command.cmd;
  options.args = command.args;
  options.env = command.env;
  options.dir = command.dir;
  auto child = platform::ChildProcess::spawn(options);
  if (!child) {
    return std::unexpected(new_engine_error(
        command.name, fmt::format("spawn '{}': {}", command.cmd, child.error().display())));
  }
  if (transcript) transcript->write_header(command.cmd);

  auto stdout_pipe = child->take_stdout();
  auto stderr_pipe = child->take_stderr();
  auto [sender, receiver] = make_unbounded_channel<EngineLine>();
  EngineProcess process(command.name, std::move(*child), std::move(receiver), transcript,
                        std::move(*cancel));
  int cancel_fd = process.cancel_.fd();
  try {
    process.stdout_reader_ =
        start_reader("stdout:" + command.name, std::move(stdout_pipe), cancel_fd,
                     LineSplitter(std::move(sender), transcript, TranscriptDirection::Stdout));
    process.stderr_reader_ =
        start_reader("stderr:" + command.name, std::move(stderr_pipe), cancel_fd,
                     LineSplitter(std::nullopt, transcript, TranscriptDirection::Stderr));
  } catch (const std::system_error& e) {
    // The process is destroyed on the way out, which kills the engine.
    return std::unexpected(
        new_engine_error(command.name, fmt::format("spawn reader thread: {}", e.what())));
  }
  return process;
}

EngineProcess::~EngineProcess() {
  if (child_.pid() > 0) (void)child_.kill_tree();
  stdin_.reset();
  if (cancel_.fd() >= 0) cancel_.signal();
  if (stdout_reader_.joinable()) stdout_reader_.join();
  if (stderr_reader_.joinable()) stderr_reader_.join();
}

Result<EngineProcess::Clock::time_point> EngineProcess::send_line(std::string_view text) {
  return send_lines(std::span(&text, 1));
}

Result<EngineProcess::Clock::time_point> EngineProcess::send_lines(
    std::span<const std::string_view> lines) {
  send_buffer_.clear();
  for (std::string_view text : lines) {
    if (transcript_) transcript_->write_line(TranscriptDirection::Sent, text);
    send_buffer_.append(text);
    send_buffer_.push_back('\n');
  }
  auto written = platform::write_all(stdin_.get(), send_buffer_);
  auto sent = Clock::now();
  if (!written) {
    std::string_view last = lines.empty() ? std::string_view() : lines.back();
    return std::unexpected(
        new_engine_error(name_, fmt::format("write '{}': {}", last, written.error().display())));
  }
  return sent;
}

bool EngineProcess::wait_for_exit(Clock::duration timeout) {
  auto exited = child_.wait_for(timeout);
  return !exited || exited->has_value();
}

bool EngineProcess::is_running() {
  auto exited = child_.try_wait();
  return exited && !exited->has_value();
}

}  // namespace vantorelle
