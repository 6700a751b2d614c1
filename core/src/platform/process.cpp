#include "platform/process.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/access_check.hpp"
#include "platform/child_guard.hpp"
#include "platform/path_text.hpp"
#include "platform/placement.hpp"

extern char** environ;

namespace vantorelle::platform {
namespace {

IoError errno_error(int code) {
  return IoError::from_errno(code);
}

// NUL-terminated argument or environment vectors that stay valid across fork.
class CStringList {
 public:
  void add(std::string text) { storage_.push_back(std::move(text)); }
  char* const* pointers() {
    pointers_.clear();
    for (auto& s : storage_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    return pointers_.data();
  }
  std::vector<std::string>& storage() { return storage_; }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

bool removed(std::string_view entry, const SpawnOptions& options) {
  std::string_view name = entry.substr(0, entry.find('='));
  if (name == kGuardVariable) return false;
  return std::ranges::find(options.env_remove, name) != options.env_remove.end() ||
         std::ranges::any_of(options.env_remove_prefixes,
                             [&](const std::string& prefix) { return name.starts_with(prefix); });
}

CStringList build_environment(const SpawnOptions& options) {
  CStringList env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!removed(*entry, options)) env.add(*entry);
  }
  auto& entries = env.storage();
  for (const auto& [key, value] : options.env) {
    if (key == kGuardVariable) continue;
    auto prefix = key + "=";
    std::erase_if(entries, [&](const std::string& e) { return e.starts_with(prefix); });
    entries.push_back(prefix + value);
  }
  return env;
}

// The parent's end and the child's end of one standard stream.
struct StreamEnds {
  UniqueFd parent;
  UniqueFd child;  // invalid: the child inherits our stream
};

// Which way a standard stream runs: the child reads it (stdin) or writes it.
enum class Direction { ToChild, FromChild };

IoResult<StreamEnds> make_stream(Stdio mode, Direction direction) {
  if (mode == Stdio::Inherit) return StreamEnds{};
  if (mode == Stdio::Null) {
    int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::unexpected(IoError::last_os_error());
    return StreamEnds{UniqueFd(), UniqueFd(fd)};
  }
  auto pipe = make_pipe();
  if (!pipe) return std::unexpected(pipe.error());
  if (direction == Direction::ToChild)
    return StreamEnds{std::move(pipe->write_end), std::move(pipe->read_end)};
  return StreamEnds{std::move(pipe->read_end), std::move(pipe->write_end)};
}

// Everything the child needs, prepared before vfork: the child shares our memory and stack until
// its exec, so it only makes system calls and writes nothing but its own locals.
struct ChildPlan {
  const char* path;
  char* const* argv;
  char* const* envp;
  const char* dir;        // nullptr: stay
  const cpu_set_t* cpus;  // nullptr: inherit
  int stdio[3];           // -1: inherit
  int error_fd;
  pid_t parent;
  int death_signal;
  bool own_session;
};

// The step of the child's start that failed, sent back with its errno: a working directory that
// cannot be entered must be told apart from a program that cannot run.
enum class ChildStep : int { Streams, Placement, WorkingDirectory, Exec };

struct ChildFailure {
  ChildStep step;
  int code;
};

[[noreturn]] void fail_in_child(int error_fd, ChildStep step) {
  const ChildFailure failure{step, errno};
  [[maybe_unused]] auto n = ::write(error_fd, &failure, sizeof failure);
  ::_exit(127);
}

[[noreturn]] void run_child(const ChildPlan& plan) {
  if (!plan.own_session || ::setsid() < 0) ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, plan.death_signal);
  // The parent may have died before the line above took effect.
  if (::getppid() != plan.parent) ::_exit(127);
  // Ignored signals (SIGPIPE above all) and the blocked mask survive exec: give the child the
  // defaults a program expects.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Move the child's ends above 2 first so that no dup2 below overwrites another of them.
  int moved[3];
  for (int i = 0; i < 3; ++i) {
    moved[i] = plan.stdio[i] < 0 ? -1 : ::fcntl(plan.stdio[i], F_DUPFD_CLOEXEC, 3);
    if (plan.stdio[i] >= 0 && moved[i] < 0) fail_in_child(plan.error_fd, ChildStep::Streams);
  }
  for (int i = 0; i < 3; ++i) {
    if (moved[i] >= 0 && ::dup2(moved[i], i) < 0) {
      fail_in_child(plan.error_fd, ChildStep::Streams);
    }
  }
  if (plan.cpus != nullptr && ::sched_setaffinity(0, sizeof *plan.cpus, plan.cpus) != 0) {
    fail_in_child(plan.error_fd, ChildStep::Placement);
  }
  if (plan.dir != nullptr && ::chdir(plan.dir) != 0) {
    fail_in_child(plan.error_fd, ChildStep::WorkingDirectory);
  }
  ::execve(plan.path, plan.argv, plan.envp);
  fail_in_child(plan.error_fd, ChildStep::Exec);
}

// What the child reported before it could exec, or nothing once exec closed the pipe.
std::optional<ChildFailure> read_child_failure(int fd) {
  ChildFailure failure{};
  for (;;) {
    ssize_t n = ::read(fd, &failure, sizeof failure);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof failure) || failure.code == 0) return std::nullopt;
    return failure;
  }
}

