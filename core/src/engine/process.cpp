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

// What a line holds of the unread budget: its text and a fixed charge for its bookkeeping, so
// that a flood of empty lines is bounded too.
std::size_t line_cost(std::size_t text_bytes) {
  return text_bytes + 64;
}

// Turns the byte stream of one output pipe into lines and hands each one on.
class LineSplitter {
 public:
  LineSplitter(std::optional<Sender<EngineLine>> sender, EngineOutputMeter* meter,
               std::shared_ptr<Transcript> transcript, TranscriptDirection direction)
      : sender_(std::move(sender)),
        meter_(meter),
        transcript_(std::move(transcript)),
        direction_(direction) {}

  // False once nobody receives the lines any more.
  bool feed(std::string_view chunk, Clock::time_point arrived) {
    for (auto newline = chunk.find('\n'); newline != std::string_view::npos;
         newline = chunk.find('\n')) {
      if (cutting_) {
        cutting_ = false;
      } else if (pending_.empty() && newline <= kMaxEngineLineBytes) {
        if (!deliver(chunk.substr(0, newline), arrived)) return false;
      } else {
        if (append(chunk.substr(0, newline), arrived) && !deliver(pending_, arrived)) {
          return false;
        }
        pending_.clear();
        cutting_ = false;
      }
      if (receiver_gone_) return false;
      chunk.remove_prefix(newline + 1);
    }
    if (!cutting_) append(chunk, arrived);
    return !receiver_gone_;
  }

  // The last line of the stream counts even without its "\n".
  void finish(Clock::time_point arrived) {
    if (!pending_.empty() && !cutting_) deliver(pending_, arrived);
  }

 private:
  // Adds a piece of the current line. False when the line has reached its longest: it is then
  // handed on cut, and the rest of it up to its "\n" is dropped.
  bool append(std::string_view piece, Clock::time_point arrived) {
    if (pending_.size() + piece.size() <= kMaxEngineLineBytes) {
      pending_.append(piece);
      return true;
    }
    pending_.append(piece.substr(0, kMaxEngineLineBytes - pending_.size()));
    if (!deliver(pending_, arrived)) receiver_gone_ = true;
    if (transcript_) {
      transcript_->write_note(
          fmt::format("a line longer than {} bytes was cut there", kMaxEngineLineBytes));
    }
    pending_.clear();
    cutting_ = true;
    return false;
  }

  bool deliver(std::string_view raw, Clock::time_point arrived) {
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    if (!transcript_ && !sender_) return true;
    if (meter_ && meter_->flooded.load(std::memory_order_relaxed)) return true;
    auto text = utf8_lossy(raw);
    if (meter_ && !admit(text.size())) return true;
    if (transcript_) transcript_->write_line(direction_, text);
    return !sender_ || sender_->send(EngineLine{std::move(text), arrived});
  }

  // Whether a line of `bytes` fits the unread budget. Once one does not, the engine has flooded:
  // nothing more is handed on or written to the transcript, but its output is still read so
  // that it never blocks writing.
  bool admit(std::size_t bytes) {
    auto cost = line_cost(bytes);
    if (meter_->unread.fetch_add(cost, std::memory_order_relaxed) + cost <= kMaxQueuedEngineBytes) {
      return true;
    }
    meter_->unread.fetch_sub(cost, std::memory_order_relaxed);
    meter_->flooded.store(true, std::memory_order_release);
    if (transcript_) {
      transcript_->write_note(fmt::format(
          "more than {} bytes of output unread: the rest is dropped", kMaxQueuedEngineBytes));
    }
    return false;
  }

  std::optional<Sender<EngineLine>> sender_;
  EngineOutputMeter* meter_;
  std::shared_ptr<Transcript> transcript_;
  TranscriptDirection direction_;
  std::string pending_;
  // Inside the dropped rest of a cut line.
  bool cutting_ = false;
  bool receiver_gone_ = false;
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
                     LineSplitter(std::move(sender), process.meter_.get(), transcript,
                                  TranscriptDirection::Stdout));
    process.stderr_reader_ =
        start_reader("stderr:" + command.name, std::move(stderr_pipe), cancel_fd,
                     LineSplitter(std::nullopt, nullptr, transcript, TranscriptDirection::Stderr));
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

std::expected<EngineLine, NoLine> EngineProcess::read_line(Clock::time_point deadline) {
  if (meter_->flooded.load(std::memory_order_acquire)) return std::unexpected(NoLine::Flooded);
  std::optional<EngineLine> line = std::move(held_);
  held_.reset();
  if (!line) {
    auto received = lines_.recv_until(deadline);
    if (!received) {
      return std::unexpected(received.error() == RecvError::Timeout ? NoLine::Timeout
                                                                    : NoLine::Ended);
    }
    meter_->unread.fetch_sub(line_cost(received->text.size()), std::memory_order_relaxed);
    line.emplace(std::move(*received));
  }
  if (line->arrived > deadline) {
    held_ = std::move(line);
    return std::unexpected(NoLine::Timeout);
  }
  return std::move(*line);
}

void EngineProcess::discard_unread_lines() {
  held_.reset();
  while (auto line = lines_.try_recv()) {
    meter_->unread.fetch_sub(line_cost(line->text.size()), std::memory_order_relaxed);
  }
}

std::string engine_flood_detail() {
  return fmt::format("flooded its output: more than {} bytes unread", kMaxQueuedEngineBytes);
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
