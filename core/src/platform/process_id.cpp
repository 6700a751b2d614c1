#include "platform/process_id.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

namespace vantorelle::platform {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

// The executable `link` names ("/proc/self/exe"), without the mark of a replaced file; nothing
// with errno set when the link cannot be read.
std::optional<std::string> executable_of(const std::string& link) {
  std::string target(4096, '\0');
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  if (length < 0) return std::nullopt;
  target.resize(static_cast<size_t>(length));
  if (target.ends_with(kDeletedSuffix)) target.resize(target.size() - kDeletedSuffix.size());
  return target;
}

}  // namespace

uint32_t current_process_id() {
  return static_cast<uint32_t>(::getpid());
}

bool may_be_running_this_program(uint32_t pid) {
  if (pid == 0 || pid > 0x7fffffffU || pid == current_process_id()) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  auto theirs = executable_of("/proc/" + std::to_string(pid) + "/exe");
  if (!theirs) return errno != ENOENT;
  auto ours = executable_of("/proc/self/exe");
  return !ours || *ours == *theirs;
}

}  // namespace vantorelle::platform