IoError child_failure_error(const ChildFailure& failure,
                            const std::optional<std::filesystem::path>& dir) {
  IoError error = errno_error(failure.code);
  if (failure.step == ChildStep::WorkingDirectory && dir) {
    return std::move(error).in_step(fmt::format("working directory '{}'", path_display(*dir)));
  }
  return error;
}

}  // namespace

void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
  });
}

IoResult<std::filesystem::path> resolve_executable(std::string_view program,
                                                   std::string_view path_list,
                                                   const std::filesystem::path& cwd) {
  if (program.empty()) return std::unexpected(errno_error(ENOENT));
  if (program.find('/') != std::string_view::npos) return cwd / program;
  bool found_unusable = false;
  for (;;) {
    auto colon = path_list.find(':');
    auto entry = path_list.substr(0, colon);
    auto candidate = (entry.empty() ? cwd : cwd / entry) / program;
    if (is_executable_file(candidate)) return candidate;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) found_unusable = true;
    if (colon == std::string_view::npos) break;
    path_list.remove_prefix(colon + 1);
  }
  return std::unexpected(errno_error(found_unusable ? EACCES : ENOENT));
}

IoResult<std::filesystem::path> find_executable(std::string_view program) {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return std::unexpected(IoError::from_error_code(ec));
  const char* path_var = std::getenv("PATH");
  return resolve_executable(program, path_var ? path_var : "/usr/bin:/bin", cwd);
}

std::string signal_name(int signal) {
  if (const char* abbreviation = ::sigabbrev_np(signal)) return std::string("SIG") + abbreviation;
  return "signal " + std::to_string(signal);
}

ExitStatus ExitStatus::from_wait_status(int status) {
  if (WIFSIGNALED(status)) return ExitStatus(WTERMSIG(status), Cause::Signal);
  return ExitStatus(WEXITSTATUS(status), Cause::Exit);
}

