#include "platform/proc_stat.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>

namespace vantorelle::platform {
namespace {

// Fields of the line counted from the state, the first one after the command name.
constexpr int kParentField = 2;
constexpr int kGroupField = 3;
constexpr int kSessionField = 4;
constexpr int kWaitedUserField = 14;
constexpr int kWaitedSystemField = 15;
constexpr int kStartField = 20;

// The next number of `rest`, spaces before it skipped; nothing when it holds none there.
template <typename Number>
std::optional<Number> take_stat_number(std::string_view& rest) {
  const auto start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(start);
  Number value{};
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (ec != std::errc()) return std::nullopt;
  rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
  return value;
}

}  // namespace

std::optional<ProcStat> parse_proc_stat(std::string_view line) {
  ProcStat stat;
  const auto pid = take_stat_number<pid_t>(line);
  const auto close = line.rfind(')');
  if (!pid || close == std::string_view::npos) return std::nullopt;
  stat.pid = *pid;
  std::string_view rest = line.substr(close + 1);
  // The state is a letter; every field after it up to the start time is a number.
  const auto state = rest.find_first_not_of(' ');
  if (state == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(state + 1);
  for (int field = 2; field <= kStartField; ++field) {
    // Fields before the start time may be negative (the terminal's group, the priority).
    const auto value = take_stat_number<std::int64_t>(rest);
    if (!value) return std::nullopt;
    const auto unsigned_value = static_cast<std::uint64_t>(*value);
    switch (field) {
      case kParentField:
        stat.parent = static_cast<pid_t>(*value);
        break;
      case kGroupField:
        stat.group = static_cast<pid_t>(*value);
        break;
      case kSessionField:
        stat.session = static_cast<pid_t>(*value);
        break;
      case kWaitedUserField:
      case kWaitedSystemField:
        stat.waited_children_ticks += unsigned_value;
        break;
      case kStartField:
        stat.start_ticks = unsigned_value;
        break;
      default:
        break;
    }
  }
  return stat;
}

UniqueFd open_proc_stat(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  return UniqueFd(::open(path, O_RDONLY | O_CLOEXEC));
}

std::optional<ProcStat> read_proc_stat(int fd) {
  // The fields used end well before this: the command name is at most 64 bytes, a number 20.
  char buffer[1024];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return std::nullopt;
  return parse_proc_stat(std::string_view(buffer, static_cast<std::size_t>(n)));
}

std::uint64_t nanoseconds_per_tick() {
  static const std::uint64_t ns = [] {
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? 1'000'000'000ULL / static_cast<std::uint64_t>(ticks) : 10'000'000ULL;
  }();
  return ns;
}

}  // namespace vantorelle::platform
