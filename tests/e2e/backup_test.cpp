// backup and verify-backup of the built program on a real run directory (a short depth-1 match of
// Debian's Stockfish against itself, with engine transcripts one level down), the tampering a
// verification must catch, and the sources and destinations a backup must refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log/output_lock.hpp"
#include "program.hpp"

namespace {

namespace fs = std::filesystem;

using vantorelle::e2e::Outcome;
using vantorelle::e2e::slurp;

// A first match with Stockfish takes longer than the usual limit on a loaded machine.
Outcome run_in(const fs::path& dir, std::vector<std::string> args) {
  // Every command in this suite runs with root_ or another directory as its working directory, so
  // relative names such as "run" and "pristine" resolve there.
  return vantorelle::e2e::run_program(std::move(args), dir, std::chrono::seconds(120));
}

// Replaces only the first occurrence of `from`. If it is absent, the ASSERT returns from this
// helper and marks the test failed. The file is rewritten whole in binary mode, so line endings
// stay as they were.
void replace_in_file(const fs::path& path, const std::string& from, const std::string& to) {
  std::string text = slurp(path);
  auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

size_t count_files(const fs::path& dir) {
  size_t n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) n += entry.is_regular_file();
  return n;
}

// Counts newline characters, so a final line without a trailing newline is not counted.
size_t count_lines(const fs::path& path) {
  std::string text = slurp(path);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The suite plays one short match, then makes one pristine backup of it. Every test works on new
// destinations or on fresh copies under root_, which all tests share.
class SlowBackupCommand : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without stockfish, root_ stays empty and nothing is created. SetUp then skips each test.
    if (!fs::exists("/usr/games/stockfish")) return;
    // The process id in the name keeps simultaneous runs of the suite apart. remove_all clears
    // whatever an earlier run with the same id left behind.
    root_ = fs::temp_directory_path() / ("vantorelle-backup-e2e-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    std::ofstream(root_ / "spec.toml")
        << "games = 2\nmaxmoves = 30\n[each]\ntc = \"10+0.1\"\ndepth = 1\nstart-timeout = 60000\n"
           "[[engine]]\nname = \"A\"\ncmd = \"/usr/games/stockfish\"\n"
           "[[engine]]\nname = \"B\"\ncmd = \"/usr/games/stockfish\"\n"
           "[output]\ndir = \"run\"\npgn = \"run/games.pgn\"\ndebug = true\n";
    Outcome played = run_in(root_, {"run", "spec.toml"});
    ASSERT_EQ(played.status, 0) << played.err;
    // A pristine backup that each tampering case copies.
    Outcome made = run_in(root_, {"backup", "run", "pristine"});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  void SetUp() override {
    if (!fs::exists("/usr/games/stockfish")) GTEST_SKIP() << "stockfish is not installed";
    // If suite setup failed partway, each test fails here instead of working on a missing backup.
    ASSERT_TRUE(fs::exists(root_ / "pristine" / "vantorelle-backup.json"));
  }

  // A fresh copy of the pristine backup under `name`.
  fs::path copy_of_pristine(const std::string& name) {
    fs::path dir = root_ / name;
    // Removing first matters because copying into a directory left by an earlier case would keep
    // that case's tampering.
    fs::remove_all(dir);
    fs::copy(root_ / "pristine", dir, fs::copy_options::recursive);
    return dir;
  }

  static fs::path root_;
};

fs::path SlowBackupCommand::root_;

TEST_F(SlowBackupCommand, BackupThenVerifySucceedWithTheirLines) {
  const fs::path run = root_ / "run";
  ASSERT_TRUE(fs::exists(run / "transcripts"));
  Outcome made = run_in(root_, {"backup", "run", "fresh"});
  ASSERT_EQ(made.status, 0) << made.err;
  const size_t files = count_files(run) - 1;  // all but the lock file
  // The destination appears in the output under the canonical form of root_, so the expected line
  // is built from fs::canonical as well.
  EXPECT_EQ(made.out, "Backup verified: " + std::to_string(files) + " file(s) -> " +
                          fs::canonical(root_).string() + "/fresh\n");
  EXPECT_FALSE(fs::exists(root_ / "fresh" / "vantorelle.lock"));
  // For example, a run with 10 regular files, one of them the lock, gives 9 copies plus the
  // manifest, so 10.
  EXPECT_EQ(count_files(root_ / "fresh"), files + 1);  // and the manifest

  Outcome verified = run_in(root_, {"verify-backup", "fresh"});
  ASSERT_EQ(verified.status, 0) << verified.err;
  // The event count expected is the number of newline-terminated lines in the source's
  // events.jsonl.
  EXPECT_EQ(verified.out, "Backup verified: " + std::to_string(files) + " file(s), " +
                              std::to_string(count_lines(run / "events.jsonl")) +
                              " event(s), Vantorelle 0.2.0-rc.1\n");
  EXPECT_EQ(verified.err, "");
  // Each copy is the source's bytes.
  EXPECT_EQ(slurp(root_ / "fresh" / "events.jsonl"), slurp(run / "events.jsonl"));
}

// Each case tampers with its own fresh copy of the pristine backup. It then expects exit status 1
// and an error starting with the case's text. `outside` is a directory beside the backup, for
// cases that move data out of it.
TEST_F(SlowBackupCommand, VerificationCatchesEveryTampering) {
  struct Case {
    const char* name;
    void (*tamper)(const fs::path& backup, const fs::path& outside);
    std::string error;  // the first line after "Error: "
  };
  const Case cases[] = {
      {"byte_changed",
       [](const fs::path& b, const fs::path&) {
         // This flips the first byte of config.toml to '#', or to '$' if it already was '#'. The
         // size stays the same but the content always changes.
         std::fstream f(b / "config.toml", std::ios::in | std::ios::out | std::ios::binary);
         char c = 0;
         f.get(c);
         f.seekp(0);
         f.put(c == '#' ? '$' : '#');
       },
       "backup file failed verification: config.toml"},
      {"truncated",
       [](const fs::path& b, const fs::path&) { fs::resize_file(b / "games.pgn", 10); },
       "backup file failed verification: games.pgn"},
      {"deleted", [](const fs::path& b, const fs::path&) { fs::remove(b / "games.pgn"); },
       "backup file is missing: games.pgn"},
      {"added_at_depth_two",
       [](const fs::path& b, const fs::path&) {
         std::ofstream(b / "transcripts" / "extra") << "x";
       },
       "backup contains files not described by its manifest"},
      {"lock_file_in_a_subdirectory",
       [](const fs::path& b, const fs::path&) {
         // Only a lock file at the top level is exempt. In a subdirectory the same name counts as
         // an unlisted file.
         std::ofstream(b / "transcripts" / "vantorelle.lock") << "1\n";
       },
       "backup contains files not described by its manifest"},
      {"replaced_by_a_folder",
       [](const fs::path& b, const fs::path&) {
         fs::remove(b / "games.pgn");
         fs::create_directory(b / "games.pgn");
       },
       "backup entry is not a regular file: games.pgn"},
      {"upper_case_digest",
       [](const fs::path& b, const fs::path&) {
         std::string text = slurp(b / "vantorelle-backup.json");
         // Adding 11 skips past the text "sha256": " to the first digit of the first digest. The
         // expected error names config.toml, so that digest is config.toml's, and an upper-case
         // copy of the right digest is not accepted.
         auto at = text.find("\"sha256\": \"") + 11;
         for (size_t i = at; i < at + 64; ++i) text[i] = static_cast<char>(std::toupper(text[i]));
         std::ofstream(b / "vantorelle-backup.json", std::ios::trunc) << text;
       },
       "backup file failed verification: config.toml"},
      {"other_schema",
       [](const fs::path& b, const fs::path&) {
         // Any schema_version other than 1 is refused before entries are checked.
         replace_in_file(b / "vantorelle-backup.json", "\"schema_version\": 1",
                         "\"schema_version\": 2");
       },
       "unsupported backup manifest"},
      {"product_in_lower_case",
       [](const fs::path& b, const fs::path&) {
         // The product name in the manifest must match with its exact case.
         replace_in_file(b / "vantorelle-backup.json", "\"Vantorelle\"", "\"vantorelle\"");
       },
       "unsupported backup manifest"},
      {"entry_through_a_linked_folder",
       // The transcripts moved outside and linked back: their bytes still match, but reading
       // them would mean following the link out of the backup.
       [](const fs::path& b, const fs::path& outside) {
         fs::rename(b / "transcripts", outside / "transcripts");
         fs::create_directory_symlink(outside / "transcripts", b / "transcripts");
       },
       "backup entry is not a regular file: transcripts/"},
      {"entry_replaced_by_a_fifo",
       [](const fs::path& b, const fs::path&) {
         fs::remove(b / "games.pgn");
         ::mkfifo((b / "games.pgn").c_str(), 0600);
       },
       "backup entry is not a regular file: games.pgn"},
      {"not_a_backup",
       [](const fs::path& b, const fs::path&) { fs::remove(b / "vantorelle-backup.json"); },
       "opening "},
  };
  for (const Case& c : cases) {
    const fs::path backup = copy_of_pristine(std::string("tampered-") + c.name);
    // Each case gets its own outside directory under root_, outside the backup, so moved data
    // really lies beyond the backup's tree.
    const fs::path outside = root_ / (std::string("outside-") + c.name);
    fs::create_directories(outside);
    c.tamper(backup, outside);
    // The backup is named relative to root_, the working directory.
    Outcome verified = run_in(root_, {"verify-backup", backup.filename().string()});
    EXPECT_EQ(verified.status, 1) << c.name;
    EXPECT_TRUE(verified.err.starts_with("Error: " + c.error)) << c.name << "\n" << verified.err;
  }
  // A lock file at the top is no content of the backup.
  const fs::path locked = copy_of_pristine("top-lock");
  // A lock file at the top level, the name the program locks with, must not make verification
  // fail.
  std::ofstream(locked / "vantorelle.lock") << "1\n";
  EXPECT_EQ(run_in(root_, {"verify-backup", "top-lock"}).status, 0);
}

TEST_F(SlowBackupCommand, UnsafeManifestPathsAreRefusedBeforeAnyFileIsRead) {
  // These are a parent step, an absolute path, a backslash, a dot segment, a drive prefix, and a
  // traversal in the middle. Each replaces the path of the config.toml entry.
  const char* unsafe[] = {
      "../run/config.toml", "/etc/passwd",   "a\\\\b",
      "./config.toml",      "C:config.toml", "transcripts/../../run/config.toml"};
  for (const char* path : unsafe) {
    // The same name "unsafe" is reused on each pass; copy_of_pristine removes the previous copy
    // first.
    const fs::path backup = copy_of_pristine("unsafe");
    replace_in_file(backup / "vantorelle-backup.json", "\"path\": \"config.toml\"",
                    std::string("\"path\": \"") + path + "\"");
    Outcome verified = run_in(root_, {"verify-backup", "unsafe"});
    EXPECT_EQ(verified.status, 1) << path;
    std::string shown = path;
    // In the C++ source, "a\\\\b" is the JSON text a\\b, which the manifest decodes to a\b. The
    // error shows that decoded name.
    if (shown == "a\\\\b") shown = "a\\b";
    EXPECT_TRUE(verified.err.starts_with("Error: unsafe backup manifest path: " + shown + "\n"))
        << path << "\n"
        << verified.err;
  }
  const fs::path backup = copy_of_pristine("duplicate");
  // Renaming the games.pgn entry to "config.toml/" must be reported as a duplicate of the existing
  // config.toml entry. The error quotes the name as written.
  replace_in_file(backup / "vantorelle-backup.json", "\"path\": \"games.pgn\"",
                  "\"path\": \"config.toml/\"");
  Outcome duplicate = run_in(root_, {"verify-backup", "duplicate"});
  EXPECT_TRUE(duplicate.err.starts_with("Error: duplicate backup manifest path: config.toml/\n"))
      << duplicate.err;
}

// A name from the backup reaches the terminal with its control characters escaped: a file named
// with an escape sequence cannot retitle or clear the terminal of whoever verifies the backup.
TEST_F(SlowBackupCommand, NamesFromTheBackupAreShownEscaped) {
  const fs::path backup = copy_of_pristine("escapes");
  replace_in_file(backup / "vantorelle-backup.json", "\"path\": \"games.pgn\"",
                  "\"path\": \"g\\u001b]0;owned\\u0007.pgn\"");
  Outcome verified = run_in(root_, {"verify-backup", "escapes"});
  EXPECT_EQ(verified.status, 1);
  EXPECT_NE(verified.err.find("g\\u{1b}]0;owned\\u{7}.pgn"), std::string::npos) << verified.err;
  EXPECT_EQ(verified.err.find_first_of("\x1b\x07"), std::string::npos) << verified.err;
}

// Each case may prepare root_ before the command and undo afterwards. Undo runs before the checks,
// so a failed check cannot leave a link, fifo or directory behind for later cases.
TEST_F(SlowBackupCommand, SourcesAndDestinationsThatAreRefused) {
  const fs::path run = root_ / "run";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    void (*prepare)(const fs::path& root);
    void (*undo)(const fs::path& root);
    std::string error;
  };
  const Case cases[] = {
      {"existing_destination",
       {"backup", "run", "taken"},
       [](const fs::path& r) { fs::create_directory(r / "taken"); },
       [](const fs::path& r) { fs::remove(r / "taken"); },
       "backup destination already exists: taken"},
      {"destination_inside",
       {"backup", "run", "run/transcripts/copy"},
       nullptr,
       nullptr,
       "backup destination cannot be inside the tournament directory"},
      {"destination_inside_through_a_link",
       {"backup", "run", "into-run/copy"},
       [](const fs::path& r) { fs::create_directory_symlink(r / "run", r / "into-run"); },
       [](const fs::path& r) { fs::remove(r / "into-run"); },
       "backup destination cannot be inside the tournament directory"},
      {"symlink_in_the_source",
       {"backup", "run", "linked"},
       [](const fs::path& r) {
         fs::create_symlink("/etc/passwd", r / "run" / "transcripts" / "l");
       },
       [](const fs::path& r) { fs::remove(r / "run" / "transcripts" / "l"); },
       "backup refuses symbolic links: "},
      {"fifo_in_the_source",
       {"backup", "run", "piped"},
       [](const fs::path& r) { ::mkfifo((r / "run" / "pipe").c_str(), 0600); },
       [](const fs::path& r) { fs::remove(r / "run" / "pipe"); },
       "backup refuses special files: "},
      {"no_tournament",
       {"backup", "spec.toml", "nothing"},
       nullptr,
       nullptr,
       "spec.toml is not a tournament directory: missing config.toml"},
  };
  for (const Case& c : cases) {
    if (c.prepare) c.prepare(root_);
    Outcome refused = run_in(root_, c.args);
    if (c.undo) c.undo(root_);
    EXPECT_EQ(refused.status, 1) << c.name;
    EXPECT_TRUE(refused.err.starts_with("Error: " + c.error)) << c.name << "\n" << refused.err;
    // A refused backup must leave no destination. "taken" is exempt because it is the case's own
    // prepared directory.
    EXPECT_FALSE(fs::exists(root_ / c.args.back()) && c.args.back() != "taken") << c.name;
    // A refusal must also leave no hidden entry, one whose name starts with a dot, in root_.
    for (const auto& entry : fs::directory_iterator(root_)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("."))
          << c.name << " left " << entry.path();
    }
  }

