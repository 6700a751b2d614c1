// The compliance and compare subcommands of the built program: reports in both forms, exit
// statuses, and real runs compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/program_digest.hpp"
#include "platform/file_digest.hpp"
#include "program.hpp"
#include "util/json.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using vantorelle::e2e::Outcome;
using vantorelle::e2e::run_program;

// Stockfish runs and benchmarks take a while on a busy machine.
constexpr std::chrono::seconds kLimit{300};

std::vector<std::string> keys(const vantorelle::json::Value& object) {
  std::vector<std::string> names;
  for (const auto& member : *object.as_object()) names.push_back(member.key);
  return names;
}

TEST(ComplianceCommand, StockfishIsCompliantInBothForms) {
  auto text = run_program({"compliance", "/usr/games/stockfish", "--timeout-ms", "60000"},
                          std::nullopt, kLimit);
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(text.out.starts_with("COMPLIANT\nengine: Stockfish")) << text.out;
  EXPECT_NE(text.out.find("\n[Warning] uci.handshake_noise  engine printed non-UCI handshake "
                          "lines \u2014 Stockfish"),
            std::string::npos)
      << text.out;

  auto json = run_program({"compliance", "/usr/games/stockfish", "--timeout-ms", "60000", "--json"},
                          std::nullopt, kLimit);
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(json.out.ends_with("}\n"));
  auto report = vantorelle::json::parse(json.out);
  ASSERT_TRUE(report) << json.out;
  EXPECT_EQ(keys(*report), (std::vector<std::string>{"schema_version", "compliant", "engine_name",
                                                     "author", "options", "checks", "hardware"}));
  const auto& checks = *report->find("checks")->as_array();
  ASSERT_GT(checks.size(), 1u) << json.out;
  EXPECT_EQ(keys(checks[1]),
            (std::vector<std::string>{"id", "status", "summary", "detail", "elapsed_ms"}));
  EXPECT_EQ(*checks[1].find("status")->as_string(), "pass");
  const auto& options = *report->find("options")->as_array();
  ASSERT_FALSE(options.empty()) << json.out;
  const auto& hash = options[0];
  EXPECT_EQ(keys(hash).front(), "name");
}

TEST(ComplianceCommand, FairymaxFailsTheHandshake) {
  auto outcome = run_program({"compliance", "/usr/games/fairymax", "--timeout-ms", "1000"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.out.starts_with("NON-COMPLIANT\n")) << outcome.out;
  // Whether its CECP greeting has come out by the deadline depends on how busy the machine is.
  const std::string failed =
      "[Fail] uci.handshake        engine did not complete the UCI handshake \u2014 timeout "
      "waiting for uciok: did not finish its UCI handshake within `--timeout-ms` (1000 ms): no "
      "uciok came, and ";
  EXPECT_TRUE(outcome.out.find(failed + "it wrote nothing;") != std::string::npos ||
              outcome.out.find(failed + "its first line is \"tellics say") != std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("; if it is no UCI engine, check its command\n"), std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.err, "Error: engine failed UCI compliance\n");
}

// An engine that has written its banner but not finished its handshake by the deadline, as a
// loaded machine makes one, may only be slow: the check names the limit and the option that
// gives it longer, and does not call it no UCI engine.
// The greeting must come within the timeout for the message to quote it: on a busy machine the
// engine may not have written it by then, so a longer timeout is tried until it has.
TEST(ComplianceCommand, ASlowEngineIsToldOfTheTimeoutOption) {
  Outcome outcome;
  std::string timeout;
  for (const char* ms : {"300", "3000", "30000"}) {
    timeout = ms;
    outcome = run_program({"compliance", VANTORELLE_TOOL_FAKE_ENGINE, "--arg", "--hello", "--arg",
                           "Fake 1.0 by the testers", "--arg", "--start-delay", "--arg", "60000",
                           "--timeout-ms", timeout});
    if (outcome.out.find("its only line is") != std::string::npos) break;
  }
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.out.find("engine did not complete the UCI handshake \u2014 timeout waiting for "
                             "uciok: did not finish its UCI handshake within `--timeout-ms` (" +
                             timeout +
                             " ms): no uciok came, and its only line is \"Fake 1.0 by the "
                             "testers\"; if it is slow to start, raise `--timeout-ms`; if it is "
                             "no UCI engine, check its command\n"),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.out.find("nothing it wrote is UCI"), std::string::npos) << outcome.out;
}

