// The worker subcommand of the built program, fed requests on its standard input: a job played
// with the fake engine, the same job answered again from its log, the refusals, and two workers
// on one job.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "distributed/worker_protocol.hpp"
#include "program.hpp"
#include "util/json.hpp"

namespace vantorelle::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kWorkerEngine = VANTORELLE_TOOL_FAKE_ENGINE;

std::string engine_toml(const std::string& name, const std::string& args) {
  return "[[engine]]\nname = \"" + name + "\"\ncmd = \"" + kWorkerEngine + "\"\nargs = [" + args +
         "]\nst = 0.05\ntimemargin = 1000\n";
}

// Two games; the second engine's illegal reply ends each game at its first move.
std::string two_game_spec(const std::string& mover_args = "") {
  return "games = 2\n" + engine_toml("Mover", mover_args) +
         engine_toml("Quitter", "\"--reply\", \"illegal\"");
}

std::string request_json(const std::string& job_id, const std::string& config_toml,
                         uint32_t schema_version = 1) {
  std::string text;
  json::Writer(text)
      .begin_object()
      .key("schema_version")
      .unsigned_integer(schema_version)
      .key("job_id")
      .string(job_id)
      .key("config_toml")
      .string(config_toml)
      .end_object();
  return text;
}

std::vector<std::string> keys_of(const json::Value& object) {
  std::vector<std::string> keys;
  for (const auto& member : *object.as_object()) keys.push_back(member.key);
  return keys;
}

class WorkerProgram : public testing::Test {
 protected:
  void SetUp() override {
    // A parameterized test's name holds a "/" ("Name/3"): one directory, not a parent left behind.
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::ranges::replace(name, '/', '-');
    dir_ = fs::temp_directory_path() /
           ("vantorelle-worker-e2e-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `worker --root ROOT` in the test's directory with `input` as its standard input.
  Outcome worker(const std::string& input, const std::string& root = "root",
                 const std::string& input_name = "request.json") {
    std::ofstream(dir_ / input_name, std::ios::binary) << input;
    return run_program({"worker", "--root", root}, dir_, 120s, "exec <" + input_name);
  }

  // The one response line of a worker that answered, read back.
  static WorkerResponse response_of(const Outcome& run) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.ends_with("}\n")) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    auto response = parse_worker_response(run.out);
    EXPECT_TRUE(response) << run.out;
    return response.value_or(WorkerResponse{});
  }

  fs::path dir_;
};

