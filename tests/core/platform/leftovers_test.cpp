// Which leftover names belong to a run that is over: only our exact name, and only when no copy
// of this program runs under its process id any more.
#include "platform/leftovers.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/process.hpp"
#include "platform/process_id.hpp"

namespace vantorelle {
namespace {

pid_t exited_process() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(Leftovers, OnlyTheExactNameOfARunThatIsOverIsStale) {
  // A copy of this program that is still working, and another program under another id.
  pid_t ours = ::fork();
  if (ours == 0) {
    ::pause();
    ::_exit(0);
  }
  platform::SpawnOptions sleeper;
  sleeper.program = "sleep";
  sleeper.args = {"60"};
  auto other = platform::ChildProcess::spawn(sleeper);
  ASSERT_TRUE(other);
  const std::string dead = std::to_string(exited_process());
  const std::string self = std::to_string(platform::current_process_id());

  const struct {
    std::string name;
    bool stale;
  } cases[] = {
      {"pos.epd.tmp-" + dead, true},
      {"pos.epd.tmp-" + self, true},
      {"pos.epd.tmp-" + std::to_string(other->pid()), true},
      {"pos.epd.tmp-" + std::to_string(ours), false},
      {"pos.epd.tmp-0" + dead, false},
      {"pos.epd.tmp-" + dead + ".bak", false},
      {"pos.epd.tmp-+" + dead, false},
      {"pos.epd.tmp-", false},
      {"other.epd.tmp-" + dead, false},
      {"pos.epd.tmp-99999999999", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::is_stale_leftover(c.name, "pos.epd.tmp-"), c.stale) << c.name;

  ::kill(ours, SIGKILL);
  ::waitpid(ours, nullptr, 0);
  (void)other->kill_tree();
}

}  // namespace
}  // namespace vantorelle
