// prune and datagen through the built program: their printed reports and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/read_file.hpp"
#include "program.hpp"

namespace {

namespace fs = std::filesystem;
using vantorelle::e2e::Outcome;

// Each test works in its own temporary directory, named from the process id and the test name. The
// directory is cleared before the test and removed after it.
class MaintenanceCommands : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("vantorelle-maint-e2e-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome run(std::vector<std::string> args) {
    return vantorelle::e2e::run_program(std::move(args), dir_);
  }

  fs::path dir_;
};

TEST_F(MaintenanceCommands, PruneReportsEachArchiveAndTheSummary) {
  fs::create_directory(dir_ / "out");
  // 1500 bytes and 999 bytes: the report shows 1.5 KB and 999 B, so a KB here is 1000 bytes and
  // 2499 bytes prints as 2.5 KB.
  std::ofstream(dir_ / "out" / "events-20260101-000000.jsonl") << std::string(1500, 'a');
  std::ofstream(dir_ / "out" / "events-20260102-000000.jsonl") << std::string(999, 'b');
  // With --keep 1, the archive with the earlier stamp is the one chosen for deletion, and the dry
  // run only reports it.
  Outcome dry = run({"prune", "out", "--keep", "1", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "would delete  events-20260101-000000.jsonl  (1.5 KB)\n"
            "out: 2.5 KB archived, 1.5 KB would be deleted\n");
  Outcome real = run({"prune", "out", "--keep", "1"});
  ASSERT_EQ(real.status, 0) << real.err;
  // After the deletion, only the 999-byte archive remains.
  EXPECT_EQ(real.out,
            "delete  events-20260101-000000.jsonl  (1.5 KB)\nout: 2.5 KB archived -> 999 B\n");
  Outcome missing = run({"prune", "nowhere"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Error: nowhere is not a directory\n");
  // A missing argument ends with status 2, unlike the runtime error above, which gives 1.
  EXPECT_EQ(run({"prune"}).status, 2);
}

TEST_F(MaintenanceCommands, DatagenJsonIsTheManifestFile) {
  std::ofstream(dir_ / "spec.toml")
      << "[each]\nst = 0.1\n[[engine]]\nname = \"Gen\"\ncmd = \"" VANTORELLE_TOOL_FAKE_ENGINE
         "\"\n[[engine]]\nname = \"Other\"\ncmd = \"" VANTORELLE_TOOL_FAKE_ENGINE "\"\n";
  // The spec has two engines and --engine picks Gen. The manifest is written beside the dataset,
  // with .manifest.json appended to its name.
  Outcome json = run({"datagen", "spec.toml", "--engine", "Gen", "--count", "4", "--seed", "9",
                      "--output", "sets/pos.epd", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  auto manifest = vantorelle::platform::read_file(dir_ / "sets" / "pos.epd.manifest.json");
  ASSERT_TRUE(manifest.has_value());
  // With --json, stdout is the manifest file verbatim plus one newline.
  EXPECT_EQ(json.out, *manifest + "\n");
  EXPECT_NE(json.out.find("\"manifest\": \"sets/pos.epd.manifest.json\""), std::string::npos);

  // An existing dataset is never overwritten, so the identical command fails with status 1.
  Outcome again = run({"datagen", "spec.toml", "--engine", "Gen", "--count", "4", "--seed", "9",
                       "--output", "sets/pos.epd"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "Error: dataset output sets/pos.epd already exists\n");

  Outcome text = run({"datagen", "spec.toml", "--engine", "Gen", "--count", "4", "--seed", "9",
                      "--output", "other.epd"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(
      text.out.starts_with("Generated 4 unique positions with 1 shard(s)\ndataset: "
                           "other.epd\nmanifest: other.epd.manifest.json\nfingerprint: "
                           "data-v1-"))
      << text.out;
  // 4294967296 is 2^32, one more than the largest 32-bit unsigned value. It is refused with status
  // 2.
  EXPECT_EQ(run({"datagen", "spec.toml", "--engine", "Gen", "--count", "4294967296", "--seed", "1",
                 "--output", "x"})
                .status,
            2);
}

// What a killed prune, datagen or backup leaves under its process id is removed by the next run of
// the same command; other names, links and entries of the wrong kind stay.
TEST_F(MaintenanceCommands, LeftoversOfAKilledRunAreRemovedByTheNext) {
  // The child exits at once and is reaped, so its pid names a process known to be gone. Files
  // tagged with that pid count as leftovers of a killed run.
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  const std::string dead = std::to_string(pid);
  auto plant = [&](const fs::path& path) {
    fs::create_directories((dir_ / path).parent_path());
    std::ofstream(dir_ / path) << "left";
  };
  // The run into "run" gives backup a source directory to copy.
  const std::string engines =
      "games = 2\nmaxmoves = 12\n[each]\nst = 0.1\n[[engine]]\nname = \"Gen\"\ncmd = "
      "\"" VANTORELLE_TOOL_FAKE_ENGINE
      "\"\n[[engine]]\nname = \"Other\"\ncmd = "
      "\"" VANTORELLE_TOOL_FAKE_ENGINE "\"\n[output]\ndir = \"run\"\n";
  std::ofstream(dir_ / "spec.toml") << engines;
  Outcome played = run({"run", "spec.toml"});
  ASSERT_EQ(played.status, 0) << played.err;

  plant("out/config.toml");  // prune works only in a run's directory
  // Only names carrying exactly the dead pid as their whole suffix are removed. The neighbouring
  // plants differ by an added suffix, a different prefix, a directory where a file belongs, or a
  // leading zero.
  plant("out/.events-20260101-000000.jsonl.gz.partial-" + dead);
  plant("out/.events-20260101-000000.jsonl.gz.partial-" + dead + "-mine");
  plant("out/.notes.gz.partial-" + dead);
  fs::create_directories(dir_ / "out" / (".events-20260102-000000.jsonl.gz.partial-" + dead));
  plant("sets/pos.epd.tmp-" + dead);
  plant("sets/pos.epd.tmp-0" + dead);
  plant("sets/pos.epd.spool-" + dead + "/0");
  plant(".copy.partial-" + dead + "/config.toml");
  plant("target/kept");
  // A link named like a backup leftover, but with a different pid, must survive, and so must the
  // directory it points to.
  fs::create_directory_symlink("target", dir_ / (".copy.partial-1" + dead));
  const std::vector<std::string> removed = {"out/.events-20260101-000000.jsonl.gz.partial-" + dead,
                                            "sets/pos.epd.tmp-" + dead,
                                            "sets/pos.epd.spool-" + dead, ".copy.partial-" + dead};
  const std::vector<std::string> kept = {
      "out/.events-20260101-000000.jsonl.gz.partial-" + dead + "-mine",
      "out/.notes.gz.partial-" + dead,
      "out/.events-20260102-000000.jsonl.gz.partial-" + dead,
      "sets/pos.epd.tmp-0" + dead,
      ".copy.partial-1" + dead,
      "target/kept"};

  Outcome dry = run({"prune", "out", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  // The dry run comes first, and an exact leftover is still present after it.
  EXPECT_TRUE(fs::exists(dir_ / removed[0])) << "a dry run changes nothing";
  // Each command runs once and clears the leftovers of its own kind: prune in out, datagen beside
  // sets/pos.epd, backup beside copy.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"prune", "out"},
                                             {"datagen", "spec.toml", "--engine", "Gen", "--count",
                                              "4", "--seed", "9", "--output", "sets/pos.epd"},
                                             {"backup", "run", "copy"}}) {
    Outcome done = run(args);
    EXPECT_EQ(done.status, 0) << args[0] << ": " << done.err;
  }
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  for (const auto& name : kept) {
    // symlink_status checks the link itself, so a removed link is not hidden by its target still
    // existing.
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / name))) << name;
  }
}

}  // namespace
