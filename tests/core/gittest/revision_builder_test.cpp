/*
 * Runs build_revision against a fresh scratch repository in each test. The first build of a commit
 * makes a worktree under the cache and a record named by the short commit and spec key. Later
 * calls reuse that record only while the worktree, commit and artifact still match it. Tests
 * damage the worktree, record or artifact path between calls and check that the next call
 * rebuilds, then reuses again. Other tests cover failing, timed-out and misconfigured builds and
 * the message each gives.
 */
#include "gittest/revision_builder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include "platform/file_digest.hpp"
#include "platform/read_file.hpp"
#include "scratch_repo.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;
using testing::ScratchRepo;

// A parse failure is reported as a test failure, but a default BuildSpec is still returned, so the
// test goes on and shows how the builder answers it.
BuildSpec spec_of(const std::string& text) {
  auto spec = parse_build_spec(text);
  EXPECT_TRUE(spec) << spec.error();
  return spec.value_or(BuildSpec{});
}

class RevisionBuilder : public ::testing::Test {
 protected:
  // Every test gets its own repository. cache_ is only a path until request creates it under that
  // repository's root.
  RevisionBuilder() : repo_("revision-builder"), cache_(repo_.root / "cache") {}
  RevisionRequest request(const std::string& ref, const std::string& commit) const {
    // canonical fails on a missing path, so the directory is made first. Resolving links in the
    // temp path lets paths the builder returns compare equal to the ones built here.
    fs::create_directories(cache_);
    return {repo_.repo, ref, commit, fs::canonical(cache_)};
  }
  ScratchRepo repo_;
  fs::path cache_;
};

TEST_F(RevisionBuilder, BuildsOnceAndThenReusesTheRecord) {
  BuildSpec spec = spec_of(testing::kCompileSpec);
  auto built = build_revision(request("main", repo_.second), spec);
  ASSERT_TRUE(built) << built.error().chain().front();
  EXPECT_FALSE(built->cached);
  // The worktree is named by the first 12 characters of the commit id.
  fs::path worktree = fs::canonical(cache_) / "worktrees" / repo_.second.substr(0, 12);
  EXPECT_EQ(built->worktree, worktree);
  EXPECT_EQ(built->artifact, worktree / "engine");

  // Same commit under another ref name: the record is reused. The ref in the result is the one
  // asked now, while elapsed_ms is the stored one from the first build.
  auto again = build_revision(request("other-name", repo_.second), spec);
  ASSERT_TRUE(again) << again.error().chain().front();
  EXPECT_TRUE(again->cached);
  EXPECT_EQ(again->requested_ref, "other-name");
  EXPECT_EQ(again->elapsed_ms, built->elapsed_ms);
}

TEST_F(RevisionBuilder, RebuildsWhenTheStoredRecordPointsOutsideItsWorktree) {
  BuildSpec spec = spec_of(testing::kCompileSpec);
  auto built = build_revision(request("main", repo_.second), spec);
  ASSERT_TRUE(built);
  fs::path outside = repo_.root / "planted";
  testing::write_text(outside, "#!/bin/sh\n");
  // Records live under records/ as `<short commit>-<spec key>.json`.
  fs::path record_file = fs::canonical(cache_) / "records" /
                         (repo_.second.substr(0, 12) + "-" + build_spec_key(spec) + ".json");
  auto text = platform::read_file(record_file);
  ASSERT_TRUE(text);
  std::string edited = *text;
  // Swapping the artifact path in the stored JSON points the record at a file outside the
  // worktree. The builder must not reuse it, and must rebuild at the original path.
  auto at = edited.find(built->artifact.string());
  edited.replace(at, built->artifact.string().size(), outside.string());
  testing::write_text(record_file, edited);

  auto again = build_revision(request("main", repo_.second), spec);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->cached);
  EXPECT_EQ(again->artifact, built->artifact);
}

