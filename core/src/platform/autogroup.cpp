#include "platform/autogroup.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/read_file.hpp"

namespace vantorelle::platform {

bool autogroup_scheduling() {
  auto flag = read_file("/proc/sys/kernel/sched_autogroup_enabled");
  return flag && flag->starts_with('1');
}

IoResult<SessionNiceChange> SessionNiceChange::open(pid_t leader, int nice) {
  if (!autogroup_scheduling()) return SessionNiceChange(UniqueFd(), nice);
  // Another process's group is its starter's session: changing it would rank whatever else runs
  // there, this program and its terminal among them.
  const pid_t session = ::getsid(leader);
  if (session < 0) return std::unexpected(IoError::last_os_error());
  if (session != leader) {
    return std::unexpected(
        IoError::custom(IoError::Kind::InvalidInput, "the process leads no session of its own"));
  }
  // The file stays bound to this process once open: a leader of a session stays one for life, and
  // the process id taken by another later does not lead this file there.
  UniqueFd fd(::open(fmt::format("/proc/{}/autogroup", leader).c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(IoError::last_os_error());
  return SessionNiceChange(std::move(fd), nice);
}

IoResult<void> SessionNiceChange::ask(std::chrono::steady_clock::time_point deadline) const {
  if (!fd_.valid()) return {};
  // The kernel takes the next change a tenth of a second after the last, from whoever asks first
  // then, so beside other sessions asking a change asked seldom never gets its turn. An ask costs
  // one write that fails at once.
  const std::string text = std::to_string(nice_);
  while (::write(fd_.get(), text.data(), text.size()) < 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN || std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(IoError::last_os_error());
    }
    std::this_thread::sleep_for(kSessionNiceRetry);
  }
  return {};
}

}  // namespace vantorelle::platform
