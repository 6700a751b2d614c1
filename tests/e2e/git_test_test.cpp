// The git-test subcommand of the built program: two revisions of a tiny engine built from a
// scratch repository, played against each other, and the builds reused on the next run.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "../core/gittest/scratch_repo.hpp"
#include "program.hpp"
#include "run_front_support.hpp"
#include "util/json_reader.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vantorelle::e2e::Outcome;
using vantorelle::e2e::slurp;
using vantorelle::testing::ScratchRepo;

// Both profiles are named exactly Baseline and Candidate; git-test looks for entries with those
// names, and a later test renames the baseline entry to show the error this gives.
const char* kTemplate =
    "games = 2\n"
    "[[engine]]\nname = \"Baseline\"\ncmd = \"placeholder\"\nst = 0.05\ntimemargin = 1000\n"
    "[[engine]]\nname = \"Candidate\"\ncmd = \"placeholder\"\nst = 0.05\ntimemargin = 1000\n";

// Each test gets a fresh ScratchRepo named "git-test-e2e". Its root is the working directory for
// every run. The expected reports show that v1 resolves to repo_.first and main to repo_.second.
class GitTestCommand : public ::testing::Test {
 protected:
  // Both files are written before any test body runs, because git_test passes them by relative
  // name from the repo root.
  GitTestCommand() : repo_("git-test-e2e") {
    vantorelle::testing::write_text(repo_.root / "template.toml", kTemplate);
    vantorelle::testing::write_text(repo_.root / "build.toml", vantorelle::testing::kCompileSpec);
  }

  // Every path in the command line is relative ("engine", "cache", "out") and resolves against
  // repo_.root, where the program runs. Extra flags go after the fixed ones, and each run may take
  // up to 180 s.
  Outcome git_test(const std::string& baseline, const std::string& candidate,
                   std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {
        "git-test", "template.toml", "--repo",   "engine",       "--baseline",
        baseline,   "--candidate",   candidate,  "--build-spec", "build.toml",
        "--cache",  "cache",         "--output", "out"};
    args.insert(args.end(), extra.begin(), extra.end());
    return vantorelle::e2e::run_program(args, repo_.root, 180s);
  }

  // The reports abbreviate a commit to its first 12 characters, so the expected strings are built
  // the same way.
  std::string short_id(const std::string& commit) const { return commit.substr(0, 12); }

  ScratchRepo repo_;
};

TEST_F(GitTestCommand, BuildsBothPlaysAndThenReusesTheBuilds) {
  // The baseline is tag v1 and the candidate is branch main. This first run builds both and plays
  // the two games of the template.
  Outcome first = git_test("v1", "main");
  ASSERT_EQ(first.status, 0) << first.err;
  // The report must open in exactly this order: both revisions with their abbreviated commits, the
  // provenance path, and the summary with its middle dot. The list of changes between the
  // revisions follows.
  std::string expected_head = "baseline: v1 (" + short_id(repo_.first) + ")\ncandidate: main (" +
                              short_id(repo_.second) +
                              ")\nprovenance: out/git-provenance.json\n"
                              "test complete: 2 games \u00b7 completed\nchanges:\n";
  EXPECT_TRUE(first.out.starts_with(expected_head)) << first.out;
  // engine.cpp appears in the change list under "changes:".
  EXPECT_NE(first.out.find("engine.cpp"), std::string::npos) << first.out;
  std::string provenance = slurp(repo_.root / "out" / "git-provenance.json");
  EXPECT_TRUE(provenance.starts_with("{\n  \"schema_version\": 1,\n  \"success\": true,"));
  EXPECT_TRUE(provenance.ends_with("}"));
  EXPECT_TRUE(fs::exists(repo_.root / "out" / "games.pgn"));

  // The second run uses the same refs into the same cache and output, this time with --json.
  Outcome second = git_test("v1", "main", {"--json"});
  ASSERT_EQ(second.status, 0) << second.err;
  // The provenance of the first run is this command's own file, not a stranger in the directory.
  EXPECT_EQ(second.err.find("git-provenance.json"), std::string::npos) << second.err;
  // With --json, stdout is the provenance file verbatim plus one newline.
  EXPECT_EQ(second.out, slurp(repo_.root / "out" / "git-provenance.json") + "\n");
  // Every "cached" field must be true and none false, so neither revision was built a second time.
  EXPECT_NE(second.out.find("\"cached\": true"), std::string::npos);
  EXPECT_EQ(second.out.find("\"cached\": false"), std::string::npos);
}

