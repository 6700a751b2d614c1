// The git-test subcommand of the built program: two revisions of a tiny engine built from a
// scratch repository, played against each other, and the builds reused on the next run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "../core/gittest/scratch_repo.hpp"
#include "program.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vantorelle::e2e::Outcome;
using vantorelle::e2e::slurp;
using vantorelle::testing::ScratchRepo;

const char* kTemplate =
    "games = 2\n"
    "[[engine]]\nname = \"Baseline\"\ncmd = \"placeholder\"\nst = 0.05\ntimemargin = 1000\n"
    "[[engine]]\nname = \"Candidate\"\ncmd = \"placeholder\"\nst = 0.05\ntimemargin = 1000\n";

class GitTestCommand : public ::testing::Test {
 protected:
  GitTestCommand() : repo_("git-test-e2e") {
    vantorelle::testing::write_text(repo_.root / "template.toml", kTemplate);
    vantorelle::testing::write_text(repo_.root / "build.toml", vantorelle::testing::kCompileSpec);
  }

  Outcome git_test(const std::string& baseline, const std::string& candidate,
                   std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {
        "git-test", "template.toml", "--repo",   "engine",       "--baseline",
        baseline,   "--candidate",   candidate,  "--build-spec", "build.toml",
        "--cache",  "cache",         "--output", "out"};
    args.insert(args.end(), extra.begin(), extra.end());
    return vantorelle::e2e::run_program(args, repo_.root, 180s);
  }

  std::string short_id(const std::string& commit) const { return commit.substr(0, 12); }

  ScratchRepo repo_;
};

TEST_F(GitTestCommand, BuildsBothPlaysAndThenReusesTheBuilds) {
  Outcome first = git_test("v1", "main");
  ASSERT_EQ(first.status, 0) << first.err;
  std::string expected_head = "baseline: v1 (" + short_id(repo_.first) + ")\ncandidate: main (" +
                              short_id(repo_.second) +
                              ")\nprovenance: out/git-provenance.json\n"
                              "test complete: 2 games \u00b7 completed\nchanges:\n";
  EXPECT_TRUE(first.out.starts_with(expected_head)) << first.out;
  EXPECT_NE(first.out.find("engine.cpp"), std::string::npos) << first.out;
  std::string provenance = slurp(repo_.root / "out" / "git-provenance.json");
  EXPECT_TRUE(provenance.starts_with("{\n  \"schema_version\": 1,\n  \"success\": true,"));
  EXPECT_TRUE(provenance.ends_with("}"));
  EXPECT_TRUE(fs::exists(repo_.root / "out" / "games.pgn"));

  Outcome second = git_test("v1", "main", {"--json"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, slurp(repo_.root / "out" / "git-provenance.json") + "\n");
  EXPECT_NE(second.out.find("\"cached\": true"), std::string::npos);
  EXPECT_EQ(second.out.find("\"cached\": false"), std::string::npos);
}

TEST_F(GitTestCommand, SameCommitUnderTwoNamesBuildsOnceAndPrepareOnlyPlaysNothing) {
  Outcome prepared = git_test("main", repo_.second, {"--prepare-only"});
  ASSERT_EQ(prepared.status, 0) << prepared.err;
  std::string id = short_id(repo_.second);
  fs::path provenance =
      fs::canonical(repo_.root / "cache") / "provenance" / (id + "-" + id + ".json");
  EXPECT_EQ(prepared.out, "baseline: main (" + id + ")\ncandidate: " + repo_.second + " (" + id +
                              ") [cached]\nprovenance: " + provenance.string() +
                              "\nbuilds prepared; tournament not started\n");
  EXPECT_NE(slurp(provenance).find("\"run\": null"), std::string::npos);
  EXPECT_FALSE(fs::exists(repo_.root / "out"));
  EXPECT_EQ(std::distance(fs::directory_iterator(repo_.root / "cache" / "records"),
                          fs::directory_iterator()),
            1);
}

TEST_F(GitTestCommand, FailsBeforeBuildingWithClearErrors) {
  Outcome not_repo = vantorelle::e2e::run_program(
      {"git-test", "template.toml", "--repo", ".", "--baseline", "main", "--candidate", "main",
       "--build-spec", "build.toml", "--cache", "cache", "--output", "out"},
      fs::temp_directory_path(), 60s);
  EXPECT_EQ(not_repo.status, 1);
  EXPECT_TRUE(not_repo.err.starts_with("Error: git failed: ")) << not_repo.err;

  // The parser takes a value beginning with "-" only in the joined form.
  Outcome dash = vantorelle::e2e::run_program(
      {"git-test", "template.toml", "--repo", "engine", "--baseline=-x", "--candidate", "main",
       "--build-spec", "build.toml", "--cache", "cache", "--output", "out"},
      repo_.root, 60s);
  EXPECT_EQ(dash.status, 1);
  EXPECT_EQ(dash.err, "Error: invalid ref '-x': a ref must not begin with '-'\n");
  EXPECT_FALSE(fs::exists(repo_.root / "cache"));

  vantorelle::testing::write_text(repo_.root / "template.toml",
                                  "[[engine]]\nname = \"baseline\"\ncmd = \"x\"\n");
  Outcome unnamed = git_test("v1", "main", {"--prepare-only"});
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_EQ(unnamed.err,
            "Error: baseline engine profile 'Baseline' is not explicitly named in the config\n");
}

}  // namespace
