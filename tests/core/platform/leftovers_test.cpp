// Which leftover names belong to a run that is over: only our exact name, and only when no copy
// of this program runs under its process id any more.
#include "platform/leftovers.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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

// Run by the test below in a copy of this program: says it is at work, then holds until its
// input closes.
TEST(Leftovers, DISABLED_HoldsUntilItsInputCloses) {
  std::fputs("copy at work\n", stdout);
  std::fflush(stdout);
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
}

// The same program installed at another path (a build tree and /usr/local/bin, say) may be the
// run that is still writing a leftover name: its file is not taken for stale.
TEST(Leftovers, ACopyOfThisProgramElsewhereIsStillAtWork) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vantorelle-leftover-copy-" +
                                                    std::to_string(platform::current_process_id()));
  fs::create_directories(dir);
  const fs::path copy = dir / "installed-elsewhere";
  fs::copy_file("/proc/self/exe", copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_exec, fs::perm_options::add);
  platform::SpawnOptions options;
  options.program = copy.string();
  options.args = {"--gtest_also_run_disabled_tests",
                  "--gtest_filter=Leftovers.DISABLED_HoldsUntilItsInputCloses"};
  options.stderr_mode = platform::Stdio::Null;
  auto child = platform::ChildProcess::spawn(options);
  ASSERT_TRUE(child);
  platform::UniqueFd output = child->take_stdout();
  std::string seen;
  char buffer[256];
  while (seen.find("copy at work") == std::string::npos) {
    const ssize_t n = ::read(output.get(), buffer, sizeof buffer);
    ASSERT_GT(n, 0) << "the copy ended before it said it was at work: " << seen;
    seen.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_FALSE(
      platform::is_stale_leftover("pos.epd.tmp-" + std::to_string(child->pid()), "pos.epd.tmp-"));
  child->take_stdin().reset();
  auto status = child->wait_for(std::chrono::seconds(60));
  ASSERT_TRUE(status && *status);
  EXPECT_TRUE(
      platform::is_stale_leftover("pos.epd.tmp-" + std::to_string(child->pid()), "pos.epd.tmp-"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vantorelle