IoResult<ChildProcess> ChildProcess::spawn(const SpawnOptions& options) {
  ignore_sigpipe();
  auto path = find_executable(options.program);
  if (!path) return std::unexpected(path.error());

  std::optional<cpu_set_t> cpus;
  if (!options.cpus.empty()) {
    auto set = make_cpu_set(options.cpus);
    if (!set) return std::unexpected(set.error());
    cpus = *set;
  }
  CStringList argv;
  argv.add(options.program);
  for (const auto& arg : options.args) argv.add(arg);
  auto env = build_environment(options);
  auto dir = options.dir ? std::optional(options.dir->string()) : std::nullopt;

  auto in = make_stream(options.stdin_mode, Direction::ToChild);
  if (!in) return std::unexpected(in.error());
  auto out = make_stream(options.stdout_mode, Direction::FromChild);
  if (!out) return std::unexpected(out.error());
  auto err = make_stream(options.stderr_mode, Direction::FromChild);
  if (!err) return std::unexpected(err.error());
  auto error_pipe = make_pipe();
  if (!error_pipe) return std::unexpected(error_pipe.error());

  ChildPlan plan{path->c_str(),
                 argv.pointers(),
                 env.pointers(),
                 dir ? dir->c_str() : nullptr,
                 cpus ? &*cpus : nullptr,
                 {in->child.get(), out->child.get(), err->child.get()},
                 error_pipe->write_end.get(),
                 ::getpid(),
                 options.stop_grace > std::chrono::milliseconds::zero() ? SIGTERM : SIGKILL,
                 options.own_session};
  auto table = hold_child_table();
  // vfork, not fork: the child borrows our memory until its exec instead of copying our page
  // tables, which costs milliseconds in a large or virtualised process. It runs on our stack,
  // so no signal handler of ours may run in it: every signal stays blocked until it has put
  // back the defaults.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  pid_t pid = ::vfork();
  if (pid == 0) run_child(plan);
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return std::unexpected(errno_error(fork_error));

  // Also from here, so that a kill of the group right after spawn cannot miss the child.
  ::setpgid(pid, pid);
  guard_process_group(pid, options.stop_grace);
  table.unlock();
  error_pipe->write_end.reset();
  if (auto failure = read_child_failure(error_pipe->read_end.get())) {
    release_process_group(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    child_reaped(pid);
    return std::unexpected(child_failure_error(*failure, options.dir));
  }
  ChildProcess child;
  child.pid_ = pid;
  child.stop_grace_ = options.stop_grace;
  child.pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  child.stdin_ = std::move(in->parent);
  child.stdout_ = std::move(out->parent);
  child.stderr_ = std::move(err->parent);
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stop_grace_(other.stop_grace_),
      pidfd_(std::move(other.pidfd_)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)),
      status_(other.status_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0 && !status_) (void)kill_tree();
    pid_ = std::exchange(other.pid_, -1);
    stop_grace_ = other.stop_grace_;
    pidfd_ = std::move(other.pidfd_);
    stdin_ = std::move(other.stdin_);
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
    status_ = other.status_;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) (void)kill_tree();
}

bool ChildProcess::exited_unreaped() {
  siginfo_t info{};
  // A failed question counts as an exit: reap() then reports the error.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;
  }
  return info.si_pid != 0;
}

IoResult<std::optional<ExitStatus>> ChildProcess::wait_until(Clock::time_point deadline) {
  using std::chrono::milliseconds;
  if (status_) return status_;
  if (pid_ <= 0) return std::unexpected(errno_error(ECHILD));
  for (;;) {
    if (exited_unreaped()) return reap();
    auto now = Clock::now();
    if (now >= deadline) return std::nullopt;
    auto remaining = std::chrono::ceil<milliseconds>(deadline - now);
    if (pidfd_.valid()) {
      pollfd fd{pidfd_.get(), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(std::min<milliseconds::rep>(remaining.count(), INT_MAX)));
    } else {
      // No pidfd (an old kernel): poll the child's state instead.
      std::this_thread::sleep_for(std::min<Clock::duration>(remaining, milliseconds(10)));
    }
  }
}

IoResult<ExitStatus> ChildProcess::kill_tree() {
  if (status_) return *status_;
  if (pid_ <= 0) return std::unexpected(errno_error(ECHILD));
  if (stop_grace_ > std::chrono::milliseconds::zero() && !exited_unreaped()) {
    ::kill(-pid_, SIGTERM);
    auto ended = wait_for(stop_grace_);
    if (!ended) return std::unexpected(ended.error());
    if (*ended) return **ended;
  }
  return reap();
}

void ChildProcess::signal_stop() const {
  if (pid_ <= 0 || status_) return;
  ::kill(-pid_, stop_grace_ > std::chrono::milliseconds::zero() ? SIGTERM : SIGKILL);
}

IoResult<ExitStatus> ChildProcess::reap() {
  // The child may have left its group; it is killed on its own as well.
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  // While the child is unreaped its number cannot be reused, so the guard drops it now.
  release_process_group(pid_);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      // Someone else reaped it: its number may be reused, so it must never be signalled again.
      auto error = IoError::last_os_error();
      child_reaped(pid_);
      pid_ = -1;
      pidfd_.reset();
      return std::unexpected(error);
    }
  }
  status_ = ExitStatus::from_wait_status(status);
  pidfd_.reset();
  child_reaped(pid_);
  return *status_;
}

}  // namespace vantorelle::platform