// A cached build is reused only while its worktree is clean at the commit and its artifact is the
// file that build made; anything else is rebuilt from restored sources.
TEST_F(RevisionBuilder, RebuildsFromCleanSourcesWhenTheCacheCannotBeTrusted) {
  // Each case damages a finished build in one way. The loop then checks that the next call
  // rebuilds and that the call after it reuses the rebuild.
  struct Case {
    const char* name;
    void (*damage)(const ScratchRepo& repo, const fs::path& worktree, const fs::path& record);
  };
  const Case cases[] = {
      {"checkout cut short",
       [](const ScratchRepo& repo, const fs::path& worktree, const fs::path&) {
         // What a `git worktree add` killed during its checkout leaves: HEAD set, files missing.
         fs::remove_all(worktree);
         // prune drops Git's registration of the deleted worktree, so `worktree add` can use the
         // same path again.
         testing::git(repo.repo, {"worktree", "prune"});
         testing::git(repo.repo, {"worktree", "add", "--no-checkout", "--detach", worktree.string(),
                                  repo.second});
       }},
      {"tracked file removed", [](const ScratchRepo&, const fs::path& worktree,
                                  const fs::path&) { fs::remove(worktree / "engine.cpp"); }},
      {"artifact replaced by hand",
       [](const ScratchRepo&, const fs::path& worktree, const fs::path&) {
         // The path and name stay the same and only the bytes differ, so only the stored digest
         // can reveal the swap.
         testing::write_text(worktree / "engine", "#!/bin/sh\nexec another-engine\n");
       }},
      {"record without the artifact digest",
       [](const ScratchRepo&, const fs::path&, const fs::path& record) {
         auto text = platform::read_file(record);
         ASSERT_TRUE(text);
         // The text before the artifact_size entry is kept and the object closed, so that field
         // and every field after it are lost from the record.
         testing::write_text(record, text->substr(0, text->find(",\n  \"artifact_size\"")) + "\n}");
       }},
  };
  BuildSpec spec = spec_of(testing::kCompileSpec);
  fs::create_directories(cache_);
  const fs::path worktree = fs::canonical(cache_) / "worktrees" / repo_.second.substr(0, 12);
  const fs::path record = fs::canonical(cache_) / "records" /
                          (repo_.second.substr(0, 12) + "-" + build_spec_key(spec) + ".json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // On the first pass this is a fresh build. On later passes it reuses the record the previous
    // pass left.
    ASSERT_TRUE(build_revision(request("main", repo_.second), spec));
    c.damage(repo_, worktree, record);
    auto rebuilt = build_revision(request("main", repo_.second), spec);
    ASSERT_TRUE(rebuilt) << rebuilt.error().one_line();
    EXPECT_FALSE(rebuilt->cached);
    // An empty status over tracked files shows the sources were restored to the commit. The
    // untracked artifact is excluded by the flag.
    EXPECT_EQ(testing::git(worktree, {"status", "--porcelain", "--untracked-files=no"}), "");
    // value_or turns an unreadable artifact into a mismatch rather than an empty optional, so the
    // check still fails plainly.
    EXPECT_EQ(rebuilt->artifact_sha256,
              platform::sha256_file(rebuilt->artifact).value_or("unreadable"));
    // The rebuilt state must itself be trusted on the next call.
    auto again = build_revision(request("main", repo_.second), spec);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->cached);
  }
}

