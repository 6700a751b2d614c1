/*
 * Checks that lowering the priority of a session moves every process in that session and nothing
 * else. SessionChild spawns a helper child, either in a session of its own or in ours, keeps both
 * of its pipes and can ask it to fork. SessionNiceChange::open takes the leader's pid and a nice
 * value, and ask applies it before a deadline. The autogroup lines of the leader, its forked
 * process and this test process are then compared. Both tests skip when the scheduler does not
 * group by session.
 */
#include "platform/autogroup.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "child_io.hpp"
#include "platform/fd.hpp"
#include "platform/process.hpp"
#include "process_table.hpp"

namespace vantorelle::platform {
namespace {

using testing::read_line;
using namespace std::chrono_literals;

// The helper is driven through its pipes: commands are written to in and replies are read from
// out, one line each.
struct SessionChild {
  explicit SessionChild(bool own_session) {
    SpawnOptions options;
    options.program = VANTORELLE_TOOL_PROC_CHILD;
    options.own_session = own_session;
    auto spawned = ChildProcess::spawn(options);
    EXPECT_TRUE(spawned) << spawned.error().display();
    child = std::move(*spawned);
    in = child->take_stdin();
    out = child->take_stdout();
  }
  // A process the child forks, as a wrapper forks its engine.
  pid_t fork_one() {
    EXPECT_TRUE(write_all(in.get(), "hold\n"));
    auto held = read_line(out.get());
    EXPECT_TRUE(held && held->starts_with("held ")) << held.value_or("<end>");
    return held ? std::stoi(held->substr(5)) : -1;
  }

  std::optional<ChildProcess> child;
  UniqueFd in;
  UniqueFd out;
};

TEST(SessionNice, RanksEveryProcessOfTheSessionAndNothingElse) {
  if (!autogroup_scheduling()) GTEST_SKIP() << "the scheduler does not share by session here";
  const std::string ours = testing::autogroup_line(::getpid());
  SessionChild leader(true);
  const pid_t forked = leader.fork_one();
  // The deadline lies 60s ahead, which only catches a hang; after ask, the leader's line must end
  // in " nice 19", the forked process must show the same line, and our own line must stay as it
  // was.
  auto change = SessionNiceChange::open(leader.child->pid(), 19);
  ASSERT_TRUE(change) << change.error().display();
  ASSERT_TRUE(change->ask(std::chrono::steady_clock::now() + 60s));
  const std::string theirs = testing::autogroup_line(leader.child->pid());
  EXPECT_TRUE(theirs.ends_with(" nice 19")) << theirs;
  EXPECT_EQ(testing::autogroup_line(forked), theirs);
  EXPECT_EQ(testing::autogroup_line(::getpid()), ours);
}

// A child that shares our session leads none, so open refuses it; both lines then still equal
// ours, showing that the refusal changed nothing.
TEST(SessionNice, LeavesTheSessionOfAProcessThatLeadsNone) {
  if (!autogroup_scheduling()) GTEST_SKIP() << "the scheduler does not share by session here";
  const std::string ours = testing::autogroup_line(::getpid());
  SessionChild member(false);
  auto refused = SessionNiceChange::open(member.child->pid(), 19);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "the process leads no session of its own");
  EXPECT_EQ(testing::autogroup_line(member.child->pid()), ours);
  EXPECT_EQ(testing::autogroup_line(::getpid()), ours);
}

}  // namespace
}  // namespace vantorelle::platform
