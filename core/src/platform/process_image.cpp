#include "platform/process_image.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "platform/read_file.hpp"

namespace vantorelle::platform {
namespace {

std::filesystem::path proc_entry(pid_t pid, std::string_view name) {
  return std::filesystem::path("/proc") / std::to_string(pid) / name;
}

IoResult<UniqueFd> open_regular(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return std::unexpected(IoError::last_os_error());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(IoError::last_os_error());
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(IoError::custom(IoError::Kind::InvalidInput, "not a regular file"));
  }
  return fd;
}

IoResult<std::filesystem::path> read_link(const std::filesystem::path& link) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink(link, ec);
  if (ec) return std::unexpected(IoError::from_error_code(ec));
  return target;
}

std::vector<std::string> split_arguments(std::string_view listed) {
  std::vector<std::string> arguments;
  while (!listed.empty()) {
    const auto end = listed.find('\0');
    arguments.emplace_back(listed.substr(0, end));
    if (end == std::string_view::npos) break;
    listed.remove_prefix(end + 1);
  }
  return arguments;
}

}  // namespace

IoResult<ProcessImage> process_image(pid_t pid) {
  ProcessImage image;
  auto executable = open_regular(proc_entry(pid, "exe"));
  if (!executable) return std::unexpected(executable.error());
  image.executable = std::move(*executable);
  auto path = read_link(proc_entry(pid, "exe"));
  if (!path) return std::unexpected(path.error());
  image.executable_path = std::move(*path);
  auto directory = read_link(proc_entry(pid, "cwd"));
  if (!directory) return std::unexpected(directory.error());
  image.working_directory = std::move(*directory);
  auto listed = read_file(proc_entry(pid, "cmdline"));
  if (!listed) return std::unexpected(listed.error());
  image.arguments = split_arguments(*listed);
  return image;
}

IoResult<UniqueFd> open_process_file(pid_t pid, const std::filesystem::path& path) {
  return open_regular(path.is_absolute() ? path : proc_entry(pid, "cwd") / path);
}

}  // namespace vantorelle::platform