TEST_F(WorkerProgram, PlaysOneJobAndAnswersTheSameRequestAgainFromItsLog) {
  const std::string spec = two_game_spec() +
                           "[output]\ndir = \"elsewhere\"\nepd = \"elsewhere.epd\"\n"
                           "live-pgn = \"live.pgn\"\njsonl = \"mirror.jsonl\"\nkeep-logs = 5\n";
  const std::string request = request_json("job-1_a", spec);
  const Outcome first = worker(request);
  const WorkerResponse played = response_of(first);
  const fs::path job_dir = fs::canonical(dir_ / "root") / "job-1_a";
  EXPECT_TRUE(played.success) << first.out;
  EXPECT_EQ(played.job_id, "job-1_a");
  EXPECT_EQ(played.run_dir, job_dir);
  EXPECT_EQ(played.games, 2u);
  EXPECT_EQ(played.stop_cause, "completed");
  ASSERT_EQ(played.standings.size(), 2u);
  EXPECT_EQ(played.standings[0].name, "Mover");
  EXPECT_EQ(played.standings[0].wins, 2u);
  EXPECT_FALSE(played.error);
  EXPECT_EQ(keys_of(*json::parse(first.out)),
            (std::vector<std::string>{"schema_version", "job_id", "success", "run_dir", "games",
                                      "stop_cause", "standings", "error"}));
  EXPECT_TRUE(first.out.ends_with(",\"error\":null}\n")) << first.out;

  // Everything stays inside the job directory, without live outputs.
  EXPECT_EQ(slurp(job_dir / "worker-request.json"),
            worker_request_to_pretty_json(*parse_worker_request(request)));
  EXPECT_TRUE(fs::exists(job_dir / "games.pgn"));
  EXPECT_TRUE(fs::exists(job_dir / "final.epd"));
  EXPECT_FALSE(fs::exists(job_dir / "worker-request.json.tmp"));
  for (const char* outside : {"elsewhere", "elsewhere.epd", "live.pgn", "mirror.jsonl"}) {
    EXPECT_FALSE(fs::exists(dir_ / outside)) << outside;
  }
  const std::string config = slurp(job_dir / "config.toml");
  EXPECT_NE(config.find("keep-logs = 0"), std::string::npos) << config;
  EXPECT_NE(config.find("quiet = true"), std::string::npos) << config;
  EXPECT_EQ(config.find("live-pgn"), std::string::npos) << config;
  EXPECT_EQ(config.find("jsonl"), std::string::npos) << config;
  const std::string log = slurp(job_dir / "events.jsonl");
  EXPECT_EQ(count_of(log, "\"type\":\"game_ended\""), 2u);

  // The same request again: answered from the log, nothing played or written.
  const Outcome again = worker(request);
  EXPECT_EQ(again.out, first.out);
  EXPECT_EQ(slurp(job_dir / "events.jsonl"), log);

  // The same job id with another specification: refused, the directory left as it was.
  const Outcome other = worker(request_json("job-1_a", two_game_spec() + "rounds = 1\n"));
  const WorkerResponse refused = response_of(other);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.error, "job 'job-1_a' already exists with a different request");
  EXPECT_EQ(refused.run_dir, dir_ / "root/job-1_a");
  EXPECT_EQ(refused.games, 0u);
  EXPECT_FALSE(refused.stop_cause);
  EXPECT_TRUE(refused.standings.empty());
  EXPECT_EQ(slurp(job_dir / "events.jsonl"), log);
  EXPECT_EQ(slurp(job_dir / "worker-request.json"),
            worker_request_to_pretty_json(*parse_worker_request(request)));
}

// A job whose run recorded nothing (a crash, or a start that failed, before its first record)
// runs again when asked again, rather than being refused for good.
TEST_F(WorkerProgram, StoredRequestWithNothingRecordedRunsAgain) {
  const std::string request = request_json("j", two_game_spec());
  ASSERT_TRUE(response_of(worker(request)).success);
  const fs::path job_dir = dir_ / "root" / "j";
  EXPECT_FALSE(fs::exists(job_dir / "final.epd"));  // the specification asks for no EPD record
  fs::remove(job_dir / "events.jsonl");
  fs::remove(job_dir / "games.pgn");
  const WorkerResponse again = response_of(worker(request));
  EXPECT_TRUE(again.success) << again.error.value_or("");
  EXPECT_EQ(again.games, 2u);
  EXPECT_EQ(count_of(slurp(job_dir / "events.jsonl"), "\"type\":\"game_ended\""), 2u);
  EXPECT_EQ(count_of(slurp(job_dir / "games.pgn"), "[Event "), 2u);
}

