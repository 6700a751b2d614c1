#include "platform/run_captured.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <limits>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>

namespace vantorelle::platform {
namespace {

using Clock = ChildProcess::Clock;

// Without a descriptor that tells the child's exit, the child is looked at this often: one that
// exited may have left a descendant holding its pipes, which its reaping kills.
constexpr std::chrono::milliseconds kExitCheck{50};
// Once the child has exited and been reaped, its outputs are read this much longer. What it wrote
// before its exit is already in the pipes; a descendant that escaped its process group and still
// holds them is no reason to wait for it.
constexpr std::chrono::seconds kDrainAfterExit{2};
// A child that stopped reading its input has usually failed and is about to say why in its exit
// and on its outputs; it gets this long to do so before it is killed.
constexpr std::chrono::seconds kAfterInputError{2};

struct Stream {
  UniqueFd fd;
  std::string* text;
  size_t keep;  // only the last this many bytes are kept
  bool cut = false;
};

// Drops what lies before the last `stream.keep` bytes.
void keep_tail(Stream& stream) {
  std::string& text = *stream.text;
  if (text.size() <= stream.keep) return;
  text.erase(0, text.size() - stream.keep);
  stream.cut = true;
}

// What is left to write to the child's standard input.
struct Input {
  UniqueFd fd;
  std::string_view rest;
  std::optional<IoError> error;
};

// Appends what `stream` has ready; closes it at its end.
IoResult<void> drain(Stream& stream) {
  std::array<char, 4096> buffer;
  ssize_t n;
  do {
    n = ::read(stream.fd.get(), buffer.data(), buffer.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return std::unexpected(IoError::last_os_error());
  if (n == 0) stream.fd.reset();
  std::string& text = *stream.text;
  text.append(buffer.data(), static_cast<size_t>(n));
  // Cut once twice the tail has piled up, so that a flood costs a copy per tail's worth read.
  if (text.size() > stream.keep && text.size() - stream.keep >= stream.keep) keep_tail(stream);
  return {};
}

// Writes what the pipe takes without blocking; closes it when all is written or writing fails.
void feed(Input& input) {
  while (!input.rest.empty()) {
    ssize_t n = ::write(input.fd.get(), input.rest.data(), input.rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      input.error = n < 0
                        ? IoError::last_os_error()
                        : IoError::custom(IoError::Kind::WriteZero, "failed to write whole buffer");
      break;
    }
    input.rest.remove_prefix(static_cast<size_t>(n));
  }
  input.fd.reset();
}

// Signals the child as soon as its stop is requested, on the requesting thread, only while the
// child cannot be reaped meanwhile: the capture disarms it around every step that may reap it.
class StopSignal {
 public:
  StopSignal(const ChildProcess& child, std::stop_token stop)
      : child_(child), stop_(std::move(stop)) {
    arm();
  }

  void arm() {
    if (stop_.stop_possible() && !callback_) callback_.emplace(stop_, Signal{this});
  }
  // Returns once a signal being sent on another thread has been sent.
  void disarm() { callback_.reset(); }

 private:
  struct Signal {
    StopSignal* owner;
    void operator()() const {
      if (!owner->signalled_.exchange(true)) owner->child_.signal_stop();
    }
  };

  const ChildProcess& child_;
  std::stop_token stop_;
  std::atomic<bool> signalled_ = false;
  std::optional<std::stop_callback<Signal>> callback_;
};

// Reads both streams to their ends, or until kDrainAfterExit after the child's exit, while
// feeding the input; false when the deadline came first. Once the input could not be written, the
// deadline is at most kAfterInputError away.
IoResult<bool> collect(ChildProcess& child, Input& input, std::array<Stream, 2>& streams,
                       Clock::time_point& deadline, StopSignal& stop_signal) {
  std::optional<Clock::time_point> drained;  // set once the child is reaped
  const bool exit_told = child.exit_fd() >= 0;
  auto next_exit_check = exit_told ? Clock::time_point::max() : Clock::now() + kExitCheck;
  bool shortened = false;
  for (;;) {
    if (input.error && !shortened) {
      shortened = true;
      const auto now = Clock::now();
      if (deadline - now > kAfterInputError) deadline = now + kAfterInputError;
    }
    std::array<pollfd, 4> fds{};
    nfds_t count = 0;
    for (const Stream& s : streams) {
      if (s.fd.valid()) fds[count++] = pollfd{s.fd.get(), POLLIN, 0};
    }
    const nfds_t streams_polled = count;
    if (streams_polled == 0 && !input.fd.valid()) return true;
    const nfds_t input_at = count;
    if (input.fd.valid()) fds[count++] = pollfd{input.fd.get(), POLLOUT, 0};
    const nfds_t exit_at = count;
    if (exit_told && !drained) fds[count++] = pollfd{child.exit_fd(), POLLIN, 0};
    auto now = Clock::now();
    if (now >= deadline) return false;
    if (!drained && now >= next_exit_check) {
      stop_signal.disarm();
      auto status = child.try_wait();
      if (!status) return std::unexpected(status.error());
      if (status->has_value()) {
        drained = now + kDrainAfterExit;
      } else {
        stop_signal.arm();
      }
      next_exit_check = exit_told ? Clock::time_point::max() : now + kExitCheck;
      continue;
    }
    if (drained && now >= *drained) return true;
    const auto until = std::min({deadline, drained.value_or(deadline), next_exit_check});
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    int ready = ::poll(fds.data(), count,
                       static_cast<int>(std::min<std::chrono::milliseconds::rep>(
                           wait.count(), std::numeric_limits<int>::max())));
    if (ready < 0 && errno != EINTR) return std::unexpected(IoError::last_os_error());
    if (ready <= 0) continue;
    if (exit_at < count && fds[exit_at].revents != 0) next_exit_check = now;
    if (input.fd.valid() && fds[input_at].revents != 0) feed(input);
    std::span<const pollfd> polled(fds.data(), streams_polled);
    for (Stream& s : streams) {
      auto match = std::ranges::find(polled, s.fd.get(), &pollfd::fd);
      if (!s.fd.valid() || match == polled.end() || match->revents == 0) continue;
      if (auto read = drain(s); !read) return std::unexpected(read.error());
    }
  }
}

}  // namespace

IoResult<CapturedRun> capture_child(ChildProcess& child, std::string_view input_text,
                                    Clock::time_point deadline, size_t keep_bytes,
                                    std::stop_token stop) {
  CapturedRun run;
  Input input{child.take_stdin(), input_text, std::nullopt};
  if (input.fd.valid()) {
    if (auto made = set_nonblocking(input.fd.get()); !made) return std::unexpected(made.error());
    if (input.rest.empty()) input.fd.reset();
  }
  std::array<Stream, 2> streams{Stream{child.take_stdout(), &run.out, keep_bytes},
                                Stream{child.take_stderr(), &run.err, keep_bytes}};
  StopSignal stop_signal(child, std::move(stop));
  auto complete = collect(child, input, streams, deadline, stop_signal);
  stop_signal.disarm();
  if (!complete) return std::unexpected(complete.error());
  run.input_error = std::move(input.error);
  for (Stream& stream : streams) keep_tail(stream);
  run.out_cut = streams[0].cut;
  if (*complete) {
    auto status = child.wait_until(deadline);
    if (!status) return std::unexpected(status.error());
    run.status = *status;
  }
  if (!run.status) {
    if (auto killed = child.kill_tree(); !killed) return std::unexpected(killed.error());
  }
  return run;
}

IoResult<CapturedRun> run_captured(const SpawnOptions& options, Clock::time_point deadline) {
  SpawnOptions piped = options;
  piped.stdin_mode = Stdio::Null;
  piped.stdout_mode = Stdio::Pipe;
  piped.stderr_mode = Stdio::Pipe;
  auto child = ChildProcess::spawn(piped);
  if (!child) return std::unexpected(child.error());
  return capture_child(*child, {}, deadline);
}

}  // namespace vantorelle::platform
