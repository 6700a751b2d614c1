#include "platform/autogroup.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/fd.hpp"
#include "platform/read_file.hpp"

namespace vantorelle::platform {
namespace {

// How long a change the kernel turned away for being too soon after another waits before it is
// tried again; the kernel takes the next one a tenth of a second after the last, from whoever asks
// first then, so beside other sessions asking a change tried seldom never gets its turn. A try
// costs one write that fails at once.
constexpr std::chrono::milliseconds kBusyRetry{2};

}  // namespace

bool autogroup_scheduling() {
  auto flag = read_file("/proc/sys/kernel/sched_autogroup_enabled");
  return flag && flag->starts_with('1');
}

IoResult<void> set_session_nice(pid_t leader, int nice,
                                std::chrono::steady_clock::time_point deadline) {
  if (!autogroup_scheduling()) return {};
  // Another process's group is its starter's session: changing it would rank whatever else runs
  // there, this program and its terminal among them.
  const pid_t session = ::getsid(leader);
  if (session < 0) return std::unexpected(IoError::last_os_error());
  if (session != leader) {
    return std::unexpected(
        IoError::custom(IoError::Kind::InvalidInput, "the process leads no session of its own"));
  }
  UniqueFd fd(::open(fmt::format("/proc/{}/autogroup", leader).c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(IoError::last_os_error());
  const std::string text = std::to_string(nice);
  while (::write(fd.get(), text.data(), text.size()) < 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN || std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(IoError::last_os_error());
    }
    std::this_thread::sleep_for(kBusyRetry);
  }
  return {};
}

}  // namespace vantorelle::platform
