/*
 * Exercises the Git helpers: turning platform paths into Git arguments, resolving refs to full
 * commit ids, probing for a work tree, and ignoring repository-selecting variables in the caller's
 * environment. One ScratchRepo is shared by the whole GitRunner suite. It is created before the
 * first test and deleted after the last, so tests read it and must not change it.
 */
#include "gittest/git_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "scratch_repo.hpp"

namespace vantorelle {
namespace {

using testing::ScratchRepo;

struct PathCase {
  const char* name;
  const char* path;
  const char* expected;
  friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

class FormatGitPath : public ::testing::TestWithParam<PathCase> {};

// The `\\?\` prefix is dropped, `\\?\UNC\` becomes the two backslashes of a share path, and a path
// without the prefix is returned unchanged.
TEST_P(FormatGitPath, DropsTheExtendedLengthPrefix) {
  EXPECT_EQ(format_git_path(GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, FormatGitPath,
                         ::testing::Values(PathCase{"drive", "\\\\?\\C:\\work\\engine",
                                                    "C:\\work\\engine"},
                                           PathCase{"share", "\\\\?\\UNC\\host\\share\\engine",
                                                    "\\\\host\\share\\engine"},
                                           PathCase{"plain", "/srv/engine", "/srv/engine"}),
                         [](const auto& test) { return std::string(test.param.name); });

class GitRunner : public ::testing::Test {
 protected:
  // The suite hooks are static, so the shared repository is held through a static pointer, set
  // here and freed in TearDownTestSuite.
  static void SetUpTestSuite() { repo_ = new ScratchRepo("git-runner"); }
  static void TearDownTestSuite() { delete repo_; }
  static ScratchRepo* repo_;
};
ScratchRepo* GitRunner::repo_ = nullptr;

TEST_F(GitRunner, ResolvesBranchesTagsAndUpperCaseIdsToLowerCaseCommits) {
  std::string upper = repo_->first;
  // Upper-casing the first commit's id checks that ids are accepted in either case and come back
  // lower case.
  std::ranges::transform(upper, upper.begin(), ::toupper);
  EXPECT_EQ(resolve_commit(repo_->repo, "main"), repo_->second);
  EXPECT_EQ(resolve_commit(repo_->repo, "v1"), repo_->first);
  EXPECT_EQ(resolve_commit(repo_->repo, upper), repo_->first);
  // shorten_commit keeps the first 12 characters of the id.
  EXPECT_EQ(shorten_commit(repo_->first), repo_->first.substr(0, 12));
}

TEST_F(GitRunner, RefusesRefsGitWouldReadAsOptionsAndReportsGitsComplaint) {
  // A ref starting with '-' is refused before Git runs, with a single message. An unknown branch
  // yields a chain of two: the context first, then Git's own complaint.
  auto dash = resolve_commit(repo_->repo, "-x");
  ASSERT_FALSE(dash);
  EXPECT_EQ(dash.error().chain().front(), "invalid ref '-x': a ref must not begin with '-'");
  auto unknown = resolve_commit(repo_->repo, "no-such-branch");
  ASSERT_FALSE(unknown);
  ASSERT_EQ(unknown.error().chain().size(), 2u);
  EXPECT_EQ(unknown.error().chain()[0], "resolving ref 'no-such-branch'");
  EXPECT_TRUE(unknown.error().chain()[1].starts_with("git failed: ")) << unknown.error().chain()[1];
}

TEST_F(GitRunner, ProbesForAWorkTree) {
  EXPECT_TRUE(probe_work_tree(repo_->repo));
  // The .git directory lies inside a repository but is not a work tree, so the probe reports it by
  // path. The root lies outside any repository, so Git itself fails there.
  auto git_dir = probe_work_tree(repo_->repo / ".git");
  ASSERT_FALSE(git_dir);
  EXPECT_EQ(git_dir.error().chain().front(),
            (repo_->repo / ".git").string() + " is not a Git work tree");
  auto outside = probe_work_tree(repo_->root);
  ASSERT_FALSE(outside);
  EXPECT_TRUE(outside.error().chain().front().starts_with("git failed: "));
}

TEST_F(GitRunner, IgnoresRepositorySelectingVariablesOfItsOwnEnvironment) {
  // Each variable points Git at a second repository. If any reached resolve_commit's Git call,
  // HEAD would be read there instead of in the shared repository.
  ScratchRepo other("git-runner-other");
  ::setenv("GIT_DIR", (other.repo / ".git").c_str(), 1);
  ::setenv("GIT_WORK_TREE", other.repo.c_str(), 1);
  ::setenv("GIT_CONFIG_COUNT", "1", 1);
  ::setenv("GIT_CONFIG_KEY_0", "core.worktree", 1);
  ::setenv("GIT_CONFIG_VALUE_0", other.repo.c_str(), 1);
  // The variables are unset right after the call and before the check, so no later test in the
  // process inherits them.
  auto head = resolve_commit(repo_->repo, "HEAD");
  for (const char* name :
       {"GIT_DIR", "GIT_WORK_TREE", "GIT_CONFIG_COUNT", "GIT_CONFIG_KEY_0", "GIT_CONFIG_VALUE_0"}) {
    ::unsetenv(name);
  }
  EXPECT_EQ(head, repo_->second);
}

}  // namespace
}  // namespace vantorelle
