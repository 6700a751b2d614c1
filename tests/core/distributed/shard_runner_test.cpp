// The shard runner against fake worker commands: small shell scripts standing in for a worker.
#include "distributed/shard_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>

#include "../platform/temp_dir.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;

const WorkerRequest kRequest{1, "job-001", "games = 2\n"};

std::string answer(std::string_view job_id = "job-001", bool success = true, uint32_t schema = 1) {
  std::ostringstream text;
  text << "{\"schema_version\":" << schema << ",\"job_id\":\"" << job_id
       << "\",\"success\":" << (success ? "true" : "false")
       << ",\"run_dir\":\"/r/job-001\",\"games\":" << (success ? 2 : 0)
       << ",\"stop_cause\":" << (success ? "\"completed\"" : "null")
       << ",\"standings\":[],\"error\":" << (success ? "null" : "\"engine 'x': gone\"") << "}";
  return text.str();
}

WorkerSpec shell_worker(std::string script, uint32_t retries = 1) {
  return WorkerSpec{.name = "w",
                    .cmd = "/bin/sh",
                    .args = {"-c", std::move(script)},
                    .retries = retries,
                    .retry_delay_ms = 0};
}

// Reads the request to its end, then prints `text` as given.
std::string reply(std::string_view text) {
  return "cat >/dev/null; printf '%s' '" + std::string(text) + "'";
}

struct ExchangeCase {
  const char* name;
  std::string script;
  uint32_t attempts;
  // Accepted when empty; else the failure's whole text must equal it, or begin with it when it
  // ends in "...".
  std::string failure;
  friend void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }
};

class ShardExchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ShardExchange, JudgedAndRetriedAsOftenAsTheSpecSays) {
  const ExchangeCase& c = GetParam();
  ShardRun run = run_shard_on_worker(shell_worker(c.script), kRequest);
  EXPECT_EQ(run.attempts, c.attempts);
  if (c.failure.empty()) {
    ASSERT_TRUE(run.result) << run.result.error().one_line();
    EXPECT_EQ(run.result->job_id, "job-001");
    return;
  }
  ASSERT_FALSE(run.result);
  const std::string text = run.result.error().one_line();
  if (c.failure.ends_with("...")) {
    EXPECT_TRUE(text.starts_with(c.failure.substr(0, c.failure.size() - 3))) << text;
  } else {
    EXPECT_EQ(text, c.failure);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FakeWorkers, ShardExchange,
    ::testing::Values(
        ExchangeCase{"answer", reply(answer()), 1, ""},
        ExchangeCase{"answer_with_blank_lines", reply("\n" + answer() + "\n\n"), 1, ""},
        ExchangeCase{"failed_job_accepted_once", reply(answer("job-001", false)), 1, ""},
        ExchangeCase{"exit_1_with_stderr_ignores_the_answer",
                     reply(answer()) + "; echo '  disk full ' >&2; exit 1", 2,
                     "worker 'w' exited with exit code: 1: disk full"},
        ExchangeCase{"killed_by_a_signal", "cat >/dev/null; kill -9 $$", 2,
                     "worker 'w' exited with signal: 9: "},
        ExchangeCase{"two_documents", reply(answer() + "\n" + answer()), 2,
                     "worker 'w' returned invalid JSON: ..."},
        ExchangeCase{"trailing_text", reply(answer() + " done"), 2,
                     "worker 'w' returned invalid JSON: ..."},
        ExchangeCase{"no_output", "cat >/dev/null", 2,
                     "worker 'w' returned invalid JSON: : EOF while parsing a value at line 1 "
                     "column 0"},
        ExchangeCase{"wrong_job_id", reply(answer("job-002")), 2,
                     "worker 'w' returned a mismatched protocol response"},
        ExchangeCase{"schema_2", reply(answer("job-001", true, 2)), 2,
                     "worker 'w' returned a mismatched protocol response"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ShardRunner, MissingCommandIsTriedAgainAfterThePause) {
  WorkerSpec spec{.name = "gone", .cmd = "/no/such/vantorelle"};
  const auto start = std::chrono::steady_clock::now();
  ShardRun run = run_shard_on_worker(spec, kRequest);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
  EXPECT_EQ(run.attempts, 2u);
  ASSERT_FALSE(run.result);
  ASSERT_EQ(run.result.error().chain.size(), 2u);
  EXPECT_EQ(run.result.error().chain[0], "launching worker 'gone'");
}

TEST(ShardRunner, FailedAttemptIsFollowedByAFreshWorker) {
  testing::TempDir dir;
  const std::string seen = (dir.path() / "seen").string();
  ShardRun run = run_shard_on_worker(
      shell_worker("cat >/dev/null; if [ -e '" + seen + "' ]; then printf '%s' '" + answer() +
                   "'; else touch '" + seen + "'; exit 1; fi"),
      kRequest);
  EXPECT_EQ(run.attempts, 2u);
  EXPECT_TRUE(run.result) << run.result.error().one_line();
}

TEST(ShardRunner, NoRetriesMeansOneAttempt) {
  ShardRun run = run_shard_on_worker(shell_worker("exit 3", 0), kRequest);
  EXPECT_EQ(run.attempts, 1u);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().one_line(), "worker 'w' exited with exit code: 3: ");
}

TEST(ShardRunner, WorkerThatFailsBeforeReadingItsRequestIsReportedByItsExit) {
  // Far more than a pipe holds, so the send surely fails first.
  WorkerRequest big{1, "job-001", std::string(1 << 20, '#')};
  ShardRun run = run_shard_on_worker(
      shell_worker("echo 'Permission denied (publickey).' >&2; exit 255", 0), big);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().one_line(),
            "worker 'w' exited with exit code: 255: Permission denied (publickey).");
}

TEST(ShardRunner, WorkerReceivesExactlyTheCompactRequest) {
  testing::TempDir dir;
  const auto received = dir.path() / "received";
  WorkerRequest request{1, "job-001", "[[engine]]\nname = \"a \\\"b\\\"\"\n"};
  ShardRun run = run_shard_on_worker(
      shell_worker("cat > '" + received.string() + "'; printf '%s' '" + answer() + "'"), request);
  ASSERT_TRUE(run.result) << run.result.error().one_line();
  std::ifstream in(received, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes,
            "{\"schema_version\":1,\"job_id\":\"job-001\",\"config_toml\":\"[[engine]]\\nname = "
            "\\\"a \\\\\\\"b\\\\\\\"\\\"\\n\"}");
}

TEST(ShardRunner, WorkerThatWritesMuchBeforeReadingItsRequestDoesNotDeadlock) {
  // The request and the early output are each far more than a pipe holds.
  WorkerRequest big{1, "job-001", std::string(1 << 20, '#')};
  ShardRun run = run_shard_on_worker(
      shell_worker("head -c 1048576 /dev/zero | tr '\\0' x >&2; cat >/dev/null; printf '%s' '" +
                   answer() + "'"),
      big);
  ASSERT_TRUE(run.result) << run.result.error().one_line().substr(0, 200);
  EXPECT_EQ(run.attempts, 1u);
}

TEST(ShardRunner, WorkerThatOutlivesItsTimeoutIsStoppedAndRetried) {
  testing::TempDir dir;
  const auto pids = dir.path() / "pids";
  WorkerSpec spec = shell_worker("echo $$ >> '" + pids.string() + "'; exec sleep 600");
  spec.timeout_seconds = 1;
  ShardRun run = run_shard_on_worker(spec, kRequest);
  EXPECT_EQ(run.attempts, 2u);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().one_line(), "worker 'w' did not answer within 1 s and was stopped");
  std::ifstream in(pids);
  for (int pid; in >> pid;) {
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid))) << pid;
  }
}

}  // namespace
}  // namespace vantorelle