  // This test process holds the run's lock until the test ends, so the error must name this
  // process's PID.
  auto lock = vantorelle::lock_output_dir(run);
  ASSERT_TRUE(lock.has_value());
  Outcome locked = run_in(root_, {"backup", "run", "while-locked"});
  EXPECT_EQ(locked.status, 1);
  EXPECT_EQ(locked.err, "Error: cannot take a consistent backup of " + fs::canonical(run).string() +
                            "\n\nCaused by:\n    another Vantorelle process (PID " +
                            std::to_string(::getpid()) + ") is using '" +
                            fs::canonical(run).string() +
                            "'; wait for it to finish or choose another output directory\n");
  EXPECT_FALSE(fs::exists(root_ / "while-locked"));
}

TEST_F(SlowBackupCommand, TheEventLogDecidesWhetherASourceCanBeBackedUp) {
  // A torn last line is left out with the reader's warning; a gap in the sequence is refused.
  const fs::path torn = copy_of_pristine("torn-source");
  // Appending an incomplete record without a newline gives the log a torn last line.
  std::ofstream(torn / "events.jsonl", std::ios::app) << "{\"seq\": 99, \"ty";
  Outcome kept = run_in(root_, {"backup", "torn-source", "torn-copy"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_TRUE(kept.err.starts_with("warning: event log ends with a torn line: ")) << kept.err;
  EXPECT_EQ(run_in(root_, {"verify-backup", "torn-copy"}).status, 0);

  const fs::path gap = copy_of_pristine("gap-source");
  // Only the first occurrence changes, so the first event's seq goes from 1 to 2. The log then no
  // longer numbers its events consecutively, which makes it not safely replayable. It is refused,
  // and no copy may be left.
  replace_in_file(gap / "events.jsonl", "{\"seq\":1,", "{\"seq\":2,");
  Outcome refused = run_in(root_, {"backup", "gap-source", "gap-copy"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.starts_with(
      "Error: the source event log is not safely replayable\n\nCaused by:\n    log error: "))
      << refused.err;
  EXPECT_FALSE(fs::exists(root_ / "gap-copy"));
}

TEST_F(SlowBackupCommand, ABackupOfABackupGetsItsOwnManifest) {
  Outcome made = run_in(root_, {"backup", "pristine", "second"});
  ASSERT_EQ(made.status, 0) << made.err;
  // The same files and a fresh manifest; the lock that backing up left in the source is no part.
  ASSERT_TRUE(fs::exists(root_ / "pristine" / "vantorelle.lock"));
  // Backing up pristine left a lock in it, so second holds pristine's files minus that lock. In
  // place of pristine's manifest, second has one of its own.
  EXPECT_EQ(count_files(root_ / "second"), count_files(root_ / "pristine") - 1);
  EXPECT_EQ(run_in(root_, {"verify-backup", "second"}).status, 0);
}

TEST_F(SlowBackupCommand, VerificationOfABackupInUseIsRefused) {
  const fs::path backup = copy_of_pristine("in-use");
  // The lock is held by this test process, so verification is refused and the error names this
  // PID.
  auto lock = vantorelle::lock_output_dir(backup);
  ASSERT_TRUE(lock.has_value());
  Outcome refused = run_in(root_, {"verify-backup", "in-use"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.starts_with(
      "Error: cannot verify a backup while it is in use: in-use\n\nCaused by:\n    another "
      "Vantorelle process (PID " +
      std::to_string(::getpid()) + ")"))
      << refused.err;
}

}  // namespace