// A link planted on the artifact path of a cached worktree, at the artifact or at a directory on
// the way, would have the build write through it to a file outside the cache. It is removed before
// the build: the file outside keeps its bytes and the build lands inside its worktree.
TEST_F(RevisionBuilder, ALinkPlantedOnTheArtifactPathIsRemovedBeforeTheBuild) {
  const fs::path outside = repo_.root / "outside";
  const struct {
    const char* name;
    std::string spec;
    fs::path link;    // below the worktree
    fs::path target;  // what the link leads to
  } cases[] = {
      {"the artifact itself", testing::kCompileSpec, "engine", outside / "victim"},
      {"a directory on the way",
       "cmd = \"/bin/sh\"\nargs = [\"-c\", \"mkdir -p out && c++ -o out/engine engine.cpp\"]\n"
       "artifact = \"out/engine\"\n",
       "out", outside},
  };
  fs::create_directories(cache_);
  const fs::path worktree = fs::canonical(cache_) / "worktrees" / repo_.second.substr(0, 12);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BuildSpec spec = spec_of(c.spec);
    ASSERT_TRUE(build_revision(request("main", repo_.second), spec));
    // outside is remade on each pass. In the first case the link leads to victim; in the second,
    // out/engine would resolve to outside/engine. Both files hold "precious" so any write through
    // a link would show.
    fs::remove_all(outside);
    fs::create_directories(outside);
    testing::write_text(outside / "victim", "precious");
    testing::write_text(outside / "engine", "precious");
    // The path holds the built artifact or the out directory, so it is cleared before the link is
    // placed.
    fs::remove_all(worktree / c.link);
    fs::create_symlink(c.target, worktree / c.link);

    auto rebuilt = build_revision(request("main", repo_.second), spec);
    ASSERT_TRUE(rebuilt) << rebuilt.error().one_line();
    EXPECT_FALSE(rebuilt->cached);
    // The artifact lands at its path inside the worktree, not where the link led.
    EXPECT_EQ(rebuilt->artifact, worktree / spec.artifact);
    EXPECT_FALSE(fs::is_symlink(worktree / c.link));
    EXPECT_EQ(platform::read_file(outside / "victim"), "precious");
    EXPECT_EQ(platform::read_file(outside / "engine"), "precious");
    auto again = build_revision(request("main", repo_.second), spec);
    ASSERT_TRUE(again) << again.error().one_line();
    EXPECT_TRUE(again->cached);
  }
}

