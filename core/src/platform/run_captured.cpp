#include "platform/run_captured.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <span>

namespace vantorelle::platform {
namespace {

using Clock = ChildProcess::Clock;

// While both streams are quiet the child is looked at this often: a child that exited may have
// left a descendant holding its pipes, which its reaping kills.
constexpr std::chrono::milliseconds kExitCheck{50};

struct Stream {
  UniqueFd fd;
  std::string* text;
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
  stream.text->append(buffer.data(), static_cast<size_t>(n));
  return {};
}

// Reads both streams to their ends; false when the deadline came first.
IoResult<bool> collect(ChildProcess& child, std::array<Stream, 2>& streams,
                       Clock::time_point deadline) {
  bool reaped = false;
  for (;;) {
    std::array<pollfd, 2> fds{};
    nfds_t count = 0;
    for (const Stream& s : streams) {
      if (s.fd.valid()) fds[count++] = pollfd{s.fd.get(), POLLIN, 0};
    }
    if (count == 0) return true;
    auto now = Clock::now();
    if (now >= deadline) return false;
    auto wait = std::min(std::chrono::ceil<std::chrono::milliseconds>(deadline - now), kExitCheck);
    int ready = ::poll(fds.data(), count, static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR) return std::unexpected(IoError::last_os_error());
    if (ready == 0 && !reaped) {
      auto status = child.try_wait();
      if (!status) return std::unexpected(status.error());
      reaped = status->has_value();
    }
    std::span<const pollfd> polled(fds.data(), count);
    for (Stream& s : streams) {
      auto match = std::ranges::find(polled, s.fd.get(), &pollfd::fd);
      if (!s.fd.valid() || match == polled.end() || match->revents == 0) continue;
      if (auto read = drain(s); !read) return std::unexpected(read.error());
    }
  }
}

}  // namespace

IoResult<CapturedRun> run_captured(const SpawnOptions& options, Clock::time_point deadline) {
  SpawnOptions piped = options;
  piped.stdin_mode = Stdio::Null;
  piped.stdout_mode = Stdio::Pipe;
  piped.stderr_mode = Stdio::Pipe;
  auto child = ChildProcess::spawn(piped);
  if (!child) return std::unexpected(child.error());
  CapturedRun run;
  std::array<Stream, 2> streams{Stream{child->take_stdout(), &run.out},
                                Stream{child->take_stderr(), &run.err}};
  auto complete = collect(*child, streams, deadline);
  if (!complete) return std::unexpected(complete.error());
  if (*complete) {
    auto status = child->wait_until(deadline);
    if (!status) return std::unexpected(status.error());
    run.status = *status;
  }
  if (!run.status) {
    if (auto killed = child->kill_tree(); !killed) return std::unexpected(killed.error());
  }
  return run;
}

}  // namespace vantorelle::platform
