// dispatch over real transports: ssh to a throw-away sshd on this machine, and srun on a
// throw-away one-node Slurm cluster. Each plays the same 20-game stockfish match as two local
// workers do, and must report the same games.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <optional>
#include <sstream>

#include "../core/platform/process_table.hpp"
#include "dispatch_support.hpp"

namespace vantorelle::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kScripts = std::string(VANTORELLE_TEST_FIXTURES) + "/../../scripts/";

const std::string kStockfishMatch =
    "games = 20\nseed = 2026\n[each]\ncmd = \"/usr/games/stockfish\"\ndepth = 1\n"
    "tc = \"10+0.1\"\nstart-timeout = 60000\noption.Threads = 1\noption.Hash = 16\n"
    "[[engine]]\nname = \"sf-a\"\n[[engine]]\nname = \"sf-b\"\noption.Hash = 32\n";

// Runs one of the cluster scripts; its KEY=VALUE lines, or nothing after `status` is set.
std::map<std::string, std::string> run_script(const std::string& script, const std::string& action,
                                              const fs::path& dir, int& status) {
  platform::SpawnOptions options;
  options.program = "/bin/bash";
  options.args = {kScripts + script, action, dir.string()};
  auto run =
      platform::run_captured(options, std::chrono::steady_clock::now() + std::chrono::seconds(120));
  status = run && run->status ? run->status->code().value_or(-1) : -1;
  std::map<std::string, std::string> values;
  if (!run) return values;
  if (status != 0 && status != 3) ADD_FAILURE() << script << " " << action << ":\n" << run->err;
  std::istringstream lines(run->out);
  for (std::string line; std::getline(lines, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

class TransportDispatch : public DispatchDir {
 protected:
  void SetUp() override {
    DispatchDir::SetUp();
    if (!fs::exists("/usr/games/stockfish")) GTEST_SKIP() << "stockfish is not installed";
    write("match.toml", kStockfishMatch);
  }

  // The reference: the same dispatch through two local worker commands.
  std::string local_report() {
    auto spec = worker_spec("local.toml", "local", local_worker("local-jobs"));
    return report_of({"match.toml", "--worker-spec", spec, "--worker-spec", spec});
  }

  std::string report_of(std::vector<std::string> args) {
    for (const char* extra : {"--job", "transport", "--json"}) args.emplace_back(extra);
    auto run = dispatch(std::move(args), std::chrono::seconds(600));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    auto report = json::parse(run.out);
    if (!report) {
      ADD_FAILURE() << run.out;
      return {};
    }
    return transport_free(*report);
  }
};

TEST_F(TransportDispatch, OverSshTheReportEqualsTheLocalOne) {
  const fs::path server = dir_ / "sshd";
  int status = 0;
  auto ssh = run_script("ssh_test_server.sh", "start", server, status);
  if (status == 3) GTEST_SKIP() << "sshd is not installed (package openssh-server); skipping";
  ASSERT_EQ(status, 0);
  std::vector<std::string> command = {"ssh",
                                      "-F",
                                      "/dev/null",
                                      "-p",
                                      ssh["PORT"],
                                      "-i",
                                      ssh["IDENTITY"],
                                      "-o",
                                      "IdentitiesOnly=yes",
                                      "-o",
                                      "BatchMode=yes",
                                      "-o",
                                      "UserKnownHostsFile=" + ssh["KNOWN_HOSTS"],
                                      "-o",
                                      "StrictHostKeyChecking=yes",
                                      "127.0.0.1",
                                      VANTORELLE_BINARY,
                                      "worker",
                                      "--root",
                                      (dir_ / "ssh-jobs").string()};
  auto spec = worker_spec("ssh.toml", "ssh", command, 1);
  const std::string over_ssh =
      report_of({"match.toml", "--worker-spec", spec, "--worker-spec", spec});
  run_script("ssh_test_server.sh", "stop", server, status);
  EXPECT_FALSE(over_ssh.empty());
  EXPECT_EQ(over_ssh, local_report());
  EXPECT_TRUE(fs::exists(dir_ / "ssh-jobs" / "transport-002" / "events.jsonl"));
}

// The throw-away Slurm cluster of one test, stopped when the test ends.
class SlurmCluster {
 public:
  explicit SlurmCluster(fs::path dir) : dir_(std::move(dir)) {
    auto values = run_script("slurm_cluster.sh", "start", dir_, status_);
    conf_ = values["SLURM_CONF"];
  }
  ~SlurmCluster() {
    int status = 0;
    if (status_ == 0) run_script("slurm_cluster.sh", "stop", dir_, status);
  }
  SlurmCluster(const SlurmCluster&) = delete;
  SlurmCluster& operator=(const SlurmCluster&) = delete;

  // Why this machine cannot run the cluster, or nothing.
  std::optional<std::string> missing() const {
    if (status_ == 3) return "Slurm or munge is not installed (slurm-wlm, munge); skipping";
    if (status_ == 4) return "slurmd must run as root and this test does not; skipping";
    return std::nullopt;
  }
  bool running() const { return status_ == 0 && !conf_.empty(); }

  // `command` as a job step; srun finds the cluster through SLURM_CONF, which env sets for this
  // command alone.
  std::vector<std::string> step(std::vector<std::string> command) const {
    std::vector<std::string> line = {"/usr/bin/env", "SLURM_CONF=" + conf_, "srun", "-N1", "-n1",
                                     "--quiet"};
    line.insert(line.end(), command.begin(), command.end());
    return line;
  }

  // The cluster's jobs, one "ID STATE" line each.
  std::string jobs() const {
    platform::SpawnOptions options;
    options.program = "/usr/bin/env";
    options.args = {"SLURM_CONF=" + conf_, "squeue", "-h", "-o", "%i %T"};
    auto run = platform::run_captured(options,
                                      std::chrono::steady_clock::now() + std::chrono::seconds(60));
    EXPECT_TRUE(run && run->status && run->status->success());
    return run && run->status ? run->out : std::string("squeue failed");
  }

 private:
  fs::path dir_;
  int status_ = -1;
  std::string conf_;
};

TEST_F(TransportDispatch, OverSlurmTheReportEqualsTheLocalOne) {
  std::string over_slurm;
  {
    SlurmCluster slurm(dir_ / "slurm");
    if (auto missing = slurm.missing()) GTEST_SKIP() << *missing;
    ASSERT_TRUE(slurm.running());
    auto spec = worker_spec(
        "slurm.toml", "slurm",
        slurm.step({VANTORELLE_BINARY, "worker", "--root", (dir_ / "slurm-jobs").string()}), 1);
    over_slurm = report_of({"match.toml", "--worker-spec", spec, "--worker-spec", spec});
  }
  EXPECT_FALSE(over_slurm.empty());
  EXPECT_EQ(over_slurm, local_report());
  EXPECT_TRUE(fs::exists(dir_ / "slurm-jobs" / "transport-001" / "events.jsonl"));
}

// However dispatch stops an srun worker (its timeout, SIGTERM to dispatch, or kill -9 of dispatch,
// which the guard carries out), the worker's Slurm job ends with it: srun releases its job on
// SIGTERM, and keeps it RUNNING, empty, on SIGKILL, until the one-node cluster is full.
TEST_F(TransportDispatch, OverSlurmAStoppedWorkerLeavesNoJobRunning) {
  SlurmCluster slurm(dir_ / "slurm");
  if (auto missing = slurm.missing()) GTEST_SKIP() << *missing;
  ASSERT_TRUE(slurm.running());
  // A match far longer than the test: every move takes the fake engine a second.
  write("long.toml", "games = 100\nseed = 7\n[each]\ncmd = \"" +
                         std::string(VANTORELLE_TOOL_FAKE_ENGINE) +
                         "\"\nargs = [\"--delay\", \"1000\"]\ndepth = 1\n"
                         "[[engine]]\nname = \"A\"\n[[engine]]\nname = \"B\"\n");
  const fs::path root = dir_ / "slurm-jobs";
  auto spec = worker_spec("slurm.toml", "slurm",
                          slurm.step({VANTORELLE_BINARY, "worker", "--root", root.string()}));
  const auto no_job_left = [&](const std::string& way) {
    std::string jobs;
    EXPECT_TRUE(testing::eventually(
        [&] {
          jobs = slurm.jobs();
          return jobs.empty();
        },
        std::chrono::seconds(60)))
        << way << ": " << jobs;
  };

  std::ofstream(dir_ / "slurm-timeout.toml")
      << slurp(dir_ / "slurm.toml") << "timeout_seconds = 20\n";
  auto timed_out =
      dispatch({"long.toml", "--worker-spec", "slurm-timeout.toml", "--job", "timeout"});
  EXPECT_EQ(timed_out.status, 1) << timed_out.out << timed_out.err;
  EXPECT_NE(timed_out.out.find("worker 'slurm' did not answer within 20 s and was stopped"),
            std::string::npos)
      << timed_out.out;
  EXPECT_TRUE(fs::exists(root / "timeout-001" / "events.jsonl"));
  no_job_left("timeout");

  for (int signal : {SIGTERM, SIGKILL}) {
    const std::string job = signal == SIGTERM ? "sigterm" : "sigkill";
    platform::SpawnOptions options;
    options.program = VANTORELLE_BINARY;
    options.args = {"dispatch", "long.toml", "--worker-spec", spec, "--job", job};
    options.dir = dir_;
    options.stdin_mode = options.stdout_mode = options.stderr_mode = platform::Stdio::Null;
    auto dispatcher = platform::ChildProcess::spawn(options);
    ASSERT_TRUE(dispatcher) << dispatcher.error().display();
    // The worker plays inside its job step.
    ASSERT_TRUE(
        testing::eventually([&] { return fs::exists(root / (job + "-001") / "events.jsonl"); },
                            std::chrono::seconds(60)))
        << job << ": " << slurm.jobs();
    EXPECT_NE(slurm.jobs().find(" RUNNING"), std::string::npos);
    ::kill(dispatcher->pid(), signal);
    auto ended = dispatcher->wait_for(std::chrono::seconds(60));
    EXPECT_TRUE(ended && *ended) << job;
    no_job_left(job);
  }
}

}  // namespace
}  // namespace vantorelle::e2e