TEST_F(GitTestCommand, SameCommitUnderTwoNamesBuildsOnceAndPrepareOnlyPlaysNothing) {
  // "main" and the full hash of repo_.second name one commit. --prepare-only stops after the
  // builds.
  Outcome prepared = git_test("main", repo_.second, {"--prepare-only"});
  ASSERT_EQ(prepared.status, 0) << prepared.err;
  std::string id = short_id(repo_.second);
  // The provenance file sits in the cache, named after both abbreviated commits. The path is
  // canonicalised because the report prints it in full.
  fs::path provenance =
      fs::canonical(repo_.root / "cache") / "provenance" / (id + "-" + id + ".json");
  const std::string note = "note: baseline main and candidate " + repo_.second +
                           " are one revision (" + id + "): the test plays it against itself\n";
  // The candidate is marked [cached] because the baseline build of the same commit, made moments
  // earlier in this run, serves it. The note goes to both stdout and stderr.
  EXPECT_EQ(prepared.out, "baseline: main (" + id + ")\ncandidate: " + repo_.second + " (" + id +
                              ") [cached]\n" + note + "provenance: " + provenance.string() +
                              "\nbuilds prepared; tournament not started\n");
  EXPECT_EQ(prepared.err, note);
  // No tournament was played, so the provenance records "run" as null and no output directory
  // exists.
  EXPECT_NE(slurp(provenance).find("\"run\": null"), std::string::npos);
  EXPECT_FALSE(fs::exists(repo_.root / "out"));
  // Exactly one build record means the shared commit was built once.
  EXPECT_EQ(std::distance(fs::directory_iterator(repo_.root / "cache" / "records"),
                          fs::directory_iterator()),
            1);
}

TEST_F(GitTestCommand, FailsBeforeBuildingWithClearErrors) {
  // The system temp directory is used as the working directory, so "." is no git repository and
  // git's own failure is reported with status 1.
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

  // The entry is now named 'baseline' in lower case. The profile match is exact, so even
  // --prepare-only fails before any build.
  vantorelle::testing::write_text(repo_.root / "template.toml",
                                  "[[engine]]\nname = \"baseline\"\ncmd = \"x\"\n");
  Outcome unnamed = git_test("v1", "main", {"--prepare-only"});
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_EQ(unnamed.err,
            "Error: baseline engine profile 'Baseline' is not explicitly named in the config (it "
            "names 'baseline'): give the entry that plays the baseline build `name = "
            "\"Baseline\"`, or name one of the entries with `--baseline-engine`\n");
}

// A build that cannot start stops the test with its tournament open, and the error says how to go
// on: resume, or, as no game was played, the same git-test again, which then plays.
TEST_F(GitTestCommand, AnEngineThatCannotStartSaysHowToGoOn) {
  // The appended key falls under the last [[engine]] table, so only Candidate receives --exit-on
  // uci. It quits during the handshake with status 3, as the expected error shows.
  vantorelle::testing::write_text(repo_.root / "template.toml",
                                  std::string(kTemplate) + "args = [\"--exit-on\", \"uci\"]\n");
  Outcome stopped = git_test("v1", "main");
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(
      stopped.err,
      "Error: the git-test tournament in out stopped before its end; once the cause below is "
      "mended, continue it with: vantorelle resume out (its provenance is written when it "
      "finishes), or, as no game was played, run this git-test again\n\nCaused by:\n    0: playing "
      "game 1 (Baseline vs Candidate)\n    1: engine 'Candidate': engine exited during "
      "handshake (exit status 3); it wrote nothing\n");
  // With the template restored and no game played in the failed run, the same command is accepted
  // into the same output and completes.
  vantorelle::testing::write_text(repo_.root / "template.toml", kTemplate);
  Outcome again = git_test("v1", "main");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("test complete: 2 games \u00b7 completed\n"), std::string::npos)
      << again.out;
}