// Every deadline of the compliance test that passes is told with what it was and the option that
// gives longer: a machine under load makes an engine or its benchmark slow, not wrong.
TEST(ComplianceCommand, EveryDeadlineThatPassesNamesItsOption) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> lines;
  } cases[] = {
      {"a benchmark slower than its deadline",
       {"/usr/games/stockfish", "--bench", "--bench-timeout-ms", "1"},
       {"[Fail] benchmark.command    command-line benchmark failed \u2014 benchmark exceeded its "
        "deadline of 1 ms; if it is slow to finish, raise `--bench-timeout-ms`\n"}},
      {"replies and an exit slower than theirs",
       {VANTORELLE_TOOL_FAKE_ENGINE, "--arg", "--no-readyok", "--arg", "--ignore-quit",
        "--timeout-ms", "300"},
       {"[Fail] uci.ready            engine failed the readiness barrier \u2014 timeout waiting "
        "for engine response within `--timeout-ms` (300 ms); if it is slow to answer, raise "
        "`--timeout-ms`\n",
        "[Fail] uci.quit             engine required forced termination after quit \u2014 no exit "
        "after quit within `--timeout-ms` (300 ms); if it is slow to answer, raise "
        "`--timeout-ms`\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "compliance");
    auto outcome = run_program(args);
    EXPECT_EQ(outcome.status, 1);
    for (const std::string& line : c.lines) {
      EXPECT_NE(outcome.out.find(line), std::string::npos) << outcome.out;
    }
  }
}

TEST(ComplianceCommand, EngineAndBenchmarkArgumentsMayBeginWithADash) {
  // "--bench-arg" alone runs the benchmark; the fake engine refuses the flag and exits with 2.
  auto outcome = run_program({"compliance", VANTORELLE_TOOL_FAKE_ENGINE, "--arg", "--no-options",
                              "--bench-arg", "--no-such-flag", "--json"});
  EXPECT_EQ(outcome.status, 1);
  auto report = vantorelle::json::parse(outcome.out);
  ASSERT_TRUE(report) << outcome.out;
  EXPECT_EQ(report->find("options")->as_array()->size(), 0u);
  const auto* bench = report->find("benchmark");
  ASSERT_NE(bench, nullptr);
  EXPECT_EQ(vantorelle::json::to_compact(*bench->find("arguments")), R"(["--no-such-flag"])");
  EXPECT_EQ(bench->find("exit_code")->as_i64(), 2);
  EXPECT_TRUE(bench->find("nodes")->is_null());
  const auto& checks = *report->find("checks")->as_array();
  EXPECT_EQ(*checks.back().find("detail")->as_string(), "benchmark exit code: Some(2)");
}

// A deadline too far away for the clock waits as long as the clock can hold, so a prompt engine
// passes; it is never taken as a deadline already passed.
TEST(ComplianceCommand, HugeTimeoutsSaturate) {
  for (const char* ms : {"9300000000000", "18446744073709551615"}) {
    SCOPED_TRACE(ms);
    auto checks = run_program({"compliance", VANTORELLE_TOOL_FAKE_ENGINE, "--timeout-ms", ms});
    EXPECT_EQ(checks.status, 0) << checks.out;
    EXPECT_TRUE(checks.out.starts_with("COMPLIANT\n")) << checks.out;
    // The benchmark fails by its exit status, not by a deadline.
    auto bench = run_program({"compliance", VANTORELLE_TOOL_FAKE_ENGINE, "--bench-timeout-ms", ms,
                              "--bench-arg", "--no-such-flag", "--json"});
    auto report = vantorelle::json::parse(bench.out);
    ASSERT_TRUE(report) << bench.out;
    EXPECT_EQ(report->find("benchmark")->find("exit_code")->as_i64(), 2);
  }
}

// A two-engine Stockfish match at depth 1 with the first engine's Threads option.
std::string depth_one_match(int threads) {
  return "format = \"match\"\ngames = 2\nseed = 11\nconcurrency = 1\n"
         "[each]\ntc = \"10+0.1\"\ndepth = 1\nstart-timeout = 60000\n"
         "[[engine]]\nname = \"sf-a\"\ncmd = \"/usr/games/stockfish\"\n"
         "option = { Threads = " +
         std::to_string(threads) +
         " }\n"
         "[[engine]]\nname = \"sf-b\"\ncmd = \"/usr/games/stockfish\"\n";
}

void write_script(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
}

class CompareCommand : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("vantorelle-compare-e2e-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Plays the specification from the directory `name` under the test's directory into its
  // "run" directory (the same output key for every run, so it is no difference).
  fs::path play(const std::string& name, const std::string& spec) {
    fs::create_directories(dir_ / name);
    std::ofstream(dir_ / name / "match.toml") << spec << "[output]\ndir = \"run\"\n";
    auto outcome = run_program({"run", "match.toml"}, dir_ / name, kLimit);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return dir_ / name / "run";
  }

  fs::path dir_;
};

TEST_F(CompareCommand, RealRunsDifferOnlyInTheChangedOption) {
  auto one = play("one", depth_one_match(1));
  auto two = play("two", depth_one_match(2));

  auto self = run_program({"compare", one.string(), one.string()});
  EXPECT_EQ(self.status, 0) << self.err;
  EXPECT_NE(self.out.find("\nanchor: sf-a\n"), std::string::npos) << self.out;
  EXPECT_NE(self.out.find("\nconfiguration: 0 changed field(s), 0 performance-relevant\n"),
            std::string::npos)
      << self.out;

  auto changed = run_program({"compare", one.string(), two.string(), "--json"});
  auto report = vantorelle::json::parse(changed.out);
  ASSERT_TRUE(report) << changed.out << changed.err;
  const auto& differences = *report->find("config_differences")->as_array();
  ASSERT_EQ(differences.size(), 1u) << changed.out;
  EXPECT_EQ(*differences[0].find("path")->as_string(), "/engine/0/option/Threads");
  EXPECT_EQ(differences[0].find("baseline")->as_u64(), 1u);
  EXPECT_EQ(differences[0].find("current")->as_u64(), 2u);
  EXPECT_EQ(report->find("same_hardware")->as_bool(), true);
}

// The usual way an engine is tested: its build replaced in place, the opponent untouched. Each
// run records the engines' programs and names, and the comparison names the one that changed.
// Each engine is a small script that starts Stockfish, so its digest is taken long before the run
// ends however busy the machine; a line added to the anchor's makes another program of the same
// engine.
TEST_F(CompareCommand, AnAnchorRebuiltInPlaceIsNamed) {
  const fs::path anchor = dir_ / "sf-a.sh";
  const fs::path opponent = dir_ / "sf-b.sh";
  for (const fs::path& script : {anchor, opponent}) {
    write_script(script, "#!/bin/sh\nexec /usr/games/stockfish \"$@\"\n");
  }
  std::string spec = depth_one_match(1);
  spec.replace(spec.find("/usr/games/stockfish"), 20, anchor.string());
  spec.replace(spec.find("/usr/games/stockfish"), 20, opponent.string());
  // What each engine runs: its script, which chose the program, and Stockfish.
  const auto stockfish = vantorelle::platform::sha256_file("/usr/games/stockfish");
  ASSERT_TRUE(stockfish);
  auto digest_of = [&](const fs::path& script) -> std::optional<std::string> {
    auto digest = vantorelle::platform::sha256_file(script);
    if (!digest) return std::nullopt;
    return vantorelle::combined_sha256({*digest, *stockfish});
  };
  auto before = play("before", spec);
  auto anchor_before = digest_of(anchor);
  std::ofstream(anchor, std::ios::app) << "# rebuilt\n";
  auto after = play("after", spec);
  auto anchor_after = digest_of(anchor);
  auto opponent_digest = digest_of(opponent);
  ASSERT_TRUE(anchor_before && anchor_after && opponent_digest);

  auto json = run_program({"compare", before.string(), after.string(), "--json"});
  auto report = vantorelle::json::parse(json.out);
  ASSERT_TRUE(report) << json.out << json.err;
  const auto* baseline = report->find("baseline");
  ASSERT_NE(baseline, nullptr) << json.out;
  const auto* engines = baseline->find("engines");
  ASSERT_TRUE(engines != nullptr && engines->as_array() != nullptr) << json.out;
  ASSERT_EQ(engines->as_array()->size(), 2u) << json.out;
  std::string name;
  for (const auto& recorded : *engines->as_array()) {
    const auto* engine = recorded.find("name");
    const auto* sha256 = recorded.find("sha256");
    const auto* id_name = recorded.find("id_name");
    ASSERT_TRUE(engine && sha256 && id_name && engine->as_string() && sha256->as_string() &&
                id_name->as_string())
        << json.out;
    EXPECT_EQ(*sha256->as_string(),
              *engine->as_string() == "sf-a" ? *anchor_before : *opponent_digest);
    name = *id_name->as_string();
    EXPECT_TRUE(name.starts_with("Stockfish")) << name;
  }
  auto label = [&](const std::string& digest) { return name + " (" + digest.substr(0, 12) + ")"; };
  auto text = run_program({"compare", before.string(), after.string()});
  EXPECT_NE(text.out.find("\nengines:\n  sf-a's binary changed: " + label(*anchor_before) +
                          " \u2192 " + label(*anchor_after) + "\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("\n  sf-b's binary is unchanged: " + label(*opponent_digest) + "\n"),
            std::string::npos)
      << text.out;
}

// Runs that play two engines each, compared as `compare` is asked to.
class SlowCompareCommand : public CompareCommand {
 protected:
  // `field` of the engine `name` in the array `key` of the comparison of the two runs (JSON).
  std::optional<std::string> engine_field(const fs::path& baseline, const fs::path& current,
                                          const std::string& name, const std::string& field,
                                          bool in_baseline = false) {
    auto json = run_program({"compare", baseline.string(), current.string(), "--json"});
    auto report = vantorelle::json::parse(json.out);
    EXPECT_TRUE(report) << json.out << json.err;
    if (!report) return std::nullopt;
    const auto* run = in_baseline ? report->find("baseline") : &*report;
    const auto* engines = run == nullptr ? nullptr : run->find("engines");
    if (engines == nullptr || engines->as_array() == nullptr) return std::nullopt;
    for (const auto& engine : *engines->as_array()) {
      if (*engine.find("name")->as_string() != name) continue;
      const auto* value = engine.find(field);
      if (value == nullptr || value->as_string() == nullptr) return std::nullopt;
      return *value->as_string();
    }
    return std::nullopt;
  }
};

// An engine written in python is its script, however python3 is started: edited, it is a changed
// engine, untouched an unchanged one (the program python3 is recorded as before); and python3 is
// what ran in front of it, whatever launched it (a shell script with or without exec, stdbuf),
// which is what sets the floor its speed is judged at.
TEST_F(SlowCompareCommand, AScriptEngineIsItsScriptWhateverStartsIt) {
  std::ofstream(dir_ / "relay.py")
      << "import subprocess, sys\nsys.exit(subprocess.call(['/usr/games/stockfish']))\n";
  write_script(dir_ / "exec.sh", "#!/bin/sh\nexec /usr/bin/python3 relay.py\n");
  write_script(dir_ / "plain.sh", "#!/bin/sh\n/usr/bin/python3 relay.py\n");
  auto spec = [&](const std::string& cmd_and_args) {
    const std::string stockfish = "cmd = \"/usr/games/stockfish\"";
    std::string text = depth_one_match(1);
    text.replace(text.find(stockfish), stockfish.size(),
                 cmd_and_args + "\ndir = \"" + dir_.string() + "\"");
    return text;
  };
  for (const std::string launch : {"cmd = \"/usr/bin/python3\"\nargs = [\"relay.py\"]",
                                   "cmd = \"/usr/bin/env\"\nargs = [\"python3\", \"relay.py\"]"}) {
    SCOPED_TRACE(launch);
    const std::string name = launch.find("env") == std::string::npos ? "python3" : "env";
    auto one = play(name + "-1", spec(launch));
    auto two = play(name + "-2", spec(launch));
    std::ofstream(dir_ / "relay.py", std::ios::app) << "# edited\n";
    auto three = play(name + "-3", spec(launch));
    EXPECT_EQ(engine_field(one, two, "sf-a", "binary"), "unchanged");
    EXPECT_EQ(engine_field(two, three, "sf-a", "binary"), "changed");
    EXPECT_EQ(engine_field(two, three, "sf-b", "binary"), "unchanged");
    const auto interpreter = engine_field(one, two, "sf-a", "interpreter", true);
    EXPECT_TRUE(interpreter && interpreter->starts_with("python3")) << interpreter.value_or("none");
  }
  for (const std::string launch :
       {"cmd = \"./exec.sh\"", "cmd = \"./plain.sh\"",
        "cmd = \"/usr/bin/stdbuf\"\nargs = [\"-oL\", \"/usr/bin/python3\", \"relay.py\"]"}) {
    SCOPED_TRACE(launch);
    auto run = play("wrapped-" + std::to_string(launch.size()), spec(launch));
    const auto interpreter = engine_field(run, run, "sf-a", "interpreter", true);
    EXPECT_TRUE(interpreter && interpreter->starts_with("python3")) << interpreter.value_or("none");
    EXPECT_FALSE(engine_field(run, run, "sf-b", "interpreter", true));
  }
}

// A Stockfish match at depth 1 of `games` games, each engine started as its lines of TOML say
// (its cmd, args, dir), with `each` added to every engine.
std::string launched_match(const std::string& a, const std::string& b, int games = 2,
                           const std::string& each = "") {
  return "format = \"match\"\ngames = " + std::to_string(games) +
         "\nseed = 11\nconcurrency = 1\n[each]\ntc = \"10+0.1\"\ndepth = 1\n"
         "start-timeout = 60000\n" +
         each + "[[engine]]\nname = \"sf-a\"\n" + a + "\n[[engine]]\nname = \"sf-b\"\n" + b + "\n";
}

const std::string kStockfishCmd = "cmd = \"/usr/games/stockfish\"";

// The log of `run` as the previous release would have written it: each engine's identity its
// name, the digest of its command's file and the name it gave, nothing read of its processes.
void as_previous_release(const fs::path& run) {
  const fs::path log = run / "events.jsonl";
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::regex identity(
      R"re(\{"name":"([^"]*)","sha256":"[0-9a-f]{64}"(,"id_name":"[^"]*")?[^{}]*"command_sha256":"([0-9a-f]{64})"[^{}]*\})re");
  text = std::regex_replace(text, identity, R"({"name":"$1","sha256":"$3"$2})");
  std::ofstream(log, std::ios::trunc) << text;
}

// Helpers that come and go beside an engine are no part of it: behind a wrapper that keeps a
// watchdog loop running, restarted for each of 30 games, an untouched Stockfish is unchanged
// between two runs, and neither run records another program of it.
TEST_F(SlowCompareCommand, AWatchdogBesideAnEngineChangesNothing) {
  write_script(dir_ / "watched.sh",
               "#!/bin/sh\n(while :; do sleep 0.01; done) &\nsleep 0.3 &\n"
               "exec /usr/games/stockfish \"$@\"\n");
  const std::string spec =
      launched_match("cmd = \"" + (dir_ / "watched.sh").string() + "\"", kStockfishCmd, 30,
                     "restart = \"on\"\n");
  auto one = play("one", spec);
  auto two = play("two", spec);
  EXPECT_EQ(engine_field(one, two, "sf-a", "binary"), "unchanged");
  for (const fs::path& run : {one, two}) {
    auto json = run_program({"compare", run.string(), run.string(), "--json"});
    EXPECT_EQ(json.out.find("changed_at_game"), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find("sha256_varied"), std::string::npos) << json.out;
  }
}

// An engine of two python files: its module edited, it is another engine; untouched, the same.
TEST_F(SlowCompareCommand, AnEditedModuleMakesAnotherEngine) {
  std::ofstream(dir_ / "main.py") << "import engine_core\nengine_core.run()\n";
  std::ofstream(dir_ / "engine_core.py")
      << "import subprocess, sys\n"
         "def run():\n    sys.exit(subprocess.call(['/usr/games/stockfish']))\n";
  const std::string spec = launched_match(
      "cmd = \"/usr/bin/python3\"\nargs = [\"main.py\"]\ndir = \"" + dir_.string() + "\"",
      kStockfishCmd);
  auto one = play("one", spec);
  auto two = play("two", spec);
  std::ofstream(dir_ / "engine_core.py", std::ios::app) << "# tuned\n";
  auto three = play("three", spec);
  EXPECT_EQ(engine_field(one, two, "sf-a", "binary"), "unchanged");
  EXPECT_EQ(engine_field(two, three, "sf-a", "binary"), "changed");
  EXPECT_EQ(engine_field(two, three, "sf-b", "binary"), "unchanged");
}

// A compiled launcher that sets the engine going and replaces itself with it is part of it: a
// rebuilt launcher is another engine.
TEST_F(SlowCompareCommand, ARebuiltLauncherMakesAnotherEngine) {
  const fs::path launcher = dir_ / "launcher";
  fs::copy_file("/usr/bin/env", launcher);
  const std::string spec = launched_match(
      "cmd = \"" + launcher.string() + "\"\nargs = [\"/usr/games/stockfish\"]", kStockfishCmd);
  auto one = play("one", spec);
  auto two = play("two", spec);
  std::ofstream(launcher, std::ios::app) << "rebuilt";
  auto three = play("three", spec);
  EXPECT_EQ(engine_field(one, two, "sf-a", "binary"), "unchanged");
  EXPECT_EQ(engine_field(two, three, "sf-a", "binary"), "changed");
}

// Against a log of the previous release, which recorded the digest of each command's file alone,
// a run compares by that: untouched engines behind a shell wrapper and a python relay are
// unchanged, so the score against the opponent is judged, and an edited wrapper is changed.
TEST_F(SlowCompareCommand, ALogOfThePreviousReleaseComparesByTheCommandsFile) {
  write_script(dir_ / "sf.sh", "#!/bin/sh\nexec /usr/games/stockfish \"$@\"\n");
  std::ofstream(dir_ / "relay.py")
      << "import subprocess, sys\nsys.exit(subprocess.call(['/usr/games/stockfish']))\n";
  const std::string dir = "\ndir = \"" + dir_.string() + "\"";
  const std::string spec = launched_match("cmd = \"./sf.sh\"" + dir,
                                          "cmd = \"/usr/bin/python3\"\nargs = [\"relay.py\"]" + dir);
  auto old = play("old", spec);
  as_previous_release(old);
  {
    std::ifstream in(old / "events.jsonl");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(text.find("\"engines\":[{"), std::string::npos) << text;
    ASSERT_EQ(text.find("processes_read"), std::string::npos) << text;
  }
  auto now = play("now", spec);
  for (const std::string name : {"sf-a", "sf-b"}) {
    EXPECT_EQ(engine_field(old, now, name, "binary"), "unchanged") << name;
    EXPECT_EQ(engine_field(now, old, name, "binary"), "unchanged") << name;
  }
  auto text = run_program({"compare", old.string(), now.string()});
  EXPECT_NE(text.out.find("the baseline run recorded only the command's file"), std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("changed opponent"), std::string::npos) << text.out;
  std::ofstream(dir_ / "sf.sh", std::ios::app) << "# edited\n";
  auto edited = play("edited", spec);
  EXPECT_EQ(engine_field(old, edited, "sf-a", "binary"), "changed");
  EXPECT_EQ(engine_field(old, edited, "sf-b", "binary"), "unchanged");
}

const std::string kFixtures = VANTORELLE_TEST_FIXTURES "/compare/";

TEST(CompareFixtures, AClearLossIsARegressionWithEnvironmentValuesMasked) {
  auto text = run_program({"compare", kFixtures + "baseline", kFixtures + "current"});
  EXPECT_EQ(text.status, 1);
  EXPECT_TRUE(text.out.starts_with("Regression (speed not judged: no timed moves)\nanchor: A\n"))
      << text.out;
  EXPECT_NE(text.out.find("  /engine/0/env/LICENSE_TOKEN: <redacted> \u2192 <redacted>\n"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("secret"), std::string::npos);
  EXPECT_EQ(text.err, "Error: run comparison detected a regression\n");

  auto json = run_program({"compare", kFixtures + "baseline", kFixtures + "current", "--json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out.find("secret"), std::string::npos);
  auto report = vantorelle::json::parse(json.out);
  ASSERT_TRUE(report) << json.out;
  EXPECT_EQ(*report->find("verdict")->as_string(), "regression");
}

TEST(CompareFixtures, ARunComparedWithItselfPasses) {
  auto outcome = run_program({"compare", kFixtures + "current", kFixtures + "current"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(outcome.out.starts_with("Pass (speed not judged: no timed moves)\n")) << outcome.out;
  EXPECT_NE(outcome.out.find("\nwarning: baseline and current are the same run ("),
            std::string::npos)
      << outcome.out;
}

// A failure names both runs and the file of the run that could not be read.
TEST(CompareFixtures, ErrorsNameBothRunsAndTheFileThatWasMissing) {
  const fs::path dir =
      fs::temp_directory_path() / ("vantorelle-compare-missing-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "empty");
  fs::create_directories(dir / "no-log");
  fs::copy_file(kFixtures + "current/config.toml", dir / "no-log/config.toml");
  const std::string baseline = kFixtures + "baseline";
  struct Case {
    std::string current;
    std::string causes;
  };
  const std::vector<Case> cases = {
      {"/nonexistent/run",
       "    0: reading /nonexistent/run/config.toml\n"
       "    1: No such file or directory\n"},
      {(dir / "empty").string(), "    0: reading " + (dir / "empty/config.toml").string() +
                                     "\n    1: No such file or directory\n"},
      {(dir / "no-log").string(), "    0: reading " + (dir / "no-log/events.jsonl").string() +
                                      "\n    1: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    auto outcome = run_program({"compare", baseline, c.current});
    EXPECT_EQ(outcome.status, 1) << c.current;
    EXPECT_EQ(outcome.err, "Error: comparing '" + baseline + "' with '" + c.current +
                               "'\n\nCaused by:\n" + c.causes)
        << c.current;
  }
  fs::remove_all(dir);
}

}  // namespace