// A worker killed in the middle of its job leaves an unfinished log; the same request continues
// it: the logged games are kept and none is played twice. The log and the records are cut back
// to where a kill right after the second of four games was logged leaves them, before that
// game's record reached the PGN.
TEST_F(WorkerProgram, InterruptedJobIsContinuedByTheSameRequest) {
  const std::string request = request_json("j", "games = 4\n" + engine_toml("Mover", "") +
                                                    engine_toml("Quitter",
                                                                "\"--reply\", "
                                                                "\"illegal\""));
  ASSERT_TRUE(response_of(worker(request)).success);
  const fs::path job_dir = dir_ / "root" / "j";
  const auto cut_after = [](const fs::path& path, const std::string& mark, size_t count) {
    const std::string text = slurp(path);
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) at = text.find(mark, at) + mark.size();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << text.substr(0, text.find('\n', at) + 1);
  };
  cut_after(job_dir / "events.jsonl", "\"type\":\"game_ended\"", 2);
  const std::string pgn = slurp(job_dir / "games.pgn");
  std::ofstream(job_dir / "games.pgn", std::ios::binary | std::ios::trunc)
      << pgn.substr(0, pgn.find("[Event ", pgn.find("[Event ") + 1));

  const WorkerResponse resumed = response_of(worker(request));
  EXPECT_TRUE(resumed.success) << resumed.error.value_or("");
  EXPECT_EQ(resumed.games, 4u);
  EXPECT_EQ(resumed.stop_cause, "completed");
  ASSERT_EQ(resumed.standings.size(), 2u);
  EXPECT_EQ(resumed.standings[0].games, 4u);
  const std::string log = slurp(job_dir / "events.jsonl");
  EXPECT_EQ(count_of(log, "\"type\":\"game_ended\""), 4u);
  for (int game = 1; game <= 4; ++game) {
    EXPECT_EQ(count_of(log, "\"type\":\"game_ended\",\"game\":" + std::to_string(game) + ","), 1u)
        << game << "\n"
        << log;
  }
  const std::string records = slurp(job_dir / "games.pgn");
  EXPECT_EQ(count_of(records, "[Event "), 4u) << records;
  for (int game = 1; game <= 4; ++game) {
    EXPECT_EQ(count_of(records, "[GameNumber \"" + std::to_string(game) + "\"]"), 1u) << game;
  }
  // Finished now: answered from the log again.
  EXPECT_EQ(response_of(worker(request)), resumed);
}

// A worker stopped in its first moments (SIGTERM, SIGKILL, a Ctrl-C of its dispatch) leaves a job
// directory holding its lock and the staging copies of the specification and the request, and no
// request stored: the same request, sent again by a retry or a continued dispatch, takes it over.
TEST_F(WorkerProgram, WhatAWorkerStoppedAtItsStartLeftIsTakenOverByTheSameRequest) {
  const std::vector<std::vector<std::string>> leftovers = {
      {},
      {"vantorelle.lock"},
      {"vantorelle.lock", "config.toml.tmp"},
      {"vantorelle.lock", "config.toml.tmp", "worker-request.json.tmp"},
  };
  for (size_t i = 0; i < leftovers.size(); ++i) {
    const std::string job_id = "j" + std::to_string(i);
    SCOPED_TRACE(job_id);
    const fs::path job = dir_ / "root" / job_id;
    fs::create_directories(job);
    for (const std::string& name : leftovers[i]) std::ofstream(job / name) << "torn";
    const WorkerResponse response = response_of(worker(request_json(job_id, two_game_spec())));
    EXPECT_TRUE(response.success) << response.error.value_or("");
    EXPECT_EQ(response.games, 2u);
    EXPECT_TRUE(fs::exists(job / "worker-request.json"));
    EXPECT_EQ(count_of(slurp(job / "config.toml"), "games = 2"), 1u);
    EXPECT_FALSE(fs::exists(job / "config.toml.tmp"));
    EXPECT_FALSE(fs::exists(job / "worker-request.json.tmp"));
  }
}

struct PlantedJob {
  const char* name;
  // Plants the job directory `job` (not yet made) under the root, with `stored` the request's
  // stored form, and names a file outside the root that nothing may change.
  std::function<void(const fs::path& job, const std::string& stored, const fs::path& outside)>
      plant;
  std::string error_part;
  friend void PrintTo(const PlantedJob& c, std::ostream* os) { *os << c.name; }
};

class WorkerPlantedJob : public WorkerProgram, public testing::WithParamInterface<PlantedJob> {};