// git-test killed during its tournament: a re-run into its directory names the command that
// continues it, and the resumed tournament ends with the provenance of the commits it tests.
class SlowGitTestResume : public vantorelle::testing::RunFrontTest {
 protected:
  // Four games with 150 ms delays and one second per move last long enough for the test to kill
  // the run after the first game ends.
  SlowGitTestResume() : repo_("git-test-resume") {
    vantorelle::testing::write_text(
        repo_.root / "template.toml",
        "games = 4\nmaxmoves = 8\n[[engine]]\nname = \"Baseline\"\ncmd = \"placeholder\"\n"
        "args = [\"--delay\", \"150\"]\nst = 1\n[[engine]]\nname = \"Candidate\"\n"
        "cmd = \"placeholder\"\nargs = [\"--delay\", \"150\"]\nst = 1\n");
    vantorelle::testing::write_text(repo_.root / "build.toml", vantorelle::testing::kCompileSpec);
  }
  // The output "out" is relative, so it lands in the fixture's working directory dir_. Every repo
  // path is absolute because the program does not run from the repo root.
  std::vector<std::string> git_test_args() const {
    const std::string root = repo_.root.string();
    return {"git-test",     root + "/template.toml",
            "--repo",       root + "/engine",
            "--baseline",   "v1",
            "--candidate",  "main",
            "--build-spec", root + "/build.toml",
            "--cache",      root + "/cache",
            "--output",     "out"};
  }
  ScratchRepo repo_;
};

TEST_F(SlowGitTestResume, AResumedRunEndsWithItsProvenance) {
  auto child = start(git_test_args());
  // The test waits until the event log under out records one game_ended, so the tournament has
  // started but is not finished.
  ASSERT_TRUE(log_reaches("out", "game_ended", 1));
  // The negative pid signals the whole process group led by the child, so the engines it started
  // die with it.
  ASSERT_EQ(::kill(-child.pid(), SIGKILL), 0);
  (void)finish(child);
  // A killed run leaves only the pending provenance, with no run summary.
  EXPECT_FALSE(fs::exists(dir_ / "out" / "git-provenance.json"));
  EXPECT_NE(slurp(dir_ / "out" / "git-provenance.pending.json").find("\"run\": null"),
            std::string::npos);

  // A second git-test into the same output is refused with status 1, because a game was already
  // played.
  Outcome again = run(git_test_args());
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err,
            "Error: out holds an unfinished git-test tournament; continue it with: vantorelle "
            "resume out (its provenance is written when it finishes), or choose another "
            "--output\n");

  // resume finishes the tournament. It then writes the final provenance with both commits and a
  // summary of all 4 games, and removes the pending file.
  Outcome resumed = run({"resume", "out"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  auto provenance = vantorelle::json::parse(slurp(dir_ / "out" / "git-provenance.json"));
  ASSERT_TRUE(provenance) << slurp(dir_ / "out" / "git-provenance.json");
  EXPECT_EQ(*provenance->find("baseline")->find("commit")->as_string(), repo_.first);
  EXPECT_EQ(*provenance->find("candidate")->find("commit")->as_string(), repo_.second);
  const auto* run_summary = provenance->find("run");
  ASSERT_TRUE(run_summary && run_summary->find("games"))
      << slurp(dir_ / "out" / "git-provenance.json");
  EXPECT_EQ(run_summary->find("games")->as_u64(), 4u);
  EXPECT_EQ(*run_summary->find("stop_cause")->as_string(), "completed");
  EXPECT_FALSE(fs::exists(dir_ / "out" / "git-provenance.pending.json"));
}

}  // namespace
