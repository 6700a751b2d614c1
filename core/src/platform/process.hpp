// Child processes started without a shell, with piped standard streams.
//
// Every child runs in a process group of its own (and, when asked, a session of its own), so a
// Ctrl-C at the terminal reaches this program and not its children, and the whole tree a child
// starts inside its group can be killed at once. A child is also killed by the kernel when the
// thread that started it ends (Linux ties PR_SET_PDEATHSIG to the creating thread): start children
// from a thread that outlives them.
//
// Every child's group is also handed to the child guard (child_guard.hpp), which kills it if this
// program dies first.
//
// A ChildProcess is reaped exactly once. Reaping always sweeps the child's process group with
// SIGKILL first, so descendants left behind by a child that exited are not orphaned, and the
// group id cannot have been reused yet (the unreaped child still holds it).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fd.hpp"
#include "platform/io_result.hpp"

namespace vantorelle::platform {

enum class Stdio { Pipe, Null, Inherit };

struct SpawnOptions {
  // A name without "/" is searched for in PATH; a relative path with "/" is taken relative to
  // this program's working directory, not the child's.
  std::string program;
  std::vector<std::string> args;
  // Set on top of the inherited environment, in this order (a later entry wins). The child
  // guard's mark (kGuardVariable) is not the caller's to change: whatever these say of it, the
  // child inherits ours, so that no configuration lets a child escape the guard.
  std::vector<std::pair<std::string, std::string>> env;
  // Inherited variables left out: these names, and every name beginning with one of the prefixes.
  std::vector<std::string> env_remove;
  std::vector<std::string> env_remove_prefixes;
  // The child's working directory; this program's when absent.
  std::optional<std::filesystem::path> dir;
  Stdio stdin_mode = Stdio::Pipe;
  Stdio stdout_mode = Stdio::Pipe;
  Stdio stderr_mode = Stdio::Pipe;
  // Logical CPUs the child (and every thread it starts) may run on; empty inherits ours.
  std::vector<std::uint32_t> cpus;
  // Zero: the child's group is killed at once when it is stopped. Otherwise the group is first
  // sent SIGTERM and given this long to end, for a program that must release what it holds
  // elsewhere (srun its Slurm job): by kill_tree, by the guard when this program dies, and by the
  // kernel's death signal, which is then SIGTERM.
  std::chrono::milliseconds stop_grace{0};
  // The child leads a session of its own, and so its own group. Linux with autogroup scheduling
  // shares the CPU out between sessions before the processes in them: children left in this
  // program's session share one session's part of a loaded machine among themselves, so that
  // six engines starting at once there each get a sixth of what one started alone gets.
  bool own_session = false;
};

class ExitStatus {
 public:
  static ExitStatus from_wait_status(int status);

  // The exit code of a child that exited by itself.
  std::optional<int> code() const {
    return cause_ == Cause::Exit ? std::optional(value_) : std::nullopt;
  }
  // The signal that ended the child.
  std::optional<int> signal() const {
    return cause_ == Cause::Signal ? std::optional(value_) : std::nullopt;
  }
  bool success() const { return cause_ == Cause::Exit && value_ == 0; }

  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;

 private:
  // How the child ended: it exited by itself, or a signal ended it.
  enum class Cause { Exit, Signal };

  ExitStatus(int value, Cause cause) : value_(value), cause_(cause) {}
  int value_ = 0;  // the exit code, or the signal's number
  Cause cause_ = Cause::Exit;
};

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Fails with the Io error of the first step that failed: PATH lookup, pipe creation, or in the
  // child the working directory, CPU placement or exec (its errno is sent back to us).
  static IoResult<ChildProcess> spawn(const SpawnOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills the tree of a child that was not reaped yet.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // The parent's ends of the piped streams (invalid for a stream that is not piped, and once
  // taken).
  UniqueFd take_stdin() { return std::move(stdin_); }
  UniqueFd take_stdout() { return std::move(stdout_); }
  UniqueFd take_stderr() { return std::move(stderr_); }

  // Whether the child has been waited for: from then on its number may name another process.
  bool reaped() const { return status_.has_value() || pid_ <= 0; }
  // The exit status once the child has exited (it is then reaped), nothing while it runs.
  IoResult<std::optional<ExitStatus>> try_wait() { return wait_until(Clock::time_point::min()); }
  IoResult<std::optional<ExitStatus>> wait_until(Clock::time_point deadline);
  IoResult<std::optional<ExitStatus>> wait_for(Clock::duration timeout) {
    return wait_until(Clock::now() + timeout);
  }
  // Kills the child's process group and reaps the child; returns its exit status (the stored one
  // when it was reaped already). A child with a stop grace is sent SIGTERM first and waited for
  // that long.
  IoResult<ExitStatus> kill_tree();
  // Sends the child's process group the first signal of kill_tree (SIGTERM with a stop grace,
  // SIGKILL without) and returns at once; kill_tree or the guard ends it later. May be called
  // from another thread than the one that waits for the child, but only while nothing can reap
  // the child meanwhile: its number could name another process afterwards.
  void signal_stop() const;
  // A descriptor that becomes readable when the child exits, for a wait beside other
  // descriptors; -1 when the kernel offers none (the child's state must then be asked for).
  int exit_fd() const { return pidfd_.get(); }

 private:
  ChildProcess() = default;
  IoResult<ExitStatus> reap();
  bool exited_unreaped();

  pid_t pid_ = -1;
  std::chrono::milliseconds stop_grace_{0};
  UniqueFd pidfd_;
  UniqueFd stdin_;
  UniqueFd stdout_;
  UniqueFd stderr_;
  std::optional<ExitStatus> status_;
};

// The file `program` names: itself when it contains "/" (made absolute against `cwd`), else the
// first executable regular file "{dir}/{program}" over the entries of `path_list` split at ":"
// (an empty entry is `cwd`). A candidate that exists but may not be executed is remembered and
// reported as PermissionDenied when nothing better is found; otherwise NotFound.
IoResult<std::filesystem::path> resolve_executable(std::string_view program,
                                                   std::string_view path_list,
                                                   const std::filesystem::path& cwd);

// The file `program` names, found as ChildProcess::spawn finds it: resolve_executable over this
// program's PATH, or "/usr/bin:/bin" when PATH is unset (as the C library's exec functions do),
// from the current directory. Whatever reports on a program before it is started asks here.
IoResult<std::filesystem::path> find_executable(std::string_view program);

// The usual name of a signal ("SIGSEGV"), or "signal {number}" for one without a name.
std::string signal_name(int signal);

// Makes a write to a pipe whose reader is gone an EPIPE error instead of a fatal signal.
// Idempotent; call it at program start. ChildProcess::spawn ensures it too.
void ignore_sigpipe();

}  // namespace vantorelle::platform
