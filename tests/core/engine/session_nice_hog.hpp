// A privileged process that keeps every turn of a session nice change from everyone else, for the
// tests of a session kept waiting for its nice value.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/autogroup.hpp"

namespace vantorelle::testing {

// A privileged process in a session of its own that changes its session's nice value every
// 20 ms: each change starts the tenth of a second in which the system refuses such changes to
// everyone unprivileged, so none gets a turn from its first change, which it tells by writing to
// `ready`, until `stop` closes (pipes made with O_CLOEXEC). It runs under the real-time policy:
// on a busy machine a process of the normal policy can wait past a tenth of a second for a core,
// and leave a turn to the others.
inline pid_t start_session_nice_hog(const int (&stop)[2], const int (&ready)[2]) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::close(stop[1]);
  ::setsid();
  const sched_param realtime{.sched_priority = 1};
  (void)::sched_setscheduler(0, SCHED_FIFO, &realtime);
  pollfd closed{stop[0], POLLIN, 0};
  std::ofstream("/proc/self/autogroup") << 0;
  if (::write(ready[1], "", 1) != 1) ::_exit(3);
  while (::poll(&closed, 1, 20) == 0) std::ofstream("/proc/self/autogroup") << 0;
  ::_exit(0);
}

// Why the turns cannot be kept from a test here, if they cannot.
inline std::optional<std::string> turns_cannot_be_kept() {
  if (::geteuid() != 0) return "keeping every turn from others needs root";
  if (!platform::autogroup_scheduling()) return "the scheduler does not share by session";
  return std::nullopt;
}

// Runs `body` in a death test's child with every turn of a session nice change kept from it by a
// privileged hog, as an unprivileged user; `body` gets a function that ends the hog.
template <typename Body>
void keep_turns_from(Body body) {
  int stop[2];
  int ready[2];
  if (::pipe2(stop, O_CLOEXEC) != 0 || ::pipe2(ready, O_CLOEXEC) != 0) std::exit(3);
  const pid_t hog = start_session_nice_hog(stop, ready);
  char byte = 0;
  if (::read(ready[0], &byte, 1) != 1) std::exit(3);
  if (::setresuid(65534, 65534, 65534) != 0) std::exit(3);
  body([&] {
    ::close(stop[1]);
    ::waitpid(hog, nullptr, 0);
  });
}

}  // namespace vantorelle::testing
