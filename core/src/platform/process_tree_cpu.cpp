#include "platform/process_tree_cpu.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "platform/process_scan.hpp"

namespace vantorelle::platform {
namespace {

// A tree larger than this is measured in part: an engine has no reason to start so many.
constexpr std::size_t kMaxMembers = 256;

std::uint64_t nanoseconds_per_tick() {
  static const std::uint64_t ns = [] {
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? 1'000'000'000ULL / static_cast<std::uint64_t>(ticks) : 10'000'000ULL;
  }();
  return ns;
}

std::optional<clockid_t> cpu_clock_of(pid_t pid) {
  clockid_t clock = 0;
  if (::clock_getcpuclockid(pid, &clock) != 0) return std::nullopt;
  return clock;
}

std::optional<std::uint64_t> clock_ns(clockid_t clock) {
  timespec now{};
  if (::clock_gettime(clock, &now) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL +
         static_cast<std::uint64_t>(now.tv_nsec);
}

// The user and system time of the children the process has waited for, from its held
// /proc/PID/stat; nothing once the process has ended.
std::optional<std::uint64_t> waited_children_ns(int stat_fd) {
  char buffer[1024];
  const ssize_t n = ::pread(stat_fd, buffer, sizeof buffer, 0);
  if (n <= 0) return std::nullopt;
  // "pid (comm) state ppid ... utime stime cutime cstime ...": the command name may hold
  // anything, so the fields are counted after its last ")".
  std::string_view stat(buffer, static_cast<std::size_t>(n));
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  constexpr int kCutimeField = 14;  // counted from the state, the first field after the name
  std::uint64_t ticks = 0;
  for (int field = 1; field <= kCutimeField + 1; ++field) {
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    const auto end = std::min(rest.find(' '), rest.size());
    if (field >= kCutimeField) {
      std::uint64_t value = 0;
      auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + end, value);
      if (ec != std::errc()) return std::nullopt;
      ticks += value;
    }
    rest.remove_prefix(end);
  }
  return ticks * nanoseconds_per_tick();
}

}  // namespace

ProcessTreeCpu::ProcessTreeCpu(pid_t root, Clock::duration rescan_every)
    : root_(root), rescan_every_(rescan_every) {}

void ProcessTreeCpu::start() {
  const auto now = Clock::now();
  if (!walked_ || now - *walked_ >= rescan_every_) {
    walk();
    walked_ = now;
  }
  start_ns_ = read_ns();
}

std::optional<std::uint64_t> ProcessTreeCpu::elapsed_us() {
  if (!start_ns_) return std::nullopt;
  const auto now = read_ns();
  if (!now) return std::nullopt;
  return (*now > *start_ns_ ? *now - *start_ns_ : 0) / 1000;
}

void ProcessTreeCpu::walk() {
  members_.clear();
  const auto root_clock = cpu_clock_of(root_);
  if (!root_clock) return;
  members_.push_back(Member{root_, *root_clock, UniqueFd()});
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const std::vector<pid_t> children = child_pids(members_[i].pid);
    if (children.empty()) continue;
    const std::string stat_path = "/proc/" + std::to_string(members_[i].pid) + "/stat";
    members_[i].stat.reset(::open(stat_path.c_str(), O_RDONLY | O_CLOEXEC));
    for (const pid_t child : children) {
      if (members_.size() >= kMaxMembers) return;
      if (std::ranges::find(members_, child, &Member::pid) != members_.end()) continue;
      if (const auto clock = cpu_clock_of(child)) members_.push_back(Member{child, *clock, {}});
    }
  }
}

std::optional<std::uint64_t> ProcessTreeCpu::read_ns() {
  if (members_.empty()) return std::nullopt;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    Member& member = members_[i];
    const auto own = clock_ns(member.clock);
    if (!own) {
      if (i == 0) return std::nullopt;
      // Its time went to whoever waited for it; its number may be reused from now on.
      member.pid = 0;
      member.stat.reset();
      continue;
    }
    total += *own;
    if (member.stat.valid()) total += waited_children_ns(member.stat.get()).value_or(0);
  }
  std::erase_if(members_, [](const Member& member) { return member.pid == 0; });
  return total;
}

}  // namespace vantorelle::platform
