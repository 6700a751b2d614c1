// The examples of README.md, run as a reader would run them: each fenced block after a line
// "<!-- example: NAME -->" is taken from the README as it stands, written to the file the text
// names, and the command shown beside it is run by the built program.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../core/gittest/scratch_repo.hpp"
#include "program.hpp"
#include "util/json_reader.hpp"

namespace vantorelle::readme_examples {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::Outcome;
using e2e::run_program;
using e2e::slurp;

// The text of the fenced block after the example's marker, without its fences.
std::string example(const std::string& name) {
  const std::string readme = slurp(fs::path(VANTORELLE_SOURCE_ROOT) / "README.md");
  const std::string marker = "<!-- example: " + name + " -->\n```";
  const size_t at = readme.find(marker);
  EXPECT_NE(at, std::string::npos) << "no example " << name << " in README.md";
  if (at == std::string::npos) return "";
  const size_t body = readme.find('\n', at + marker.size()) + 1;
  const size_t end = readme.find("```", body);
  return readme.substr(body, end - body);
}

// The arguments of a one-line command example, without the program's name and anything from a
// redirection on.
std::vector<std::string> command(const std::string& name) {
  std::istringstream words(example(name));
  std::vector<std::string> args;
  std::string word;
  words >> word;
  EXPECT_EQ(word, "vantorelle") << name;
  while (words >> word && word != "<") args.push_back(word);
  return args;
}

fs::path fresh(const std::string& name) {
  return testing::fresh_dir("readme-" + name);
}

TEST(ReadmeExamples, TheSpsaSpecificationTunesAnEngine) {
  const fs::path dir = fresh("spsa");
  testing::write_text(dir / "spsa.toml", example("spsa-spec"));
  testing::write_text(dir / "match.toml",
                      "[[engine]]\nname = \"candidate\"\ncmd = \"" VANTORELLE_TOOL_FAKE_ENGINE
                      "\"\nst = 0.05\n[[engine]]\nname = \"opponent\"\ncmd = "
                      "\"" VANTORELLE_TOOL_FAKE_ENGINE "\"\nst = 0.05\n");
  Outcome tuned = run_program(command("spsa-command"), dir, 180s);
  EXPECT_EQ(tuned.status, 0) << tuned.err;
  // Each iteration passes the preflight; what it warns of (`st` without `timemargin` here) is
  // said once for the whole tuning.
  const std::string warned = "[engine.st_without_timemargin] engine[0].timemargin";
  const size_t at = tuned.err.find(warned);
  EXPECT_NE(at, std::string::npos) << tuned.err;
  EXPECT_EQ(tuned.err.find(warned, at + 1), std::string::npos) << tuned.err;
  EXPECT_TRUE(fs::exists(dir / "tune" / "spsa-state.json"));
  EXPECT_TRUE(fs::exists(dir / "tune" / "iteration-0002" / "events.jsonl"));
  fs::remove_all(dir);
}

TEST(ReadmeExamples, TheWorkerRequestIsAnswered) {
  if (!fs::exists("/usr/games/stockfish")) GTEST_SKIP() << "stockfish is not installed";
  const fs::path dir = fresh("worker");
  testing::write_text(dir / "request.json", example("worker-request"));
  Outcome answered = run_program(command("worker-command"), dir, 180s, "exec <request.json");
  EXPECT_EQ(answered.status, 0) << answered.err;
  auto response = json::parse(answered.out);
  ASSERT_TRUE(response) << answered.out;
  EXPECT_EQ(response->find("success")->as_bool(), true) << answered.out;
  EXPECT_EQ(response->find("games")->as_u64(), 2u);
  EXPECT_TRUE(fs::exists(dir / "jobs" / "try-1" / "worker-request.json"));
  fs::remove_all(dir);
}

TEST(SlowReadmeExamples, TheGitTestExampleBuildsAndPlaysTwoRevisions) {
  testing::ScratchRepo repo("readme-git-test");
  testing::write_text(repo.root / "build.toml", example("git-test-build"));
  testing::write_text(repo.root / "template.toml", example("git-test-template"));
  Outcome tested = run_program(command("git-test-command"), repo.root, 300s);
  ASSERT_EQ(tested.status, 0) << tested.err;
  // The template plays as written: no setting the preflight would warn of.
  EXPECT_EQ(tested.err.find("warning"), std::string::npos) << tested.err;
  auto provenance = json::parse(slurp(repo.root / "out" / "git-provenance.json"));
  ASSERT_TRUE(provenance);
  EXPECT_EQ(*provenance->find("baseline")->find("commit")->as_string(), repo.first);
  EXPECT_EQ(*provenance->find("candidate")->find("commit")->as_string(), repo.second);
  EXPECT_EQ(provenance->find("run")->find("games")->as_u64(), 2u);
}

}  // namespace
}  // namespace vantorelle::readme_examples
