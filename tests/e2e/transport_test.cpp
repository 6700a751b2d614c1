// dispatch over real transports: ssh to a throw-away sshd on this machine, and srun on a
// throw-away one-node Slurm cluster. Each plays the same 20-game stockfish match as two local
// workers do, and must report the same games.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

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

TEST_F(TransportDispatch, OverSlurmTheReportEqualsTheLocalOne) {
  const fs::path cluster = dir_ / "slurm";
  int status = 0;
  auto slurm = run_script("slurm_cluster.sh", "start", cluster, status);
  if (status == 3) GTEST_SKIP() << "Slurm or munge is not installed (slurm-wlm, munge); skipping";
  if (status == 4) GTEST_SKIP() << "slurmd must run as root and this test does not; skipping";
  ASSERT_EQ(status, 0);
  // srun finds the throw-away cluster through SLURM_CONF; env sets it for this command alone.
  std::vector<std::string> command = {"/usr/bin/env",
                                      "SLURM_CONF=" + slurm["SLURM_CONF"],
                                      "srun",
                                      "-N1",
                                      "-n1",
                                      "--quiet",
                                      VANTORELLE_BINARY,
                                      "worker",
                                      "--root",
                                      (dir_ / "slurm-jobs").string()};
  auto spec = worker_spec("slurm.toml", "slurm", command, 1);
  const std::string over_slurm =
      report_of({"match.toml", "--worker-spec", spec, "--worker-spec", spec});
  run_script("slurm_cluster.sh", "stop", cluster, status);
  EXPECT_FALSE(over_slurm.empty());
  EXPECT_EQ(over_slurm, local_report());
  EXPECT_TRUE(fs::exists(dir_ / "slurm-jobs" / "transport-001" / "events.jsonl"));
}

}  // namespace
}  // namespace vantorelle::e2e
