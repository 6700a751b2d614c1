// A throw-away Git repository holding a tiny engine: a C++ file that runs the fake engine, built
// with the system compiler. HOME and the system configuration are isolated from the user's.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/run_captured.hpp"
#include "util/unicode.hpp"

namespace vantorelle::testing {

namespace fs = std::filesystem;

// The pid suffix keeps concurrent test processes apart. A leftover directory of the same name is
// removed first. canonical resolves links in the temp path so paths compare equal to canonical
// ones from the code under test.
inline fs::path fresh_dir(const std::string& name) {
  fs::path dir =
      fs::temp_directory_path() / ("vantorelle-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return fs::canonical(dir);
}

// Parent directories are created as needed, and binary mode writes newlines exactly as given.
inline void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The trimmed standard output of a git call that must succeed.
inline std::string git(const fs::path& dir, std::vector<std::string> args) {
  // -C runs Git in dir. The -c settings give commits an identity, a main default branch and no
  // signing, whatever the user's configuration says.
  platform::SpawnOptions options;
  options.program = "git";
  options.args = {"-C", dir.string(),
                  "-c", "user.name=Test",
                  "-c", "user.email=test@example.org",
                  "-c", "init.defaultBranch=main",
                  "-c", "commit.gpgsign=false"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  auto run =
      platform::run_captured(options, std::chrono::steady_clock::now() + std::chrono::seconds(60));
  // A failed or missing git fails the test but does not stop it. The function still returns the
  // trimmed output, or empty when git could not run.
  EXPECT_TRUE(run && run->status && run->status->success()) << (run ? run->err : "no git");
  return run ? std::string(trim_white_space(run->out)) : std::string();
}

inline std::string engine_source(const std::string& version) {
  // The macro is a string literal joined at compile time. The built engine replaces itself with
  // the fake engine, passing its own argv, and returns 127 only if execv fails. The version line
  // makes the two commits' sources differ.
  return "// version " + version +
         "\n#include <unistd.h>\nint main(int, char** argv) {\n"
         "  execv(\"" VANTORELLE_TOOL_FAKE_ENGINE "\", argv);\n  return 127;\n}\n";
}

struct ScratchRepo {
  fs::path root;
  fs::path repo;
  std::string first;  // commit ids
  std::string second;

  explicit ScratchRepo(const std::string& name) {
    // HOME and GIT_CONFIG_NOSYSTEM are process-wide, so they stay set for every later test in the
    // process.
    root = fresh_dir(name);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    repo = root / "engine";
    fs::create_directories(repo);
    git(repo, {"init", "-q"});
    write_text(repo / "engine.cpp", engine_source("1"));
    git(repo, {"add", "engine.cpp"});
    git(repo, {"commit", "-q", "-m", "first"});
    first = git(repo, {"rev-parse", "HEAD"});
    write_text(repo / "engine.cpp", engine_source("2"));
    git(repo, {"commit", "-q", "-a", "-m", "second"});
    second = git(repo, {"rev-parse", "HEAD"});
    // An annotated tag on the first commit: main resolves to second while v1 resolves to first.
    git(repo, {"tag", "-a", "-m", "release", "v1", first});
  }
  // Removes the whole root, including any cache directories tests created under it.
  ~ScratchRepo() { fs::remove_all(root); }
};

// Compiles engine.cpp into `engine` at the top of the worktree, which is the artifact path.
inline const char* kCompileSpec =
    "cmd = \"c++\"\nargs = [\"-o\", \"engine\", \"engine.cpp\"]\nartifact = \"engine\"\n";

}  // namespace vantorelle::testing