// Variables that point Git elsewhere reach neither git-test's own Git calls nor the build.
TEST_F(RevisionBuilder, TheBuildDoesNotInheritRepositorySelectingVariables) {
  // Each variable is set to a path that is not a repository. The build's shell prints each one, or
  // "none" when unset, then KEPT from the spec's own env.
  const char* names[] = {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_CONFIG_KEY_0"};
  for (const char* name : names) ::setenv(name, (repo_.root / "elsewhere").c_str(), 1);
  auto built = build_revision(
      request("main", repo_.second),
      spec_of("cmd = \"/bin/sh\"\nargs = [\"-c\", \"echo ${GIT_DIR-none} ${GIT_WORK_TREE-none} "
              "${GIT_INDEX_FILE-none} ${GIT_CONFIG_KEY_0-none} $KEPT; : > e\"]\n"
              "artifact = \"e\"\nenv = { KEPT = \"kept\" }\n"));
  // They are unset before the assertions, since a failing ASSERT returns early and would leave
  // them set for later tests.
  for (const char* name : names) ::unsetenv(name);
  ASSERT_TRUE(built) << built.error().one_line();
  // Only KEPT reaches the build, so the spec's env is passed while the inherited Git variables are
  // dropped.
  EXPECT_EQ(built->stdout_tail, "none none none none kept\n");
}

struct FailureCase {
  const char* name;
  const char* spec;
  const char* message_start;  // of the outermost message, after the placeholders
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class RevisionBuilderFailure : public RevisionBuilder,
                               public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RevisionBuilderFailure, EndsWithAClearError) {
  auto built = build_revision(request("main", repo_.second), spec_of(GetParam().spec));
  ASSERT_FALSE(built);
  const std::string& message = built.error().chain().front();
  std::string expected = GetParam().message_start;
  auto short_commit = repo_.second.substr(0, 12);
  // "SHORT" in an expected message stands for the 12-character commit id and is filled in here.
  if (auto at = expected.find("SHORT"); at != std::string::npos)
    expected.replace(at, 5, short_commit);
  EXPECT_TRUE(message.starts_with(expected)) << message;
}

// The artifact cases fail after the command runs: one leaves the worktree, one is elsewhere, one
// is the worktree itself, one was never made. unknown_program fails at launch. failing_build's
// message carries the tails of both output streams.
INSTANTIATE_TEST_SUITE_P(
    Faults, RevisionBuilderFailure,
    ::testing::Values(
        FailureCase{
            "artifact_leaving_worktree",
            "cmd = \"c++\"\nargs = [\"-o\", \"../x\", \"engine.cpp\"]\nartifact = \"../x\"\n",
            "build artifact "},
        FailureCase{"absolute_artifact_elsewhere", "cmd = \"true\"\nartifact = \"/bin/sh\"\n",
                    "build artifact /"},
        FailureCase{"directory_artifact", "cmd = \"true\"\nartifact = \".\"\n", "build artifact /"},
        FailureCase{"missing_artifact", "cmd = \"true\"\nartifact = \"nothing\"\n",
                    "resolving built artifact /"},
        FailureCase{"unknown_program", "cmd = \"no-such-build-tool\"\nartifact = \"e\"\n",
                    "launching build command 'no-such-build-tool'"},
        FailureCase{"failing_build",
                    "cmd = \"/bin/sh\"\nargs = [\"-c\", \"echo out; echo err >&2; exit 2\"]\n"
                    "artifact = \"e\"\n",
                    "build for main (SHORT) failed\nstdout tail:\nout\n\nstderr tail:\nerr\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// A build command written with its arguments in `cmd` is answered as an engine's is: with the
// `cmd` and `args` to write.
TEST_F(RevisionBuilder, ArgumentsWrittenIntoCmdAreAnsweredWithTheFix) {
  // A cmd with spaces names no file. The error splits it and spells out the cmd and args to write
  // instead.
  auto built = build_revision(request("main", repo_.second),
                              spec_of("cmd = \"sh -c true\"\nartifact = \"e\"\n"));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().one_line(),
            "launching build command 'sh -c true': no file is named 'sh -c true', and 'sh' is a "
            "program: `cmd` is the program alone. Write cmd = \"sh\" and the rest in `args`: "
            "args = [\"-c\", \"true\"].");
}

TEST_F(RevisionBuilder, TimeoutEndsTheBuildsWholeProcessGroup) {
  // The shell starts a background sleep, prints, then sleeps itself. Returning well before either
  // 30-second sleep ends shows the timeout stops the whole group, and the output printed before it
  // is kept in the tail.
  BuildSpec spec = spec_of(
      "cmd = \"/bin/sh\"\nargs = [\"-c\", \"sleep 30 & echo started; sleep 30\"]\n"
      "artifact = \"e\"\ntimeout_seconds = 1\n");
  auto start = std::chrono::steady_clock::now();
  auto built = build_revision(request("main", repo_.second), spec);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(built);
  EXPECT_TRUE(built.error().chain().front().starts_with(
      "build for main (" + repo_.second.substr(0, 12) +
      ") timed out after 1 s; if it is slow, raise `timeout_seconds` in the build "
      "specification\nstdout tail:\nstarted\n"))
      << built.error().chain().front();
  EXPECT_LT(took, std::chrono::seconds(20));
}

TEST_F(RevisionBuilder, ABuildThatLeavesAChildBehindReturnsAtItsExit) {
  // The artifact is a tracked source that already exists, so the build succeeds. The call must
  // return at the shell's exit, not when its 30-second background child ends.
  BuildSpec spec = spec_of(
      "cmd = \"/bin/sh\"\nargs = [\"-c\", \"sleep 30 & exit 0\"]\nartifact = \"engine.cpp\"\n");
  auto start = std::chrono::steady_clock::now();
  auto built = build_revision(request("main", repo_.second), spec);
  EXPECT_TRUE(built);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(RevisionBuilder, RefusesAWorktreeHoldingAnotherCommit) {
  BuildSpec spec = spec_of(testing::kCompileSpec);
  ASSERT_TRUE(build_revision(request("main", repo_.second), spec));
  fs::path worktree = fs::canonical(cache_) / "worktrees" / repo_.second.substr(0, 12);
  // Checking out the first commit inside the cached worktree makes it hold a different commit.
  // That is refused rather than rebuilt, and the message names both ids.
  testing::git(worktree, {"checkout", "-q", "--detach", repo_.first});
  auto built = build_revision(request("main", repo_.second), spec);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().chain().front(), "cached worktree " + worktree.string() + " contains " +
                                               repo_.first + ", expected " + repo_.second +
                                               "; move it aside and retry");
}

}  // namespace
}  // namespace vantorelle