// A worker works only in job directories it made, on regular files it can read without waiting,
// and never through a link: anything else is refused, named, and left as it is.
TEST_P(WorkerPlantedJob, IsRefusedAndLeftAsItIs) {
  const std::string request = request_json("j", two_game_spec());
  const fs::path job = dir_ / "root" / "j";
  const fs::path outside = dir_ / "outside";
  std::ofstream(outside) << "not the worker's\n";
  fs::create_directories(dir_ / "root");
  GetParam().plant(job, worker_request_to_pretty_json(*parse_worker_request(request)), outside);
  std::vector<std::pair<fs::path, fs::file_type>> before;
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "root")) {
    before.emplace_back(entry.path(), entry.symlink_status().type());
  }

  const WorkerResponse response = response_of(worker(request));
  EXPECT_FALSE(response.success);
  ASSERT_TRUE(response.error);
  EXPECT_NE(response.error->find(GetParam().error_part), std::string::npos) << *response.error;
  std::vector<std::pair<fs::path, fs::file_type>> after;
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "root")) {
    after.emplace_back(entry.path(), entry.symlink_status().type());
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(slurp(outside), "not the worker's\n");
}

void make_fifo(const fs::path& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

void store(const fs::path& job, const std::string& stored) {
  fs::create_directories(job);
  std::ofstream(job / "worker-request.json") << stored;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerPlantedJob,
    testing::Values(
        // Another program's run directory under the root: its log and configuration are the
        // user's, however much they look like a job's.
        PlantedJob{"directory_without_request",
                   [](const fs::path& job, const std::string&, const fs::path&) {
                     fs::create_directories(job);
                     std::ofstream(job / "events.jsonl") << "{\"seq\":0}\n";
                     std::ofstream(job / "config.toml") << "games = 2\n";
                   },
                   "root/j holds files but no worker-request.json: it was not made by a worker"},
        // What a worker leaves at its start, with one thing more: not the worker's alone.
        PlantedJob{"claim_with_another_file",
                   [](const fs::path& job, const std::string&, const fs::path&) {
                     fs::create_directories(job);
                     for (const char* name : {"vantorelle.lock", "config.toml.tmp",
                                              "worker-request.json.tmp", "notes.txt"}) {
                       std::ofstream(job / name) << "x";
                     }
                   },
                   "root/j holds files but no worker-request.json: it was not made by a worker"},
        PlantedJob{"claim_staging_link",
                   [](const fs::path& job, const std::string&, const fs::path& outside) {
                     fs::create_directories(job);
                     std::ofstream(job / "vantorelle.lock") << "x";
                     fs::create_symlink(outside, job / "config.toml.tmp");
                   },
                   "root/j holds files but no worker-request.json: it was not made by a worker"},
        // Games recorded, log lost: playing the job again would record them twice.
        PlantedJob{"records_without_log",
                   [](const fs::path& job, const std::string& stored, const fs::path&) {
                     store(job, stored);
                     std::ofstream(job / "games.pgn") << "[Event \"x\"]\n\n1. e4 1-0\n\n";
                   },
                   "root/j has lost its event log events.jsonl but holds the game records "
                   "games.pgn"},
        PlantedJob{"job_directory_link",
                   [](const fs::path& job, const std::string& stored, const fs::path& outside) {
                     store(outside.parent_path() / "elsewhere", stored);
                     fs::create_directory_symlink(outside.parent_path() / "elsewhere", job);
                   },
                   "root/j is a symbolic link"},
        PlantedJob{"games_link",
                   [](const fs::path& job, const std::string& stored, const fs::path& outside) {
                     store(job, stored);
                     fs::create_symlink(outside, job / "games.pgn");
                   },
                   "root/j/games.pgn is a symbolic link"},
        PlantedJob{"log_link",
                   [](const fs::path& job, const std::string& stored, const fs::path& outside) {
                     store(job, stored);
                     fs::create_symlink(outside, job / "events.jsonl");
                   },
                   "root/j/events.jsonl is a symbolic link"},
        // Each FIFO would hang the worker for ever once opened.
        PlantedJob{"request_fifo",
                   [](const fs::path& job, const std::string&, const fs::path&) {
                     fs::create_directories(job);
                     make_fifo(job / "worker-request.json");
                   },
                   "root/j/worker-request.json is not a regular file"},
        PlantedJob{"log_fifo",
                   [](const fs::path& job, const std::string& stored, const fs::path&) {
                     store(job, stored);
                     make_fifo(job / "events.jsonl");
                   },
                   "root/j/events.jsonl is not a regular file"},
        PlantedJob{"config_fifo",
                   [](const fs::path& job, const std::string& stored, const fs::path&) {
                     store(job, stored);
                     make_fifo(job / "config.toml");
                   },
                   "root/j/config.toml is not a regular file"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WorkerProgram, BlockingFindingsAnswerTheirTextAndStoreNoRequest) {
  const std::string spec =
      "[[engine]]\nname = \"A\"\ncmd = \"/no/such/a\"\nst = 0.05\n"
      "[[engine]]\nname = \"B\"\ncmd = \"/no/such/b\"\nst = 0.05\n";
  const WorkerResponse response = response_of(worker(request_json("j", spec)));
  EXPECT_FALSE(response.success);
  ASSERT_TRUE(response.error);
  EXPECT_EQ(count_of(*response.error, "\n"), 3u) << *response.error;
  EXPECT_EQ(count_of(*response.error, "  fix: "), 2u) << *response.error;
  EXPECT_TRUE(fs::is_directory(dir_ / "root"));
  EXPECT_FALSE(fs::exists(dir_ / "root" / "j" / "worker-request.json"));
}

struct RefusedJob {
  const char* name;
  uint32_t schema_version;
  std::string job_id;
  std::string run_dir;
  std::string error;
  friend void PrintTo(const RefusedJob& c, std::ostream* os) { *os << c.name; }
};

class WorkerRefusedJob : public WorkerProgram, public testing::WithParamInterface<RefusedJob> {};

// Refused before anything is created: not even the root.
TEST_P(WorkerRefusedJob, AnswersFailureAndCreatesNothing) {
  const RefusedJob& job = GetParam();
  const WorkerResponse response = response_of(
      worker(request_json(job.job_id, two_game_spec(), job.schema_version), "new/root"));
  EXPECT_EQ(response.schema_version, 1u);
  EXPECT_EQ(response.job_id, job.job_id);
  EXPECT_FALSE(response.success);
  // Absolute, so that a dispatcher running elsewhere can find it.
  EXPECT_EQ(response.run_dir, dir_ / job.run_dir);
  EXPECT_EQ(response.error, job.error);
  EXPECT_EQ(response.games, 0u);
  EXPECT_FALSE(fs::exists(dir_ / "new"));
}

// A root that is not UTF-8 could not be named in a response: refused before it is made.
TEST_F(WorkerProgram, RootThatIsNotUtf8IsRefusedBeforeAnythingIsMade) {
  const WorkerResponse response =
      response_of(worker(request_json("j", two_game_spec()), "new/r\xff"));
  EXPECT_FALSE(response.success);
  EXPECT_EQ(response.run_dir, dir_ / "new/r\uFFFD/j");
  EXPECT_EQ(response.error,
            "worker root new/r\uFFFD is not valid UTF-8: a response could not "
            "name its run directory");
  EXPECT_FALSE(fs::exists(dir_ / "new"));
}

const std::string kBadId = "job_id must contain only ASCII letters, digits, '-' and '_'";

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerRefusedJob,
    testing::Values(RefusedJob{"schema_2", 2, "j", "new/root/j",
                               "unsupported worker request schema 2 (want 1)"},
                    RefusedJob{"empty_id", 1, "", "new/root/invalid-job", kBadId},
                    RefusedJob{"parent", 1, "..", "new/root/invalid-job", kBadId},
                    RefusedJob{"slash", 1, "a/b", "new/root/invalid-job", kBadId},
                    RefusedJob{"absolute", 1, "/tmp", "new/root/invalid-job", kBadId},
                    RefusedJob{"dot", 1, "a.b", "new/root/invalid-job", kBadId},
                    RefusedJob{"space", 1, "a b", "new/root/invalid-job", kBadId},
                    RefusedJob{"non_ascii", 1, "caf\xc3\xa9", "new/root/invalid-job", kBadId},
                    RefusedJob{"bytes_97", 1, std::string(97, 'a'), "new/root/invalid-job",
                               kBadId}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct UnreadableRequest {
  const char* name;
  std::string input;
  std::string error_start;
  friend void PrintTo(const UnreadableRequest& c, std::ostream* os) { *os << c.name; }
};

class WorkerUnreadableRequest : public WorkerProgram,
                                public testing::WithParamInterface<UnreadableRequest> {};

TEST_P(WorkerUnreadableRequest, WritesNoResponseAndFails) {
  const Outcome run = worker(GetParam().input);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with(GetParam().error_start)) << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "root"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerUnreadableRequest,
    testing::Values(
        UnreadableRequest{"empty", "", "Error: parsing worker request JSON\n"},
        UnreadableRequest{"two_documents", request_json("j", "") + "\n" + request_json("k", ""),
                          "Error: parsing worker request JSON\n"},
        UnreadableRequest{"missing_field", R"({"schema_version":1,"job_id":"j"})",
                          "Error: parsing worker request JSON\n"},
        UnreadableRequest{"not_utf8", "{\"job_id\":\"\xff\"}", "Error: reading worker request\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A request that never ends is refused once it passes 16 MiB, not read until memory runs out;
// one byte more than the limit is refused the same way, while the limit itself is still read.
TEST_F(WorkerProgram, RefusesARequestBeyondSixteenMebibytes) {
  std::ofstream(dir_ / "limit.json", std::ios::binary) << std::string(16u << 20, ' ');
  const Outcome at_limit =
      run_program({"worker", "--root", "root"}, dir_, 120s, "exec <limit.json");
  EXPECT_TRUE(at_limit.err.starts_with("Error: parsing worker request JSON\n")) << at_limit.err;
  std::ofstream(dir_ / "big.json", std::ios::binary) << std::string((16u << 20) + 1, ' ');
  for (const char* input : {"/dev/zero", "big.json"}) {
    SCOPED_TRACE(input);
    const Outcome run =
        run_program({"worker", "--root", "root"}, dir_, 120s, std::string("exec <") + input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("Error: reading worker request\n")) << run.err;
    EXPECT_NE(run.err.find("16777216 bytes"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "root"));
  }
}

// A second worker on a job that another worker is running is refused by the job directory's
// lock, with an answer that says the job is busy; the first goes on to finish. The first one's
// engine waits at a gate the test opens only after the second has answered, so the two always
// overlap.
TEST_F(WorkerProgram, SecondWorkerOnARunningJobIsRefusedByTheLock) {
  const fs::path gate = dir_ / "gate";
  // The gate holds the engine's handshake: its deadline must outlast the second worker.
  const std::string request =
      request_json("shared", two_game_spec("\"--wait-for\", \"" + gate.string() + "\"") +
                                 "[each]\nstart-timeout = 300000\n");
  Outcome first_run;
  std::jthread first([&] { first_run = worker(request, "root", "first.json"); });
  const fs::path stored = dir_ / "root" / "shared" / "worker-request.json";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(stored) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(fs::exists(stored)) << "the first worker never claimed its job";

  const WorkerResponse second = response_of(worker(request, "root", "second.json"));
  std::ofstream(gate) << "open\n";
  first.join();
  EXPECT_FALSE(second.success);
  ASSERT_TRUE(second.error);
  EXPECT_TRUE(second.error->starts_with("job 'shared' is busy: another Vantorelle process (PID "))
      << *second.error;
  EXPECT_EQ(second.run_dir, dir_ / "root/shared");
  const WorkerResponse finished = response_of(first_run);
  EXPECT_TRUE(finished.success) << finished.error.value_or("");
  EXPECT_EQ(finished.games, 2u);
}

}  // namespace
}  // namespace vantorelle::e2e
