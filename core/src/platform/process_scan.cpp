#include "platform/process_scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>

#include "platform/fd.hpp"
#include "platform/proc_stat.hpp"

namespace vantorelle::platform {
namespace {

// The whole of a small /proc file, or nothing when it cannot be read.
std::string read_proc_file(const std::string& path) {
  std::string text;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return text;
    }
  }
}

pid_t read_pid(std::string_view& fields) {
  auto start = fields.find_first_not_of(' ');
  if (start == std::string_view::npos) return 0;
  fields.remove_prefix(start);
  pid_t value = 0;
  auto [end, ec] = std::from_chars(fields.data(), fields.data() + fields.size(), value);
  fields.remove_prefix(static_cast<std::size_t>(end - fields.data()));
  return ec == std::errc() ? value : 0;
}

// The number a directory entry of /proc is named by; 0 for any other name.
pid_t pid_named(std::string_view name) {
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (ec != std::errc() || end != name.data() + name.size() || pid <= 0) return 0;
  return pid;
}

// The process `pid` with its parent and group; nothing once it has ended.
std::optional<ProcessEntry> process_entry(pid_t pid) {
  const auto stat = read_proc_stat(open_proc_stat(pid).get());
  if (!stat) return std::nullopt;
  return ProcessEntry{pid, stat->parent, stat->group};
}

}  // namespace

std::vector<ProcessEntry> list_processes() {
  std::vector<ProcessEntry> processes;
  DIR* proc = ::opendir("/proc");
  if (!proc) return processes;
  while (dirent* entry = ::readdir(proc)) {
    const pid_t pid = pid_named(entry->d_name);
    if (pid == 0) continue;
    if (auto process = process_entry(pid)) processes.push_back(*process);
  }
  ::closedir(proc);
  return processes;
}

std::vector<pid_t> child_pids(pid_t pid) {
  std::vector<pid_t> children;
  const std::string tasks_path = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = ::opendir(tasks_path.c_str());
  if (!tasks) return children;
  while (dirent* entry = ::readdir(tasks)) {
    const pid_t task = pid_named(entry->d_name);
    if (task == 0) continue;
    // A thread that ended meanwhile has no list, and no children either: they went to another.
    const std::string listed =
        read_proc_file(tasks_path + "/" + std::to_string(task) + "/children");
    std::string_view rest = listed;
    while (const pid_t child = read_pid(rest)) children.push_back(child);
  }
  ::closedir(tasks);
  return children;
}

std::vector<ProcessEntry> list_own_children() {
  // A kernel built without the lists (CONFIG_PROC_CHILDREN) has none for the calling thread.
  if (::access("/proc/thread-self/children", R_OK) != 0) return list_processes();
  std::vector<ProcessEntry> children;
  for (const pid_t pid : child_pids(::getpid())) {
    if (auto process = process_entry(pid)) children.push_back(*process);
  }
  return children;
}

std::optional<std::string> environment_value(pid_t pid, std::string_view name) {
  std::string environ = read_proc_file("/proc/" + std::to_string(pid) + "/environ");
  for (std::string_view rest = environ; !rest.empty();) {
    auto end = rest.find('\0');
    std::string_view entry = rest.substr(0, end);
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return std::string(entry.substr(name.size() + 1));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace vantorelle::platform
