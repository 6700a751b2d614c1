/*
 * Describes a running process from its /proc entries. `process_image` opens the executable through
 * the exe link after checking that it is a regular file, reads the exe and cwd links, splits
 * cmdline at its NUL bytes, and reads the pipe behind descriptor 0 from its "pipe:[N]" link. The
 * first step that fails returns its error. A missing input pipe is not an error. Pipe numbers from
 * fd links match `pipe_id`'s fstat inode, so the pipes of two processes can be compared.
 */
#include "platform/process_image.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string_view>
#include <system_error>

#include "platform/read_file.hpp"

namespace vantorelle::platform {
namespace {

std::filesystem::path proc_entry(pid_t pid, std::string_view name) {
  return std::filesystem::path("/proc") / std::to_string(pid) / name;
}

IoResult<UniqueFd> open_regular(const std::filesystem::path& path) {
  // O_NONBLOCK lets a FIFO open at once, without waiting for a writer, so the type check below can
  // refuse it.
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

// Each argument ends in a NUL, so "a\0b\0" gives "a" and "b": the trailing NUL empties the rest
// and adds no empty argument. A final argument without a NUL is kept through npos.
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

// The pipe a /proc/PID/fd link names ("pipe:[4026]"); nothing for any other file.
std::optional<std::uint64_t> linked_pipe(const std::filesystem::path& link) {
  constexpr std::string_view kPrefix = "pipe:[";
  std::error_code ec;
  const std::string target = std::filesystem::read_symlink(link, ec).string();
  if (ec || !target.starts_with(kPrefix) || !target.ends_with(']')) return std::nullopt;
  std::uint64_t inode = 0;
  // For "pipe:[4026]", first is the '4' and last is the ']'. The digits must reach exactly to ']',
  // so "pipe:[]" or "pipe:[4x]" give nothing.
  const char* first = target.data() + kPrefix.size();
  const char* last = target.data() + target.size() - 1;
  const auto [end, parsed] = std::from_chars(first, last, inode);
  if (parsed != std::errc() || end != last) return std::nullopt;
  return inode;
}

}  // namespace

std::optional<std::uint64_t> pipe_id(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_ino);
}

std::vector<std::uint64_t> process_pipes(pid_t pid) {
  std::vector<std::uint64_t> pipes;
  std::error_code ec;
  // An error ends the scan quietly, so a process that ends meanwhile yields the pipes found so
  // far. Links that are not pipes are skipped.
  for (std::filesystem::directory_iterator it(proc_entry(pid, "fd"), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (auto pipe = linked_pipe(it->path())) pipes.push_back(*pipe);
  }
  return pipes;
}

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
  // Descriptor 0 that is closed or not a pipe only leaves this empty.
  image.input_pipe = linked_pipe(proc_entry(pid, "fd") / "0");
  return image;
}

IoResult<UniqueFd> open_process_file(pid_t pid, const std::filesystem::path& path) {
  // A relative path goes through the cwd link, so the kernel resolves it against the process's
  // directory when it opens the file.
  return open_regular(path.is_absolute() ? path : proc_entry(pid, "cwd") / path);
}

}  // namespace vantorelle::platform
