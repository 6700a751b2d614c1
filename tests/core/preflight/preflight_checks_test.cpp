/*
 * Checks the gate that judges a tournament specification before a run. Each case builds TOML text,
 * parse_tournament_config turns it into a specification, run_preflight returns a PreflightReport,
 * and the assertions read its blocking_errors, warnings, resource_checks and planning figures.
 * PreflightTest gives every test a directory of its own, and output() points the run's outputs
 * into it, so the file-system checks see only what the test planted there. Most tests are tables
 * of TOML and the code, field and exact text each must give; problem texts are compared whole, so
 * rewording one fails its case.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <type_traits>
#include <utility>

#include "clock/search_limits.hpp"
#include "config/key_declaration.hpp"
#include "config/key_effects.hpp"
#include "config/loader.hpp"
#include "config/search_limit_keys.hpp"
#include "config/tournament_keys.hpp"
#include "host/hardware_probe.hpp"
#include "platform/process.hpp"
#include "preflight/preflight.hpp"
#include "preflight/preflight_executables.hpp"
#include "preflight/preflight_output.hpp"
#include "preflight/preflight_schedule.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// The smallest field the gate accepts: two engines that share a time control through `[each]` and
// both name /bin/sh, which the executable checks can resolve. With no format, rounds or games it
// plans 2 games, as the first test asserts. The text ends inside the second `[[engine]]` table, so
// a bare key appended after it would belong to beta; top-level keys go before it, as `"concurrency
// = 2\n" + kEngines` does.
const std::string kEngines = R"(
[each]
tc = "1+0.01"
[[engine]]
name = "alpha"
cmd = "/bin/sh"
[[engine]]
name = "beta"
cmd = "/bin/sh"
)";

// Gives every test a directory under the system's temporary directory, which output() makes the
// parent of the run directory. It also runs the gate on a text and reports a text that does not
// parse as a failure of the test.
class PreflightTest : public testing::Test {
 protected:
  void SetUp() override {
    // Joins the process id and the test's name, so two test processes, or two tests of one
    // process, never plant into the same directory.
    dir_ =
        fs::temp_directory_path() / ("vantorelle-preflight-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // Adds the owner's full permission bits back to the test directory itself before removing it, so
  // that remove_all can enter it after a test has narrowed them. Only the directory's own bits are
  // touched; a test that closes a subdirectory to searching opens it again itself, as
  // EngineWorkingDirectoryThatCannotBeEntered does.
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  // Parses the TOML and runs the whole gate on the result. A text that fails to parse is a mistake
  // in the test, not a finding. It is recorded as a non-fatal failure with the parser's message,
  // and an empty report comes back, so the caller's own expectations fail next instead of the test
  // reading a specification that is not there.
  PreflightReport preflight(const std::string& toml) {
    auto spec = parse_tournament_config(toml);
    if (!spec) {
      ADD_FAILURE() << spec.error().display();
      return {};
    }
    return run_preflight(*spec);
  }

  // The tournament specification's output table with every path below the test directory.
  std::string output(const std::string& keys) const {
    // Puts the run directory at dir_/run and appends `keys` inside the same `[output]` table. The
    // table header takes every bare key written after it, so this text must come after all
    // top-level keys. Callers append it last; a case that names its own `dir` writes the table
    // itself, since a second `dir` in one table is not valid TOML.
    return "\n[output]\ndir = \"" + (dir_ / "run").string() + "\"\n" + keys + "\n";
  }

  // One byte is enough: the tests need the entry to exist as a regular file, and an existing file
  // is emptied and rewritten.
  void touch(const fs::path& path) const { std::ofstream(path) << "x"; }

  fs::path dir_;
};

// Keeps the report's order, so comparing the result with a list checks both which issues arose and
// the order the gate emits them in.
std::vector<std::string> codes(const std::vector<PreflightIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) out.push_back(issue.code);
  return out;
}

// Counts the resource checks of one kind, such as "engine_executable" or "output_parent", by
// comparing each check's `kind` field.
size_t count_checks(const PreflightReport& report, std::string_view kind) {
  return std::ranges::count(report.resource_checks, kind, &ResourceCheck::kind);
}

TEST_F(PreflightTest, NewRunDirectoryBelowAWritableDirectory) {
  PreflightReport report = preflight(kEngines + output(""));
  EXPECT_TRUE(report.blocking_errors.empty()) << render_preflight_result(report);
  // The run directory, config.toml and events.jsonl all lead to the same existing ancestor, which
  // the report names once.
  ASSERT_EQ(count_checks(report, "output_parent"), 1u);
  // The nearest existing ancestor of the run's files is the test directory itself, and its check
  // is the first in the report.
  EXPECT_EQ(report.resource_checks[0].path, dir_);
  EXPECT_EQ(report.resource_checks[0].detail, "existing ancestor allows creating output files");
  // One check per engine, though both name the same /bin/sh.
  EXPECT_EQ(count_checks(report, "engine_executable"), 2u);
  EXPECT_EQ(report.resolved_participants, (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(report.planned_games, 2u);
  // No `seed` key is written, so the report says a seed is made when the run starts.
  EXPECT_EQ(report.seed_policy, "generated_at_start");
  EXPECT_TRUE(report.resource_plan.has_value());
  // The run directory, config.toml and events.jsonl. Transcripts and the optional outputs add
  // theirs only when they are set, as ArtifactTargets shows.
  EXPECT_EQ(report.artifact_paths.size(), 3u);
}

TEST_F(PreflightTest, RunDirectoryThatIsAFile) {
  // A file where the run directory belongs.
  touch(dir_ / "run");
  PreflightReport report = preflight(kEngines + output(""));
  // Refused twice for the one file: under output.dir as the run directory itself, and then as the
  // parent the run's own files would be created in, with a shorter text.
  EXPECT_EQ(codes(report.blocking_errors),
            (std::vector<std::string>{"output.run_directory_not_directory",
                                      "output.parent_not_directory"}));
  EXPECT_EQ(report.blocking_errors[0].field.text(), "output.dir");
  EXPECT_EQ(report.blocking_errors[0].problem,
            "'" + (dir_ / "run").string() + "' exists but is not a directory");
  EXPECT_EQ(report.blocking_errors[1].problem,
            "'" + (dir_ / "run").string() + "' is not a directory");
}

// A link where the run keeps its transcripts, at the directory or at a file the run will write
// (an engine's or a kibitzer's), would send the dialogues wherever it points: refused, naming the
// link.
TEST_F(PreflightTest, LinksWhereTranscriptsGoAreRefused) {
  // The transcripts live in run/transcripts. The links all point into `elsewhere`, so following
  // any of them would put the dialogues outside the run directory.
  const fs::path transcripts = dir_ / "run" / "transcripts";
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  const struct {
    const char* name;
    fs::path link;
    bool directory;
  } cases[] = {
      {"the directory", transcripts, true},
      {"the file of the second worker", transcripts / "beta-worker1.log", false},
      {"a kibitzer's file", transcripts / "Kib-kibitzer.log", false},
  };
  // `debug = true` is what makes the run write transcripts, which is why the refusal is filed
  // under output.debug. The live PGN makes the kibitzer run, and so gives it a transcript file of
  // its own, Kib-kibitzer.log.
  const std::string kibitzing =
      output("debug = true\nlive-pgn = \"" + (dir_ / "live.pgn").string() + "\"") +
      "[[kibitzer]]\nname = \"Kib\"\ncmd = \"kib\"\n";
  // Each case starts from a fresh run directory. The directory case makes only run/, so the link
  // can stand where transcripts/ would be; the file cases make transcripts/ and put the link
  // inside it. A file link points at victim.log, which does not exist, so the refusal does not
  // wait for the link's target to be there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "run");
    fs::create_directories(c.directory ? dir_ / "run" : transcripts);
    if (c.directory) {
      fs::create_directory_symlink(elsewhere, c.link);
    } else {
      fs::create_symlink(elsewhere / "victim.log", c.link);
    }
    // `concurrency = 2` gives a second worker, whose transcript is beta-worker1.log. It goes
    // first: written after kEngines it would be a key of beta's table.
    PreflightReport report = preflight("concurrency = 2\n" + kEngines + kibitzing);
    // Exactly one refusal: the link is not also reported as a missing or wrong directory.
    ASSERT_EQ(codes(report.blocking_errors), std::vector<std::string>{"output.transcripts_link"})
        << render_preflight_result(report);
    EXPECT_EQ(report.blocking_errors[0].field.text(), "output.debug");
    EXPECT_EQ(report.blocking_errors[0].problem,
              "'" + c.link.string() +
                  "' is a symbolic link; the run writes transcripts only into a directory and "
                  "files of its own");
  }
  // With no link left and transcripts/ an ordinary directory, the same debug run passes. What is
  // refused is the link, not a transcripts directory that already exists.
  fs::remove_all(dir_ / "run");
  fs::create_directories(transcripts);
  PreflightReport clean = preflight("concurrency = 2\n" + kEngines + output("debug = true"));
  EXPECT_TRUE(clean.blocking_errors.empty()) << render_preflight_result(clean);
}

TEST_F(PreflightTest, ArtifactTargets) {
  // The PGN path is planted as a directory, the live PGN as an existing file, and transcripts as a
  // file where the run needs a directory.
  fs::create_directories(dir_ / "games.pgn");
  touch(dir_ / "live.pgn");
  fs::create_directories(dir_ / "run");
  touch(dir_ / "run" / "transcripts");
  std::string keys = "debug = true\npgn = \"" + (dir_ / "games.pgn").string() +
                     "\"\nlive-pgn = \"" + (dir_ / "live.pgn").string() + "\"\njsonl = \"-\"";
  PreflightReport report = preflight(kEngines + output(keys));
  // "-" gets no target or parent check, but is refused: it would be a file named "-".
  EXPECT_EQ(codes(report.blocking_errors),
            (std::vector<std::string>{"output.transcripts_not_directory", "output.target_not_file",
                                      "output.dash_path"}));
  // The refusals follow the artifact order below: transcripts, then pgn, then jsonl.
  EXPECT_EQ(report.blocking_errors[0].field.text(), "output.debug");
  EXPECT_EQ(report.blocking_errors[1].field.text(), "output.pgn");
  EXPECT_EQ(report.blocking_errors[2].field.text(), "output.jsonl");
  // The only output_target check is the live PGN's: the PGN failed its own check, and "-" gets
  // none.
  ASSERT_EQ(count_checks(report, "output_target"), 1u);
  auto target = std::ranges::find(report.resource_checks, "output_target", &ResourceCheck::kind);
  EXPECT_EQ(target->detail, "existing live_pgn artifact is writable");
  std::vector<std::string> kinds;
  for (const auto& artifact : report.artifact_paths) kinds.push_back(artifact.kind);
  // Every artifact is listed, refused or not, in one fixed order: the run's own three, then
  // transcripts when debug is on, then the outputs that are set.
  EXPECT_EQ(kinds, (std::vector<std::string>{"run_directory", "config", "event_log", "transcripts",
                                             "pgn", "jsonl", "live_pgn"}));
}

// The mirror is emptied and given the whole log when a run starts or resumes, which a named pipe
// does not allow: refused, saying why.
TEST_F(PreflightTest, AMirrorMustBeARegularFile) {
  const fs::path fifo = dir_ / "mirror.fifo";
  // Asserted, so the test stops if no FIFO could be made rather than judging the gate on a path
  // that does not exist.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  PreflightReport report = preflight(kEngines + output("jsonl = \"" + fifo.string() + "\""));
  ASSERT_EQ(codes(report.blocking_errors), std::vector<std::string>{"output.target_not_file"})
      << render_preflight_result(report);
  EXPECT_EQ(report.blocking_errors[0].field.text(), "output.jsonl");
  EXPECT_EQ(report.blocking_errors[0].problem,
            "'" + fifo.string() +
                "' is a named pipe (FIFO), not a regular file: the mirror is emptied and given the "
                "whole event log each time a run starts or resumes, which only a regular file "
                "allows");
}

// An output that shares its file with another output, or with the run's log, recorded
// specification, lock or a file the run writes aside before renaming it, would destroy what the
// other wrote: refused however the path is spelled, and through links to what is not there yet.
// So is one in the run directory under an archived log's name, which pruning deletes.
TEST_F(PreflightTest, OutputsThatShareAFile) {
  fs::create_directories(dir_ / "run");
  touch(dir_ / "real.pgn");
  // link.pgn leads to an existing file. Both `ahead` links lead to dir_/later, which does not
  // exist: `ahead` by an absolute path, and `ahead-relative` by "later", resolved from dir_ where
  // the link lives.
  fs::create_symlink(dir_ / "real.pgn", dir_ / "link.pgn");
  fs::create_symlink(dir_ / "later", dir_ / "ahead");
  fs::create_symlink("later", dir_ / "ahead-relative");
  const std::string run = (dir_ / "run").string();
  const std::string here = dir_.string();
  // Makes dir_/later the run directory, so a path through either `ahead` link lands in it before
  // it is made.
  const std::string later = "dir = \"" + here + "/later\"\n";
  const struct {
    const char* name;
    std::string keys;
    std::string field;  // of the refused output; empty when nothing is refused
    std::string problem;
  } cases[] = {
      {"pgn is the log", "pgn = \"" + run + "/events.jsonl\"", "output.pgn",
       "'" + run +
           "/events.jsonl' is also the event_log file: both would be written into one "
           "file"},
      {"epd is the specification", "epd = \"" + run + "/config.toml\"", "output.epd",
       "'" + run + "/config.toml' is also the config file: both would be written into one file"},
      {"mirror is the lock", "jsonl = \"" + run + "/vantorelle.lock\"", "output.jsonl",
       "'" + run + "/vantorelle.lock' is also the lock file: both would be written into one file"},
      {"live pgn is the log spelled otherwise", "live-pgn = \"" + run + "/x/../events.jsonl\"",
       "output.live_pgn",
       "'" + run +
           "/x/../events.jsonl' is also the event_log file: both would be written into "
           "one file"},
      {"epd is the pgn", "pgn = \"" + here + "/g.pgn\"\nepd = \"" + here + "/./g.pgn\"",
       "output.epd",
       "'" + here + "/./g.pgn' is also the pgn file: both would be written into one file"},
      {"live pgn reaches the pgn through a link",
       "pgn = \"" + here + "/real.pgn\"\nlive-pgn = \"" + here + "/link.pgn\"", "output.live_pgn",
       "'" + here + "/link.pgn' is also the pgn file: both would be written into one file"},
      {"pgn is the live pgn's staging file",
       "live-pgn = \"" + here + "/live.pgn\"\npgn = \"" + here + "/live.pgn.tmp\"", "output.pgn",
       "'" + here +
           "/live.pgn.tmp' is also the live_pgn staging file: both would be written into one file"},
      {"mirror is config.toml's staging file", "jsonl = \"" + run + "/config.toml.tmp\"",
       "output.jsonl",
       "'" + run +
           "/config.toml.tmp' is also the config staging file: both would be written into one "
           "file"},
      {"pgn through a link to the run directory not made yet",
       later + "pgn = \"" + here + "/ahead/events.jsonl\"", "output.pgn",
       "'" + here +
           "/ahead/events.jsonl' is also the event_log file: both would be written into one file"},
      {"epd through a relative link to the run directory not made yet",
       later + "epd = \"" + here + "/ahead-relative/x/../config.toml\"", "output.epd",
       "'" + here +
           "/ahead-relative/x/../config.toml' is also the config file: both would be written into "
           "one file"},
      {"epd with an archived log's name in the run directory",
       "epd = \"" + run + "/events-20990101-000000.jsonl\"", "output.epd",
       "'" + run +
           "/events-20990101-000000.jsonl' has the name of an archived event log in the run "
           "directory: `prune` would delete it as one"},
      {"pgn with a compressed archive's name, spelled otherwise",
       "pgn = \"" + run + "/x/../events-20990101-000000-2.jsonl.gz\"", "output.pgn",
       "'" + run +
           "/x/../events-20990101-000000-2.jsonl.gz' has the name of an archived event log in "
           "the run directory: `prune` would delete it as one"},
      {"jsonl with a kept genfens list's name in the run directory",
       "jsonl = \"" + run + "/.genfens-list-0123456789abcdef.epd\"", "output.jsonl",
       "'" + run +
           "/.genfens-list-0123456789abcdef.epd' has the name of a kept list of generated "
           "openings in the run directory: the next tournament would delete it as one"},
      {"an archive's name outside the run directory",
       "epd = \"" + here + "/events-20990101-000000.jsonl\"", "", ""},
      {"a name that merely starts like an archive's", "epd = \"" + run + "/events-mine.jsonl\"", "",
       ""},
      {"every output its own file",
       "pgn = \"" + here + "/a.pgn\"\nepd = \"" + here + "/a.epd\"\njsonl = \"" + here +
           "/a.jsonl\"\nlive-pgn = \"" + here + "/live.pgn\"",
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Keys that name their own run directory take the place of the usual one.
    const bool own_dir = c.keys.starts_with("dir = ");
    PreflightReport report =
        preflight(kEngines + (own_dir ? "\n[output]\n" + c.keys + "\n" : output(c.keys)));
    // Cases with no field must pass outright: an archive's name outside the run directory, a name
    // that only begins like an archive's, and outputs that each have a file of their own.
    if (c.field.empty()) {
      EXPECT_TRUE(report.blocking_errors.empty()) << render_preflight_result(report);
      continue;
    }
    // Exactly one refusal, under the output the case names. In these cases the run's own files and
    // the staging files are never the ones blamed: when pgn falls on the live PGN's staging file,
    // pgn is refused.
    ASSERT_EQ(codes(report.blocking_errors), (std::vector<std::string>{"output.path_collision"}))
        << render_preflight_result(report);
    EXPECT_EQ(report.blocking_errors[0].field.text(), c.field);
    EXPECT_EQ(report.blocking_errors[0].problem, c.problem);
  }
}

// An output that would be a directory cannot be opened when the first game is recorded, and
// one in the transcripts directory would write records into an engine's dialogue: both are
// refused before the run starts, whether the run directory exists yet or not.
TEST_F(PreflightTest, OutputsThatCannotBeFiles) {
  const std::string run = (dir_ / "run").string();
  const std::string here = dir_.string();
  // The link points at run/transcripts, which the first pass has not made, so the check must
  // follow it to where the transcripts will be.
  fs::create_symlink(dir_ / "run" / "transcripts", dir_ / "to-transcripts");
  const struct {
    const char* name;
    std::string keys;
    std::string code;  // empty when nothing is refused
    std::string problem;
  } cases[] = {
      {"pgn is the run directory", "pgn = \"" + run + "\"", "output.target_not_file",
       "'" + run + "' is the run directory or holds it, so it cannot be a file"},
      {"epd holds a run directory not made yet",
       "dir = \"" + here + "/deep/run\"\nepd = \"" + here + "/deep\"", "output.target_not_file",
       "'" + here + "/deep' is the run directory or holds it, so it cannot be a file"},
      {"pgn ends in a separator", "pgn = \"" + here + "/games/\"", "output.target_not_file",
       "'" + here + "/games/' names a directory, not a file"},
      {"pgn is the transcripts directory", "debug = true\npgn = \"" + run + "/transcripts/\"",
       "output.in_transcripts",
       "'" + run +
           "/transcripts/' is or lies in the transcripts directory, where the run writes the "
           "engines' dialogues"},
      {"epd is a transcript file", "debug = true\nepd = \"" + run + "/transcripts/game-1.log\"",
       "output.in_transcripts",
       "'" + run +
           "/transcripts/game-1.log' is or lies in the transcripts directory, where the run "
           "writes the engines' dialogues"},
      {"jsonl reaches the transcripts through a link",
       "debug = true\njsonl = \"" + here + "/to-transcripts/x.jsonl\"", "output.in_transcripts",
       "'" + here +
           "/to-transcripts/x.jsonl' is or lies in the transcripts directory, where the run "
           "writes the engines' dialogues"},
      {"a file in a directory named transcripts, without debug",
       "pgn = \"" + run + "/transcripts/games.pgn\"", "", ""},
      {"a file beside the transcripts", "debug = true\npgn = \"" + run + "/games.pgn\"", "", ""},
  };
  // Each case runs twice: before the run directory exists, and after run/transcripts, deep/run and
  // a transcript file have been made. What the second pass makes stays in place for all of its
  // cases.
  for (bool run_dir_exists : {false, true}) {
    if (run_dir_exists) {
      fs::create_directories(dir_ / "run" / "transcripts");
      fs::create_directories(dir_ / "deep" / "run");
      touch(dir_ / "run" / "transcripts" / "game-1.log");
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{}{}", c.name, run_dir_exists ? " (run directory made)" : ""));
      const bool own_dir = c.keys.starts_with("dir = ");
      PreflightReport report =
          preflight(kEngines + (own_dir ? "\n[output]\n" + c.keys + "\n" : output(c.keys)));
      // Without debug there are no transcripts, so a file under a directory merely named
      // transcripts passes; with debug, one beside the transcripts passes too.
      if (c.code.empty()) {
        EXPECT_TRUE(report.blocking_errors.empty()) << render_preflight_result(report);
        continue;
      }
      // Found by code rather than by position, since in the second pass another refusal may come
      // before it.
      auto refusal = std::ranges::find(report.blocking_errors, c.code, &PreflightIssue::code);
      ASSERT_NE(refusal, report.blocking_errors.end()) << render_preflight_result(report);
      // Once the directory exists, the target check refuses it too, in its own words.
      if (!run_dir_exists) {
        // Before the directory exists, the named refusal is the only one, and its text is exact.
        EXPECT_EQ(report.blocking_errors.size(), 1u) << render_preflight_result(report);
        EXPECT_EQ(refusal->problem, c.problem);
      }
    }
  }
}

// A name or path longer than the file system takes would fail the run at its first write and
// every resume after it: it is refused before, under the key that makes it.
TEST_F(PreflightTest, NamesAndPathsTooLongForTheFileSystem) {
  const std::string here = dir_.string();
  // Nineteen components of 200 bytes, each with its separator, put 3819 bytes after the test
  // directory. No single name is too long, but the whole path comes close to what the file system
  // takes.
  const std::string deep = [&] {
    std::string path = here;
    for (int i = 0; i < 19; ++i) path += "/" + std::string(200, 'd');
    return path;
  }();
  // Two engines, the first named `name`, so a long name reaches the transcript file named after
  // it; the second stays "beta".
  auto engines = [](const std::string& name) {
    return "[each]\ntc = \"1+0.01\"\n[[engine]]\nname = \"" + name +
           "\"\ncmd = \"/bin/sh\"\n[[engine]]\nname = \"beta\"\ncmd = \"/bin/sh\"\n";
  };
  // The name cases sit on both sides of one limit: 252 'g' plus ".pgn" is 256 bytes and refused,
  // while 251 plus it is 255 and accepted. The live PGN's 254-byte name passes alone, but its
  // staging file adds ".tmp" for 258 bytes, so it is refused under output.live_pgn. A 300-byte
  // engine name is refused only when debug makes a transcript file of it.
  const struct {
    const char* name;
    std::string toml;
    std::pair<std::string, std::string> refusal;  // code and field; empty when none
  } cases[] = {
      {"a PGN name of 256 bytes",
       kEngines + output("pgn = \"" + std::string(252, 'g') + ".pgn\""),
       {"output.name_too_long", "output.pgn"}},
      {"a PGN name of 255 bytes",
       kEngines + output("pgn = \"" + std::string(251, 'g') + ".pgn\""),
       {}},
      {"a live PGN whose staging name is too long",
       kEngines + output("live-pgn = \"" + std::string(250, 'g') + ".pgn\""),
       {"output.name_too_long", "output.live_pgn"}},
      {"a run directory whose files' paths are too long",
       kEngines + "\n[output]\ndir = \"" + deep + "/" + std::string(200, 'd') + "\"\n",
       {"output.path_too_long", "output.dir"}},
      {"an engine name too long for its transcript file",
       engines(std::string(300, 'e')) + output("debug = true"),
       {"output.name_too_long", "engine[0].name"}},
      {"the same name without transcripts", engines(std::string(300, 'e')) + output(""), {}},
      {"an engine name that makes its transcript path too long",
       engines(std::string(240, 'e')) + "\n[output]\ndebug = true\ndir = \"" + deep + "\"\n",
       {"output.path_too_long", "engine[0].name"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PreflightReport report = preflight(c.toml);
    // Only the first refusal whose code ends in "_too_long" is examined; other refusals a long
    // path may also raise are left to their own tests.
    auto too_long = std::ranges::find_if(report.blocking_errors, [](const PreflightIssue& issue) {
      return issue.code.ends_with("_too_long");
    });
    if (c.refusal.first.empty()) {
      EXPECT_EQ(too_long, report.blocking_errors.end()) << render_preflight_result(report);
      continue;
    }
    ASSERT_NE(too_long, report.blocking_errors.end()) << render_preflight_result(report);
    EXPECT_EQ(too_long->code, c.refusal.first);
    EXPECT_EQ(too_long->field.text(), c.refusal.second);
    // The problem text gives the length in bytes and then the limit it passes.
    EXPECT_NE(too_long->problem.find(" bytes long; a "), std::string::npos) << too_long->problem;
    // The same checks stand alone for a run that is continued.
    auto spec = parse_tournament_config(c.toml);
    ASSERT_TRUE(spec);
    // preflight_outputs must give exactly that refusal and nothing else, code, field and text
    // alike.
    EXPECT_EQ(preflight_outputs(*spec).blocking_errors, std::vector<PreflightIssue>{*too_long});
  }
}

TEST_F(PreflightTest, EmptyOutputDirectoryIsRefused) {
  // An empty `dir` is refused first, under output.dir. Any later refusal the empty path brings is
  // not asserted.
  PreflightReport report = preflight(kEngines + "\n[output]\ndir = \"\"\n");
  ASSERT_FALSE(report.blocking_errors.empty());
  EXPECT_EQ(report.blocking_errors[0].code, "output.dir_empty");
  EXPECT_EQ(report.blocking_errors[0].field.text(), "output.dir");
}

TEST_F(PreflightTest, ReadOnlyTargetsAndParents) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  touch(dir_ / "games.pgn");
  // The PGN is made read-only, so writing to it would fail.
  fs::permissions(dir_ / "games.pgn", fs::perms::owner_read);
  fs::create_directories(dir_ / "locked");
  // `locked` can be listed and entered but not written, so the run directory cannot be created in
  // it.
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  std::string spec = kEngines + "\n[output]\ndir = \"" + (dir_ / "locked" / "run").string() +
                     "\"\npgn = \"" + (dir_ / "games.pgn").string() + "\"\n";
  PreflightReport report = preflight(spec);
  // The parent refusal, for the run directory, comes before the target refusal, for the PGN.
  EXPECT_EQ(codes(report.blocking_errors),
            (std::vector<std::string>{"output.parent_read_only", "output.target_read_only"}));
  EXPECT_EQ(report.blocking_errors[0].problem,
            "'" + (dir_ / "locked").string() + "' does not allow creating files");
}

TEST_F(PreflightTest, InvalidSpecificationStopsAfterTheOutputChecks) {
  // The text parses, but it holds one engine where two are needed. The gate reports only
  // config.invalid and plans nothing: no participants, no resource plan, no game count.
  PreflightReport report = preflight("[[engine]]\ncmd = \"/bin/sh\"\nst = 1\n" + output(""));
  ASSERT_EQ(codes(report.blocking_errors), (std::vector<std::string>{"config.invalid"}));
  // The field is the engine array itself, since no single entry is at fault.
  EXPECT_EQ(report.blocking_errors[0].field.text(), "engine");
  EXPECT_EQ(report.blocking_errors[0].problem, "config error: at least two engines are required");
  EXPECT_EQ(report.blocking_errors[0].remediation,
            "Write an `[[engine]]` table for each engine, at least two.");
  EXPECT_TRUE(report.resolved_participants.empty());
  EXPECT_FALSE(report.resource_plan.has_value());
  EXPECT_EQ(report.planned_games, std::nullopt);

  // The field is the key of the entry, and the fix what to write there.
  PreflightReport clock = preflight(
      "[each]\ncmd = \"/bin/sh\"\n[[engine]]\nst = 1\n"
      "[[engine]]\ntc = \"1:00+1\"\n" +
      output(""));
  ASSERT_EQ(codes(clock.blocking_errors), (std::vector<std::string>{"config.invalid"}));
  EXPECT_EQ(clock.blocking_errors[0].field.text(), "engine[1].tc");
  EXPECT_EQ(clock.blocking_errors[0].problem,
            "config error: tc '1:00+1' is not minutes:seconds: `:` separates the sessions of a "
            "time control, and only the final session may omit a move count");
  EXPECT_EQ(clock.blocking_errors[0].remediation, "Write `tc = \"60+1\"`: times are in seconds.");

  PreflightReport kibitzer =
      preflight(kEngines + "[[kibitzer]]\ncmd = \"/bin/sh\"\nstart-timeout = 0\n" + output(""));
  // A kibitzer's invalid key has a code of its own, kibitzer.invalid, and is filed by its path in
  // the kibitzer array.
  ASSERT_EQ(codes(kibitzer.blocking_errors), (std::vector<std::string>{"kibitzer.invalid"}));
  EXPECT_EQ(kibitzer.blocking_errors[0].field.text(), "kibitzer[0].start-timeout");
  EXPECT_EQ(kibitzer.blocking_errors[0].remediation,
            "Write `start-timeout` in milliseconds, such as `start-timeout = 10000`.");
  // Back to the first report: once the configuration is refused, no engine executable is checked.
  EXPECT_EQ(count_checks(report, "engine_executable"), 0u);
}

TEST_F(PreflightTest, EngineExecutables) {
  fs::create_directories(dir_ / "bin");
  // A copy of /bin/sh that only the first engine's `dir` leads to.
  fs::copy_file("/bin/sh", dir_ / "bin" / "tool");
  touch(dir_ / "bin" / "plain");  // not executable
  std::string spec = R"(
[each]
st = 1
[[engine]]
name = "relative"
cmd = "bin/tool"
dir = ")" + dir_.string() +
                     R"("
[[engine]]
name = "bare"
cmd = "sh"
[[engine]]
name = "missing"
cmd = "vantorelle-no-such-engine.exe"
[[engine]]
name = "plain"
cmd = ")" + (dir_ / "bin" / "plain").string() +
                     "\"\n" + output("");
  // A round robin of four engines. "relative" resolves against its working directory and "bare"
  // through PATH; "missing" is found nowhere, and "plain" is found but not executable. Both
  // failures share the one code.
  PreflightReport report = preflight("format = \"round-robin\"\n" + spec);
  EXPECT_EQ(codes(report.blocking_errors),
            (std::vector<std::string>{"engine.executable_missing", "engine.executable_missing"}));
  EXPECT_EQ(report.blocking_errors[0].field.text(), "engine[2].cmd");
  EXPECT_EQ(report.blocking_errors[0].problem,
            "engine executable 'vantorelle-no-such-engine.exe' cannot be resolved");
  EXPECT_EQ(report.blocking_errors[1].field.text(), "engine[3].cmd");
  auto first = std::ranges::find(report.resource_checks, "engine_executable", &ResourceCheck::kind);
  ASSERT_NE(first, report.resource_checks.end());
  // The checks come in engine order: the path of "relative" resolved under its `dir`, then the sh
  // that PATH leads to.
  EXPECT_EQ(first->path, dir_ / "bin" / "tool");
  EXPECT_EQ(first->detail, "resolved executable for relative");
  EXPECT_EQ((first + 1)->path.filename(), "sh");
  EXPECT_EQ(report.planned_games, 12u);  // six pairings, two games each
}

// An engine's working directory that cannot be entered is named with the system's words; its
// command is not judged as well, since a command inside the directory could not be found either.
TEST_F(PreflightTest, EngineWorkingDirectoryThatCannotBeEntered) {
  touch(dir_ / "file");
  fs::create_directories(dir_ / "closed");
  // Readable and writable but not searchable, so the directory cannot be entered.
  fs::permissions(dir_ / "closed", fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    std::string name;
    fs::path dir;
    std::string problem;  // empty: usable
  };
  // Each expected text ends in the system's own message for the failure.
  std::vector<Case> cases = {
      {"missing", dir_ / "missing",
       "engine working directory '" + (dir_ / "missing").string() + "': No such file or directory"},
      {"a file", dir_ / "file",
       "engine working directory '" + (dir_ / "file").string() + "': Not a directory"},
      {"usable", dir_, ""},
  };
  // Root may enter any directory.
  if (::geteuid() != 0) {
    cases.push_back(
        {"not searchable", dir_ / "closed",
         "engine working directory '" + (dir_ / "closed").string() + "': Permission denied"});
  }
  for (const Case& c : cases) {
    // gamma is the third engine, so its refusal is filed under engine[2].
    PreflightReport report =
        preflight("format = \"round-robin\"\n" + kEngines +
                  "[[engine]]\nname = \"gamma\"\ncmd = \"engines/none\"\ndir = \"" +
                  c.dir.string() + "\"\n" + output(""));
    // A directory that can be entered moves the failure on to the command, engines/none, which
    // does not exist there.
    if (c.problem.empty()) {
      EXPECT_EQ(codes(report.blocking_errors),
                (std::vector<std::string>{"engine.executable_missing"}))
          << c.name;
      continue;
    }
    ASSERT_EQ(codes(report.blocking_errors), (std::vector<std::string>{"engine.dir_unusable"}))
        << c.name;
    EXPECT_EQ(report.blocking_errors[0].field.text(), "engine[2].dir") << c.name;
    EXPECT_EQ(report.blocking_errors[0].problem, c.problem) << c.name;
  }
  // Searching is allowed again, so TearDown can enter and remove the directory.
  fs::permissions(dir_ / "closed", fs::perms::owner_all);
}

TEST(PreflightExecutables, BareNamesFollowPath) {
  const char* saved = std::getenv("PATH");
  // Kept to be restored; a PATH that was unset comes back as an empty one.
  std::string old = saved ? saved : "";
  ::setenv("PATH", "/nonexistent-dir:/bin", 1);
  // A bare name follows PATH past a directory that does not exist.
  EXPECT_EQ(resolve_executable("sh", std::nullopt), fs::path("/bin/sh"));
  // The working directory given makes no difference to where a bare name is looked for.
  EXPECT_EQ(resolve_executable("sh", fs::path("/nonexistent-dir")), fs::path("/bin/sh"));
  ::unsetenv("PATH");
  // Without PATH the preflight finds what the spawner starts, and the spawner starts it.
  auto found = resolve_executable("sh", std::nullopt);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->filename(), "sh");
  // With no PATH, the search falls back to the system's default directories; which of the two
  // holds sh depends on the system.
  EXPECT_TRUE(found->parent_path() == "/usr/bin" || found->parent_path() == "/bin") << *found;
  platform::SpawnOptions options;
  options.program = "sh";
  options.args = {"-c", "exit 7"};
  // Spawned while PATH is still unset, to show the spawner finds the program the preflight found.
  auto started = platform::ChildProcess::spawn(options);
  ::setenv("PATH", old.c_str(), 1);
  // PATH was put back before this first assertion, so a failure here does not leave the tests that
  // follow without it.
  ASSERT_TRUE(started) << started.error().display();
  auto ended = started->wait_for(std::chrono::seconds(60));
  // Both the wait and the exit status it carries must be present before the code is read.
  ASSERT_TRUE(ended && *ended);
  EXPECT_EQ((*ended)->code(), 7);
  // A bare name found nowhere gives no path; an absolute path comes back as written; and a
  // directory is not a program, even when it exists.
  EXPECT_EQ(resolve_executable("vantorelle-no-such-program", std::nullopt), std::nullopt);
  EXPECT_EQ(resolve_executable("/bin/sh", std::nullopt), fs::path("/bin/sh"));
  EXPECT_EQ(resolve_executable("/bin", std::nullopt), std::nullopt);
}

TEST_F(PreflightTest, ResourceFindings) {
  // Both excesses are only warned of: 100000 threads outnumber any host's CPUs, and the memory
  // limit is larger than its memory.
  PreflightReport warned = preflight(
      "[resources]\nmax-threads = 100000\nmax-memory-mb = "
      "1000000000000\n" +
      std::string(R"(
[each]
tc = "1+0.01"
resource-memory-mb = 16
[[engine]]
cmd = "/bin/sh"
name = "a"
[[engine]]
cmd = "/bin/sh"
name = "b"
)") + output(""));
  EXPECT_TRUE(warned.blocking_errors.empty()) << render_preflight_result(warned);
  EXPECT_EQ(codes(warned.warnings), (std::vector<std::string>{"resources.cpu_oversubscription",
                                                              "resources.memory_exceeds_host"}));
  // The text names the host's own CPU count, so the assertion holds on any machine.
  EXPECT_EQ(warned.warnings[0].problem,
            fmt::format("the thread budget exceeds the host's {} available logical CPUs",
                        warned.hardware.logical_cpus));

  // With `affinity = "compact"`, 1000 threads are refused outright rather than warned of.
  PreflightReport refused = preflight("[resources]\nmax-threads = 1000\naffinity = \"compact\"\n" +
                                      kEngines + output(""));
  ASSERT_EQ(codes(refused.blocking_errors), (std::vector<std::string>{"resources.invalid"}));
  EXPECT_TRUE(refused.blocking_errors[0].problem.starts_with(
      "config error: resources.max-threads (1000) exceeds the "));
  // A refused resources section leaves no resource plan, but the other checks still run.
  EXPECT_FALSE(refused.resource_plan.has_value());
  EXPECT_EQ(count_checks(refused, "engine_executable"), 2u) << "the checks go on";
}

// The engines of the games that run at once against the machine's memory, which the test gives:
// without `max-memory-mb`, more than it has is warned of, naming `concurrency` and the limit; an
// engine that declares nothing counts 116 MiB, as the run counts it. A gauntlet's pool engines
// never meet, so no game holds two of them.
TEST_F(PreflightTest, GamesWhoseEnginesDeclareMoreThanTheMachineHasAreWarnedOf) {
  const auto engines = [](const std::string& each, std::string_view names = "abcd") {
    // Four engines play a round robin; two, the match the case's format names.
    std::string toml = names.size() > 2 ? "format = \"round-robin\"\n" : "";
    toml += "[each]\ntc = \"1+0.01\"\ncmd = \"/bin/sh\"\n" + each;
    for (char name : names) toml += fmt::format("[[engine]]\nname = \"{}\"\n", name);
    return toml;
  };
  // Engine a has a 100 MiB hash table, b, c and d 12000 MiB each; `anchor` is listed first.
  const auto gauntlet = [](char anchor) {
    std::string toml = "format = \"gauntlet\"\n[each]\ntc = \"1+0.01\"\ncmd = \"/bin/sh\"\n";
    std::string names = "abcd";
    std::erase(names, anchor);
    // The anchor is written first and the rest follow in order; only engine a gets the 100 MiB
    // table.
    for (char name : anchor + names) {
      toml += fmt::format("[[engine]]\nname = \"{}\"\noption.Hash = {}\n", name,
                          name == 'a' ? 100 : 12000);
    }
    return toml;
  };
  struct Case {
    const char* name;
    std::string toml;
    std::uint64_t machine_mb;
    std::optional<std::string> problem;  // of the warning, when there is one
  };
  // Per game, each engine counts its Hash plus 116 MiB, or its resource-memory-mb alone. Two 12000
  // MiB tables make 2 × 12116 = 24232 MiB, and four such games 96928. A match of one game counts
  // one game whatever concurrency asks. Four engines at games = 1 have 6 pairings, so at most 6
  // games of 2 × 116, 1392 MiB. With max-memory-mb given, no such warning comes.
  const Case cases[] = {
      {"one game of two 12000 MiB hash tables on a 24103 MiB machine",
       "concurrency = 1\n" + engines("option.Hash = 12000\n"), 24103,
       "with `concurrency = 1` up to 1 game(s) run at once, and their engines declare up to 24232 "
       "MiB, more than the 24103 MiB of memory this machine has"},
      {"four such games at once", "concurrency = 4\n" + engines("option.Hash = 12000\n"), 24103,
       "with `concurrency = 4` up to 4 game(s) run at once, and their engines declare up to 96928 "
       "MiB, more than the 24103 MiB of memory this machine has"},
      {"a machine that holds them", "concurrency = 4\n" + engines("option.Hash = 12000\n"), 100000,
       std::nullopt},
      {"a limit keeps them within the machine",
       "concurrency = 4\n" + engines("option.Hash = 4000\n") +
           "[resources]\nmax-memory-mb = 24000\n",
       24103, std::nullopt},
      {"a match of one game plays one at a time",
       "format = \"match\"\ngames = 1\nconcurrency = 8\n" +
           engines("resource-memory-mb = 700\n", "ab"),
       1000,
       "with `concurrency = 8` up to 1 game(s) run at once, and their engines declare up to 1400 "
       "MiB, more than the 1000 MiB of memory this machine has"},
      {"engines that declare nothing count 116 MiB, six games at most",
       "games = 1\nconcurrency = 8\n" + engines(""), 1300,
       "with `concurrency = 8` up to 6 game(s) run at once, and their engines declare up to 1392 "
       "MiB, more than the 1300 MiB of memory this machine has"},
      {"a gauntlet of a small anchor and large pool engines", "concurrency = 1\n" + gauntlet('a'),
       20000, std::nullopt},
      {"the same engines with a large anchor", "concurrency = 1\n" + gauntlet('b'), 20000,
       "with `concurrency = 1` up to 1 game(s) run at once, and their engines declare up to 24232 "
       "MiB, more than the 20000 MiB of memory this machine has"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto spec = parse_tournament_config(c.toml + output(""));
    ASSERT_TRUE(spec) << spec.error().display();
    // Eight CPUs and the case's memory, built rather than probed, so the figures are the same on
    // every machine.
    HardwareProfile machine = make_hardware_profile("linux", "x86_64", 8, c.machine_mb, "cpu");
    const PreflightReport report = run_preflight(*spec, PreflightHost{machine, c.machine_mb / 2});
    EXPECT_TRUE(report.blocking_errors.empty()) << render_preflight_result(report);
    const auto warning =
        std::ranges::find(report.warnings, "resources.games_exceed_memory", &PreflightIssue::code);
    if (!c.problem) {
      EXPECT_EQ(warning, report.warnings.end()) << warning->problem;
      continue;
    }
    ASSERT_NE(warning, report.warnings.end());
    // Filed under concurrency, the key that sets how many games run at once.
    EXPECT_EQ(warning->field.text(), "concurrency");
    EXPECT_EQ(warning->problem, *c.problem);
    // The fix offers a memory limit no larger than the machine's memory.
    EXPECT_NE(warning->remediation.find("`resources.max-memory-mb` (at most " +
                                        std::to_string(c.machine_mb) + ")"),
              std::string::npos)
        << warning->remediation;
  }
}

// A memory limit that admits fewer games at once than `concurrency` asks for says so, with the
// figures the count comes from: each engine's Hash and what an engine takes beyond it, or its own
// `resource-memory-mb`.
TEST_F(PreflightTest, AMemoryLimitThatHoldsFewerGamesThanConcurrencySaysHowMany) {
  // Each of these engines counts 1024 + 116 = 1140 MiB, so a game counts 2280. Under 4500 MiB only
  // one game fits; three need 3 × 2280 = 6840, the limit of the second case, which is then silent.
  const std::string hash_1024 =
      "format = \"round-robin\"\n[each]\ntc = \"1+0.01\"\ncmd = \"/bin/sh\"\noption.Hash = 1024\n"
      "[[engine]]\nname = \"a\"\n[[engine]]\nname = \"b\"\n[[engine]]\nname = \"c\"\n"
      "[[engine]]\nname = \"d\"\n";
  // small counts its own 100 MiB; wide counts 256 + 179 = 435, since an engine of 4 threads takes
  // more beyond its table than the 116 of one; large counts 2000. The largest game, wide against
  // large, is 2435 MiB: 5000 holds two of those, and four need 9740.
  const std::string mixed =
      "format = \"round-robin\"\n[each]\ntc = \"1+0.01\"\ncmd = \"/bin/sh\"\n"
      "[[engine]]\nname = \"small\"\nresource-memory-mb = 100\n"
      "[[engine]]\nname = \"wide\"\noption.Hash = 256\noption.Threads = 4\n"
      "[[engine]]\nname = \"large\"\nresource-memory-mb = 2000\n";
  struct Case {
    std::string what;
    std::string toml;
    std::optional<std::string> problem;  // of the warning, when there is one
    std::string fix = "";
  };
  const Case cases[] = {
      {"four engines of Hash 1024 under 4500 MiB play one game at a time",
       "concurrency = 3\n" + hash_1024 + "[resources]\nmax-memory-mb = 4500\n",
       "`max-memory-mb = 4500` admits 1 game at once, where `concurrency = 3` would play 3: a game "
       "declares up to 2280 MiB, 'a' and 'b' each 1140 MiB (Hash 1024 + 116 MiB an engine takes "
       "beyond its hash table)",
       "Raise `resources.max-memory-mb` to 6840 for 3 games at once, or lower the engines' Hash; "
       "or set `concurrency = 1`, which is what the run can play."},
      {"a limit that holds them all",
       "concurrency = 3\n" + hash_1024 + "[resources]\nmax-memory-mb = 6840\n", std::nullopt},
      {"one worker", "concurrency = 1\n" + hash_1024 + "[resources]\nmax-memory-mb = 4500\n",
       std::nullopt},
      {"games of different sizes",
       "concurrency = 4\n" + mixed + "[resources]\nmax-memory-mb = 5000\n",
       "`max-memory-mb = 5000` admits 2 to 4 games at once, where `concurrency = 4` would play 4: "
       "a "
       "game declares up to 2435 MiB, 'wide' 435 MiB (Hash 256 + 179 MiB an engine of 4 threads "
       "takes beyond its hash table) and 'large' 2000 MiB (resource-memory-mb)",
       "Raise `resources.max-memory-mb` to 9740 for 4 games at once, or lower the engines' Hash; "
       "or set `concurrency = 2`, which is what the run can play."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PreflightReport report = preflight(c.toml + output(""));
    EXPECT_TRUE(report.blocking_errors.empty()) << render_preflight_result(report);
    const auto warning = std::ranges::find(report.warnings, "resources.memory_cap_limits_games",
                                           &PreflightIssue::code);
    if (!c.problem) {
      EXPECT_EQ(warning, report.warnings.end()) << warning->problem;
      continue;
    }
    ASSERT_NE(warning, report.warnings.end());
    // Filed under the limit, the key that holds the games back, and not under concurrency.
    EXPECT_EQ(warning->field.text(), "resources.max-memory-mb");
    EXPECT_EQ(warning->problem, *c.problem);
    // The whole fix is compared: the limit for every game asked for, and the concurrency the run
    // can actually play.
    EXPECT_EQ(warning->remediation, c.fix);
  }
}

// What `plan` says a run holds at once counts only engines that meet: a gauntlet's workers each
// hold the anchor and one pool engine where the anchor alone fills a worker's share, while a
// round robin of the same engines keeps the pool engines beside each other.
TEST_F(PreflightTest, ResidentEnginesCountOnlyEnginesThatMeet) {
  std::string engines =
      "concurrency = 4\n[each]\ntc = \"1+0.01\"\ncmd = \"/bin/sh\"\n"
      "[[engine]]\nname = \"anchor\"\noption.Hash = 2000\n";
  // Seven pool engines of Hash 16 count 16 + 116 = 132 MiB each, beside the anchor's 2000 + 116 =
  // 2116.
  for (int i = 1; i <= 7; ++i) {
    engines += fmt::format("[[engine]]\nname = \"p{}\"\noption.Hash = 16\n", i);
  }
  const struct {
    const char* format;
    std::uint64_t engines;
  } cases[] = {{"gauntlet", 8}, {"round-robin", 28}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    auto spec =
        parse_tournament_config(fmt::format("format = \"{}\"\n", c.format) + engines + output(""));
    ASSERT_TRUE(spec) << spec.error().display();
    // Shares of 2000 MiB: the anchor declares 2116, the others 132 each.
    HardwareProfile machine = make_hardware_profile("linux", "x86_64", 8, 32000, "cpu");
    const PreflightReport report = run_preflight(*spec, PreflightHost{machine, 16000});
    ASSERT_TRUE(report.resident_engines);
    EXPECT_EQ(report.resident_engines->worker_budget_mb, 2000u);
    EXPECT_EQ(report.resident_engines->engines, c.engines);
    // Both formats put at most 2116 + 132 = 2248 MiB on each of the four workers: the anchor and
    // one pool engine.
    EXPECT_EQ(report.resident_engines->memory_mb, 4 * 2248u);
  }
}

// Settings a run accepts but that rarely mean what was written: one warning each, naming the key,
// what the run will do and what to write instead.
TEST_F(PreflightTest, SettingsThatProbablyMeanSomethingElseWarnOnce) {
  struct Case {
    std::string name;
    std::string toml;
    std::string code;
    std::string field;
    std::string problem;  // empty: the host decides the figures
  };
  // Two engines with the same name: the second is shown as "A#2", and the warning is filed under
  // its name.
  const std::string two_named_a =
      "[each]\ntc = \"1+0.01\"\n[[engine]]\nname = \"A\"\ncmd = \"/bin/sh\"\n"
      "[[engine]]\nname = \"A\"\ncmd = \"/bin/sh\"\n";
  // A `max-games` appended after this text is a key of `[sprt]`.
  const std::string sprt = "[sprt]\nelo0 = 0\nelo1 = 5\n";
  const std::string tables =
      "[tb]\npath = [\"" + std::string(VANTORELLE_SHARED_FIXTURES) + "/syzygy\"]\n";
  const fs::path book = dir_ / "book.pgn";
  // Two book games: the first leaves move 3 to play, the second move 2.
  std::ofstream(book) << "[Event \"a\"]\n\n1. e4 e5 2. Nf3 Nc6 *\n\n[Event \"b\"]\n\n1. d4 d5 *\n";
  const fs::path suite = dir_ / "suite.epd";
  std::ofstream(suite) << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n"
                          "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1\n";
  const auto two_with = [](const std::string& alpha, const std::string& beta) {
    return "[[engine]]\nname = \"alpha\"\ncmd = \"/bin/sh\"\n" + alpha +
           "\n[[engine]]\nname = \"beta\"\ncmd = \"/bin/sh\"\n" + beta + "\n";
  };
  // Worked figures: tc "40/3600000" gives 3600000 s, 41.7 days on the clock; startpos 1478 wraps
  // to 1478 − 960 = 518; st 0.2 is 200 ms; start = 1000 past 2 openings falls back to opening 2; a
  // CECP st of 0.5 is sent as 1 s. Cases with an empty problem have figures that depend on the
  // host, and are checked by code and field only.
  const std::vector<Case> cases = {
      {"renamed", two_named_a, "engine.renamed", "engine[1].name",
       "an earlier engine is already named 'A'; this one is shown as 'A#2'"},
      {"sprt_with_games", "games = 4\n" + kEngines + sprt, "sprt.budget", "games",
       "`rounds` and `games` have no effect in a match with `[sprt]`: it plays up to 20000 games "
       "(`sprt.max-games`, left out) until the test decides"},
      {"sprt_with_rounds", "rounds = 3\n" + kEngines + sprt + "max-games = 500\n", "sprt.budget",
       "rounds",
       "`rounds` and `games` have no effect in a match with `[sprt]`: it plays up to 500 games "
       "(`sprt.max-games`) until the test decides"},
      {"concurrency", "concurrency = 100000\n" + kEngines, "concurrency.oversubscribed",
       "concurrency", ""},
      {"tc_of_years", R"([[engine]]
name = "alpha"
cmd = "/bin/sh"
tc = "40/3600000"
[[engine]]
name = "beta"
cmd = "/bin/sh"
st = 1
)",
       "engine.tc_excessive", "engine[0].tc",
       "engine 'alpha': its time control gives 41.7 days on the clock"},
      {"rating_interval_zero", kEngines + "[output]\nrating-interval = 0\n",
       "output.rating_interval_zero", "output.rating-interval",
       "with `rating-interval = 0` a two-engine run prints its score only at the end, and a "
       "larger one prints the standings after every game"},
      {"file_beside_genfens", kEngines + "[openings]\nfile = \"book.epd\"\ngenfens = \"10\"\n",
       "openings.file_unused", "openings.file",
       "`openings.file` has no effect beside `openings.genfens`: the openings are generated by the "
       "first engine and the file is not read"},
      {"startpos_in_standard_chess", "startpos = 5\n" + kEngines, "startpos.unused", "startpos",
       "`startpos` has no effect with `variant = \"standard\"`: only Chess960 games start from a "
       "numbered position"},
      {"startpos_past_959", "variant = \"chess960\"\nstartpos = 1478\n" + kEngines,
       "startpos.out_of_range", "startpos",
       "Chess960 positions are numbered 0 to 959: `startpos = 1478` plays position 518"},
      {"pairings_file_in_a_match", "pairings-file = \"p.txt\"\n" + kEngines, "pairings_file.unused",
       "pairings-file",
       "`pairings-file` has no effect with `format = \"match\"`: only a scheduled tournament "
       "reads its games from a file"},
      {"kibitzer_without_live_pgn", kEngines + "[[kibitzer]]\ncmd = \"/bin/sh\"\n",
       "kibitzer.unused", "kibitzer",
       "kibitzers comment only in the live PGN, and without `output.live-pgn` none is started"},
      {"tb_pieces_past_7", kEngines + tables + "pieces = 9\n", "tb.pieces_beyond_tables",
       "tb.pieces", "`tb.pieces = 9` probes no more than 7 pieces: no Syzygy tables are larger"},
      {"nodes_of_a_cecp_engine",
       two_with("proto = \"cecp\"\ntc = \"1+0.01\"\nnodes = 1000", "tc = \"1+0.01\"\nnodes = 1000"),
       "engine.cecp_nodes", "engine[0].nodes",
       "engine 'alpha': CECP has no command for `nodes`, so `nodes = 1000` is not sent: the engine "
       "searches as its time control and `depth` let it"},
      {"nodes_alone_of_a_cecp_engine", two_with("tc = \"1+0.01\"", "proto = \"cecp\"\nnodes = 500"),
       "engine.cecp_nodes", "engine[1].nodes",
       "engine 'beta': CECP has no command for `nodes`, so `nodes = 500` is not sent, and with no "
       "time "
       "control or `depth` its search has no limit"},
      {"st_of_each_without_timemargin", "[each]\nst = 0.2\n" + two_with("", ""),
       "engine.st_without_timemargin", "each.timemargin",
       "engine 'alpha': `st` gives 200 ms a move and no `timemargin`: engines usually answer 1 to "
       "5 ms after their move time, and each such move loses on time"},
      {"st_of_an_engine_without_timemargin", two_with("st = 0.05\ntimemargin = 20", "st = 0.05"),
       "engine.st_without_timemargin", "engine[1].timemargin",
       "engine 'beta': `st` gives 50 ms a move and no `timemargin`: engines usually answer 1 to 5 "
       "ms after their move time, and each such move loses on time"},
      {"whole_games_as_openings",
       kEngines + "[openings]\nfile = \"" + book.string() + "\"\nplies = 0\n",
       "openings.plies_whole_game", "openings.plies",
       "`plies = 0` sets no limit: every move of each PGN game is played as its opening, and the "
       "engines begin where the book's game ends"},
      {"start_beyond_the_openings",
       kEngines + "[openings]\nfile = \"" + suite.string() + "\"\nstart = 1000\n",
       "openings.start_beyond_suite", "openings.start",
       "`start = 1000` lies beyond the 2 opening(s) of '" + suite.string() +
           "': the games begin with the last of them, opening 2"},
      // "1. e4 e5 2. Nf3 Nc6" leaves move 3 to play, "1. d4 d5" move 2.
      {"openings_past_maxmoves",
       "maxmoves = 2\n" + kEngines + "[openings]\nfile = \"" + book.string() + "\"\n",
       "openings.past_maxmoves", "maxmoves",
       "1 of the 2 openings of '" + book.string() +
           "' reach `maxmoves = 2`: their games are drawn by their length before either engine "
           "moves"},
      {"openings_past_maxmoves_in_plies",
       "maxmoves = 1\nmaxmoves-count = \"game-plies\"\n" + kEngines + "[openings]\nfile = \"" +
           book.string() + "\"\n",
       "openings.past_maxmoves", "maxmoves",
       "2 of the 2 openings of '" + book.string() +
           "' reach `maxmoves = 1`: their games are drawn by their length before either engine "
           "moves"},
      {"overhead_of_each_for_a_cecp_st_engine",
       "[each]\noverhead = 50\ntimemargin = 50\n" +
           two_with("proto = \"cecp\"\nst = 1", "tc = \"1+0.01\""),
       "each.overhead.unused", "each.overhead",
       "engine 'alpha': `overhead` of `[each]` has no effect over CECP with `st`: the engine is "
       "sent its fixed move time as written"},
      {"cecp_st_between_seconds",
       two_with("proto = \"cecp\"\nst = 0.5\ntimemargin = 50", "tc = \"1+0.01\""),
       "engine.cecp_st_whole_seconds", "engine[0].st",
       "engine 'alpha': CECP `st` takes whole seconds, so the 500 ms per-move control is sent as "
       "1 s: expect time forfeits"},
      {"cecp_st_between_seconds_of_a_kibitzer",
       kEngines + "[[kibitzer]]\ncmd = \"/bin/sh\"\nproto = \"cecp\"\nst = 0.5\n" +
           "[output]\nlive-pgn = \"live.pgn\"\n",
       "kibitzer.cecp_st_whole_seconds", "kibitzer[0].st",
       "kibitzer 'sh': CECP `st` takes whole seconds, so the 500 ms per-move control is sent as "
       "1 s: it thinks that long on each position"},
      {"whitepov_of_a_uci_engine", two_with("tc = \"1+0.01\"\nwhitepov = true", "tc = \"1+0.01\""),
       "engine.whitepov_uci", "engine[0].whitepov",
       "engine 'alpha': `whitepov = true` takes its scores as White's, but UCI engines report "
       "scores from their own side: the scores of its moves as Black are turned around before "
       "`[draw]`, `[resign]` and the records read them"},
      {"whitepov_of_a_uci_kibitzer",
       kEngines + "[[kibitzer]]\ncmd = \"/bin/sh\"\nwhitepov = true\n" +
           "[output]\nlive-pgn = \"live.pgn\"\n",
       "kibitzer.whitepov_uci", "kibitzer[0].whitepov", ""},
      {"max_crashes_without_recover", "max-crashes = 3\nrecover = false\n" + kEngines,
       "max_crashes.unused", "max-crashes",
       "`max-crashes` has no effect with `recover = false`: the first engine fault stops the "
       "tournament"},
      {"pgn_pv_without_pgn", kEngines + "[output]\npgn-pv = true\n", "output.pgn_pv.unused",
       "output.pgn-pv",
       "`output.pgn-pv` has no effect without `output.pgn`: no PGN file of the games is written"},
      {"round_games_without_pgn", "round-games = 2\n" + kEngines, "round_games.unused",
       "round-games",
       "`round-games` has no effect without `output.pgn` or `output.live-pgn`: it numbers the "
       "`Round` tags of a PGN file, and none is written"},
  };
  for (const Case& c : cases) {
    // The rating interval case brings its own output table; the others take the test's.
    const bool own_output = c.toml.find("[output]") != std::string::npos;
    // A case that carries `[output]` is already inside that table, so only the run directory is
    // added, and it lands there.
    std::string toml =
        own_output ? c.toml + "dir = \"" + (dir_ / "run").string() + "\"\n" : c.toml + output("");
    PreflightReport report = preflight(toml);
    EXPECT_TRUE(report.blocking_errors.empty()) << c.name << render_preflight_result(report);
    // Looked up by field; it must then be the only warning with its code, and that code must be
    // the case's.
    auto warning = std::ranges::find(
        report.warnings, c.field, [](const PreflightIssue& issue) { return issue.field.text(); });
    ASSERT_NE(warning, report.warnings.end()) << c.name;
    EXPECT_EQ(std::ranges::count(report.warnings, warning->code, &PreflightIssue::code), 1)
        << c.name;
    EXPECT_EQ(warning->code, c.code) << c.name;
    if (!c.problem.empty()) {
      EXPECT_EQ(warning->problem, c.problem) << c.name;
    }
    // Every warning, whatever its text, must say what to write instead.
    EXPECT_FALSE(warning->remediation.empty()) << c.name;
  }
  // A plain two-engine run warns of nothing, so each warning above comes from its case's own
  // setting.
  EXPECT_TRUE(preflight(kEngines + output("")).warnings.empty());
  // Each setting sits just inside its warning's edge and must stay silent: position 959, 7 pieces,
  // a CECP engine bounded by depth and st with a margin, start at the last opening, plies = 1, a
  // kibitzer with a live PGN, white-side scores from an engine that may speak CECP, and whole
  // seconds for a CECP kibitzer.
  for (const std::string& keys :
       {"variant = \"chess960\"\nstartpos = 959\n" + kEngines, kEngines + tables + "pieces = 7\n",
        "[each]\nst = 2\ntimemargin = 1\n" + two_with("proto = \"cecp\"\ndepth = 3", ""),
        kEngines + "[openings]\nfile = \"" + suite.string() + "\"\nstart = 2\n",
        kEngines + "[openings]\nfile = \"" + book.string() + "\"\nplies = 1\n",
        // An engine moves before the length is looked at.
        "maxmoves = 1\nmaxmoves-count = \"cutechess\"\n" + kEngines + "[openings]\nfile = \"" +
            book.string() + "\"\n",
        kEngines + "[[kibitzer]]\ncmd = \"/bin/sh\"\n" + output("live-pgn = \"live.pgn\""),
        // CECP engines that report White's side exist; one whose protocol is to be found may
        // be one of them.
        two_with("tc = \"1+0.01\"\nproto = \"cecp\"\nwhitepov = true",
                 "tc = \"1+0.01\"\nproto = \"auto\"\nwhitepov = true"),
        kEngines + "[[kibitzer]]\ncmd = \"/bin/sh\"\nproto = \"cecp\"\nst = 2\n" +
            output("live-pgn = \"live.pgn\"")}) {
    const bool own_output = keys.find("[output]") != std::string::npos;
    PreflightReport report = preflight(own_output ? keys : keys + output(""));
    EXPECT_TRUE(report.warnings.empty()) << keys << render_preflight_result(report);
  }
}

// `policy = "round"` takes one opening per round: a match without `rounds` or `round-games` (or
// under `[sprt]`) plays every game from one opening, and a `round-games` block that does not hold
// whole pairs of `repeat` games splits a pair over two openings. Said once, where it happens only.
TEST_F(PreflightTest, RoundPolicyWarnsWhereGamesShareOrSplitOpeningsUnasked) {
  const fs::path suite = dir_ / "suite.epd";
  std::ofstream(suite) << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n"
                          "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1\n";
  const std::string by_round =
      "[openings]\nfile = \"" + suite.string() + "\"\npolicy = \"round\"\n";
  // `max-games = 400` is the figure the warning reports for a match under `[sprt]`.
  const std::string sprt = "[sprt]\nelo0 = 0\nelo1 = 5\nmax-games = 400\n";
  const std::string all_in_one = "openings.round_holds_all_games";
  const std::string splits = "openings.round_splits_pairs";
  struct Case {
    std::string name;
    std::string toml;
    std::string code;  // empty: no warning of either kind
    std::string field;
    std::string problem;
  };
  // games = 10 in a match makes one round of 10 games; under `[sprt]`, the round holds up to
  // max-games. round-games of 1, 3 or 0 cannot hold whole pairs of `repeat` games, while 2 or 4
  // can, and without repeat any block is whole. Giving rounds, playing a round robin, keeping the
  // default policy or having no opening file leaves nothing to warn of.
  const std::vector<Case> cases = {
      {"match_of_one_round", "games = 10\n" + kEngines + by_round, all_in_one, "openings.policy",
       "`policy = \"round\"` takes one opening for each round, and this match plays 10 games in "
       "one round: every game starts from the same opening"},
      {"match_under_sprt", kEngines + by_round + sprt, all_in_one, "openings.policy",
       "`policy = \"round\"` takes one opening for each round, and this match plays up to 400 "
       "games in one round: every game starts from the same opening"},
      {"sprt_with_rounds", "rounds = 50\n" + kEngines + by_round + sprt, all_in_one,
       "openings.policy", ""},
      {"chess960_starts",
       "games = 6\nvariant = \"chess960\"\nvariant-policy = \"round\"\n" + kEngines, all_in_one,
       "variant-policy",
       "`variant-policy = \"round\"` takes one opening for each round, and this match plays 6 "
       "games in one round: every game starts from the same opening"},
      {"one_game_a_block", "round-games = 1\ngames = 10\n" + kEngines + by_round, splits,
       "round-games",
       "`round-games = 1` ends rounds inside pairs of `repeat` games: with `policy = \"round\"` "
       "the two games of such a pair start from different openings"},
      {"odd_block", "format = \"round-robin\"\nround-games = 3\n" + kEngines + by_round, splits,
       "round-games", ""},
      {"odd_block_under_sprt", "round-games = 3\n" + kEngines + by_round + sprt, splits,
       "round-games", ""},
      {"zero_block", "round-games = 0\n" + kEngines + by_round, splits, "round-games", ""},
      // A round that holds one pair, or one game without `repeat`, is what was asked.
      {"one_pair", kEngines + by_round, "", "", ""},
      {"one_game_without_repeat", "games = 1\nrepeat = false\n" + kEngines + by_round, "", "", ""},
      {"rounds_given", "rounds = 50\n" + kEngines + by_round, "", "", ""},
      {"even_block", "round-games = 2\ngames = 10\n" + kEngines + by_round, "", "", ""},
      {"even_block_under_sprt", "round-games = 4\n" + kEngines + by_round + sprt, "", "", ""},
      {"odd_block_without_repeat", "round-games = 3\nrepeat = false\n" + kEngines + by_round, "",
       "", ""},
      {"round_robin_of_one_round", "format = \"round-robin\"\ngames = 10\n" + kEngines + by_round,
       "", "", ""},
      {"default_policy",
       "games = 10\n" + kEngines + "[openings]\nfile = \"" + suite.string() + "\"\n", "", "", ""},
      {"no_openings", "games = 10\nvariant-policy = \"round\"\n" + kEngines, "", "", ""},
  };
  for (const Case& c : cases) {
    const PreflightReport report = preflight(c.toml + output(""));
    EXPECT_TRUE(report.blocking_errors.empty()) << c.name << render_preflight_result(report);
    // Both codes are collected, since a case must raise at most one of the two, and only where its
    // setting applies.
    std::vector<const PreflightIssue*> found;
    for (const PreflightIssue& issue : report.warnings) {
      if (issue.code == all_in_one || issue.code == splits) found.push_back(&issue);
    }
    if (c.code.empty()) {
      EXPECT_TRUE(found.empty()) << c.name << ": " << found.front()->problem;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found.front()->code, c.code) << c.name;
    EXPECT_EQ(found.front()->field.text(), c.field) << c.name;
    if (!c.problem.empty()) {
      EXPECT_EQ(found.front()->problem, c.problem) << c.name;
    }
    // Whichever warning comes, its fix points at round-games.
    EXPECT_NE(found.front()->remediation.find("round-games"), std::string::npos) << c.name;
  }
}

// Openings that reach `maxmoves` are told what would let their engines move: a book's lines can be
// shortened with `plies`; an EPD file's positions have no moves to cut, and are counted from where
// they stand instead.
TEST_F(PreflightTest, OpeningsPastMaxmovesAreToldWhatLetsTheEnginesMove) {
  const fs::path book = dir_ / "book.pgn";
  // One line that leaves move 3 to play.
  std::ofstream(book) << "[Event \"a\"]\n\n1. e4 e5 2. Nf3 Nc6 *\n";
  const fs::path suite = dir_ / "late.epd";
  // A position whose move number is 60.
  std::ofstream(suite) << "8/8/4k3/8/8/4K3/4P3/8 w - - 0 60\n";
  // A PGN line's length is its moves, so its fix offers `plies`. An EPD position has no moves to
  // cut, and its length starts at its move number, 60 here, so its fix offers counting from the
  // position instead.
  const struct {
    std::string file;
    std::string remedy;
  } cases[] = {
      {book.string(),
       "Set `maxmoves` well above 3, the least that lets the engines of every game move, or "
       "shorten the openings with `plies` in `[openings]`."},
      {suite.string(),
       "Set `maxmoves` well above 60, the least that lets the engines of every game move, or count "
       "each game's length from its opening position with `maxmoves-count = \"game-plies\"`."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // maxmoves = 2 is reached by both files.
    const PreflightReport report = preflight("maxmoves = 2\n" + kEngines + "[openings]\nfile = \"" +
                                             c.file + "\"\n" + output(""));
    ASSERT_EQ(codes(report.warnings), (std::vector<std::string>{"openings.past_maxmoves"}))
        << render_preflight_result(report);
    EXPECT_EQ(report.warnings[0].remediation, c.remedy);
  }
}

// The declared keys that have a condition for taking effect, by their path from the root: those of
// an engine entry, which `[each]` shares, as "engine.book-depth".
template <ModelRecord Record>
void add_conditioned_keys(std::vector<std::string>& keys, const std::string& prefix) {
  // Visits each declared key of Record. A key counts when its declaration carries a no_effect
  // condition, or when it is a search limit CECP cannot send. Nested records are walked with their
  // path as the prefix, except EngineConfig, which conditioned_keys walks once under "engine.", so
  // [each] and the engine entries share one name.
  for_each_key<Record>([&](const auto& declared) {
    using Value = typename std::decay_t<decltype(declared)>::Value;
    const std::string path = prefix + std::string(declared.name);
    // A limit of each search that CECP lacks is conditioned on the engine's protocol.
    bool unsent_over_cecp = false;
    if constexpr (std::is_same_v<typename std::decay_t<decltype(declared)>::GivenTo,
                                 SearchLimits>) {
      // Only keys given to SearchLimits are asked, so that other keys with the same name are not
      // counted.
      unsent_over_cecp = cecp_lacks_limit_key(declared.name);
    }
    if (declared.no_effect != nullptr || unsent_over_cecp) keys.push_back(path);
    if constexpr (ModelRecord<Value> && !std::is_same_v<Value, EngineConfig>) {
      add_conditioned_keys<Value>(keys, path + ".");
    }
  });
}

std::vector<std::string> conditioned_keys() {
  std::vector<std::string> keys;
  // The tournament's keys have no prefix; an engine entry's keys follow under "engine.".
  add_conditioned_keys<TournamentConfig>(keys, "");
  add_conditioned_keys<EngineConfig>(keys, "engine.");
  return keys;
}

// Every key that has a condition for taking effect is tried where it takes effect, which must pass
// without a word about it, and where it does not, which must give one warning under the key
// naming it and saying what would make it count.
TEST_F(PreflightTest, KeysThatTakeNoEffectWarnOnceWhereWritten) {
  struct Case {
    std::string key;  // as declared: "engine.book-depth" for a key of an engine entry or `[each]`
    std::string field;
    std::string toml;
    bool warns;
  };
  const std::string sprt = "[sprt]\nelo0 = 0\nelo1 = 5\n";
  const std::string tables =
      "[tb]\npath = [\"" + std::string(VANTORELLE_SHARED_FIXTURES) + "/syzygy\"]\n";
  const std::string book =
      (fs::path(VANTORELLE_SHARED_FIXTURES) / "polyglot" / "lasker-trap.bin").string();
  const fs::path suite = dir_ / "suite.epd";
  std::ofstream(suite) << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n"
                          "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1\n";
  const fs::path book_pgn = dir_ / "book.pgn";
  std::ofstream(book_pgn) << "[Event \"a\"]\n\n1. e4 e5 2. Nf3 Nc6 *\n";
  const fs::path pairings = dir_ / "pairings.txt";
  std::ofstream(pairings) << "1 alpha beta\n";
  const std::string openings = "[openings]\nfile = \"" + suite.string() + "\"\n";
  const auto engines = [](const std::string& each, const std::string& alpha,
                          const std::string& beta) {
    return "[each]\n" + each + "\n[[engine]]\nname = \"alpha\"\ncmd = \"/bin/sh\"\n" + alpha +
           "\n[[engine]]\nname = \"beta\"\ncmd = \"/bin/sh\"\n" + beta + "\n";
  };
  const std::string three = kEngines + "[[engine]]\nname = \"gamma\"\ncmd = \"/bin/sh\"\n";
  // A Swiss with the preview backend, one game a pairing and no repeat: the setting under which
  // these cases let initial-color and pairing-system take effect.
  const std::string dutch =
      "format = \"swiss\"\npairing-system = \"fide-dutch-2026\"\n"
      "dutch-backend = \"builtin-preview\"\ngames = 1\nrepeat = false\n";
  const std::string cecp = "proto = \"cecp\"";
  const std::string cutechess_knockout = "format = \"knockout\"\npairing-rule = \"cutechess\"\n";
  // Each key appears once where it takes effect and once where it does not. Seeds of 0 or 3 fit a
  // knockout of three engines under its pairing rule, while 4 does not. tb.pieces of 0 or 1 warn,
  // since every position holds two kings. A draw rule with movenumber 0 turns adjudication off,
  // while 1 keeps it.
  const std::vector<Case> cases = {
      {"rounds", "rounds", "rounds = 3\n" + kEngines, false},
      {"rounds", "rounds", "rounds = 3\n" + kEngines + sprt, true},
      {"games", "games", "games = 4\n" + kEngines, false},
      {"games", "games", "games = 4\n" + kEngines + sprt, true},
      {"initial-color", "initial-color", dutch + "initial-color = \"black\"\n" + kEngines, false},
      {"initial-color", "initial-color", "initial-color = \"black\"\n" + kEngines, true},
      {"initial-color", "initial-color",
       "format = \"swiss\"\ninitial-color = \"black\"\n" + kEngines, true},
      {"pairing-rule", "pairing-rule",
       "format = \"pyramid\"\npairing-rule = \"cutechess\"\n" + three, false},
      {"pairing-rule", "pairing-rule", cutechess_knockout + three, false},
      {"pairing-rule", "pairing-rule",
       "format = \"gauntlet\"\nseeds = 2\npairing-rule = \"fastchess\"\n" + three +
           "[[engine]]\nname = \"delta\"\ncmd = \"/bin/sh\"\n",
       false},
      {"pairing-rule", "pairing-rule",
       "format = \"double-round-robin\"\npairing-rule = \"fastchess\"\n" + three, false},
      {"pairing-rule", "pairing-rule", "pairing-rule = \"cutechess\"\n" + kEngines, true},
      {"pairing-rule", "pairing-rule",
       "format = \"round-robin\"\npairing-rule = \"cutechess\"\n" + three, true},
      {"pairing-rule", "pairing-rule", "format = \"swiss\"\npairing-rule = \"fastchess\"\n" + three,
       true},
      {"pairing-rule", "pairing-rule",
       "format = \"gauntlet\"\npairing-rule = \"fastchess\"\n" + three, true},
      {"encounter-order", "encounter-order",
       cutechess_knockout + "encounter-order = \"in-turn\"\n" + three, false},
      {"encounter-order", "encounter-order",
       "format = \"knockout\"\nencounter-order = \"in-turn\"\n" + three, true},
      {"encounter-order", "encounter-order", "encounter-order = \"in-turn\"\n" + kEngines, true},
      {"seeds", "seeds",
       "format = \"gauntlet\"\nseeds = 2\n" + three +
           "[[engine]]\nname = \"delta\"\ncmd = \"/bin/sh\"\n",
       false},
      {"seeds", "seeds", cutechess_knockout + "seeds = 0\n" + three, false},
      {"seeds", "seeds", cutechess_knockout + "seeds = 3\n" + three, false},
      {"seeds", "seeds", cutechess_knockout + "seeds = 4\n" + three, true},
      {"seeds", "seeds", "format = \"knockout\"\nseeds = 2\n" + three, true},
      {"seeds", "seeds", "format = \"round-robin\"\nseeds = 2\n" + three, true},
      {"pairing-system", "pairing-system", dutch + three, false},
      {"pairing-system", "pairing-system",
       "format = \"round-robin\"\npairing-system = \"fide-dutch-2026\"\n" + three, true},
      {"swiss-bye", "swiss-bye", "format = \"swiss\"\nswiss-bye = 0.5\n" + three, false},
      {"swiss-bye", "swiss-bye", "format = \"round-robin\"\nswiss-bye = 0.5\n" + three, true},
      {"tie-breaks.mode", "tie-breaks.mode",
       "format = \"round-robin\"\n" + three + "[tie-breaks]\nmode = \"shared\"\n", false},
      {"tie-breaks.mode", "tie-breaks.mode", kEngines + "[tie-breaks]\nmode = \"shared\"\n", true},
      {"tie-breaks.criteria", "tie-breaks.criteria",
       "format = \"round-robin\"\n" + three + "[tie-breaks]\ncriteria = [\"wins\"]\n", false},
      {"tie-breaks.criteria", "tie-breaks.criteria",
       kEngines + "[tie-breaks]\ncriteria = [\"wins\"]\n", true},
      {"startpos", "startpos", "variant = \"chess960\"\nstartpos = 5\n" + kEngines, false},
      {"startpos", "startpos", "variant = \"dfrc\"\nstartpos = 5\n" + kEngines, true},
      {"startpos", "startpos", "variant = \"chess960\"\nstartpos = 5\n" + kEngines + openings,
       true},
      {"variant-policy", "variant-policy",
       "variant = \"dfrc\"\nvariant-policy = \"game\"\n" + kEngines, false},
      {"variant-policy", "variant-policy", "variant-policy = \"game\"\n" + kEngines, true},
      {"variant-policy", "variant-policy",
       "variant = \"chess960\"\nvariant-policy = \"game\"\n" + kEngines + openings, true},
      {"opening-cycle", "opening-cycle", "opening-cycle = 1\n" + kEngines + openings, false},
      {"opening-cycle", "opening-cycle", "variant = \"chess960\"\nopening-cycle = 1\n" + kEngines,
       false},
      {"opening-cycle", "opening-cycle", "opening-cycle = 1\n" + kEngines, true},
      {"maxmoves-count", "maxmoves-count",
       "maxmoves = 60\nmaxmoves-count = \"game-plies\"\n" + kEngines, false},
      {"maxmoves-count", "maxmoves-count", "maxmoves-count = \"game-plies\"\n" + kEngines, true},
      {"draw-rule", "draw-rule",
       "draw-rule = \"fastchess\"\n" + kEngines +
           "[draw]\nmovenumber = 0\nmovecount = 8\nscore = 10\n",
       false},
      {"draw-rule", "draw-rule", "draw-rule = \"fastchess\"\n" + kEngines, true},
      {"draw", "draw", kEngines + "[draw]\nmovenumber = 0\nmovecount = 8\nscore = 10\n", false},
      {"draw", "draw",
       "draw-rule = \"cutechess\"\n" + kEngines +
           "[draw]\nmovenumber = 1\nmovecount = 8\nscore = 10\n",
       false},
      {"draw", "draw",
       "draw-rule = \"cutechess\"\n" + kEngines +
           "[draw]\nmovenumber = 0\nmovecount = 8\nscore = 10\n",
       true},
      {"resign-rule", "resign-rule",
       "resign-rule = \"cutechess\"\n" + kEngines + "[resign]\nmovecount = 3\nscore = 1000\n",
       false},
      {"resign-rule", "resign-rule", "resign-rule = \"cutechess\"\n" + kEngines, true},
      {"trust-rule", "trust-rule",
       "trust-rule = \"cutechess\"\n" + engines("tc = \"1+0.01\"\ntrust = true", "", ""), false},
      {"trust-rule", "trust-rule",
       "trust-rule = \"cutechess\"\n" + engines("tc = \"1+0.01\"", "trust = false", ""), true},
      // An engine whose protocol is found out when it starts may speak CECP; one that leaves
      // `proto` out speaks UCI.
      {"claim-rule", "claim-rule",
       "claim-rule = \"cutechess\"\n" + engines("tc = \"1+0.01\"", "proto = \"auto\"", ""), false},
      {"claim-rule", "claim-rule",
       "claim-rule = \"cutechess\"\n" + engines("tc = \"1+0.01\"", "", cecp), false},
      {"claim-rule", "claim-rule", "claim-rule = \"cutechess\"\n" + kEngines, true},
      {"claim-rule", "claim-rule",
       "claim-rule = \"cutechess\"\n" + engines("tc = \"1+0.01\"\nproto = \"uci\"", "", ""), true},
      {"max-crashes", "max-crashes", "max-crashes = 2\n" + kEngines, false},
      {"max-crashes", "max-crashes", "max-crashes = 2\nrecover = false\n" + kEngines, true},
      {"output.pgn-pv", "output.pgn-pv", kEngines + output("pgn = \"g.pgn\"\npgn-pv = true"),
       false},
      {"output.pgn-pv", "output.pgn-pv", kEngines + output("pgn-pv = true"), true},
      {"round-games", "round-games", "round-games = 2\n" + kEngines + output("pgn = \"g.pgn\""),
       false},
      {"round-games", "round-games",
       "round-games = 2\n" + kEngines + output("live-pgn = \"live.pgn\""), false},
      {"round-games", "round-games", "round-games = 2\n" + kEngines, true},
      // The openings taken one per round are taken one per block.
      {"round-games", "round-games",
       "round-games = 2\n" + kEngines + openings + "policy = \"round\"\n", false},
      {"round-games", "round-games",
       "round-games = 2\n" + kEngines + openings + "policy = \"encounter\"\n", true},
      {"score-line", "score-line",
       "score-line = \"last-exact\"\n" + engines("tc = \"1+0.01\"", cecp, ""), false},
      {"score-line", "score-line",
       "score-line = \"last-exact\"\n" + engines("tc = \"1+0.01\"\nproto = \"auto\"", cecp, ""),
       false},
      {"score-line", "score-line",
       "score-line = \"last-exact\"\n" + engines("tc = \"1+0.01\"", cecp, cecp), true},
      {"clock-start", "clock-start",
       "clock-start = \"base-plus-increment\"\n" +
           engines("timemargin = 10", "tc = \"40/60+0.5:60\"", "st = 1"),
       false},
      {"clock-start", "clock-start",
       "clock-start = \"base-plus-increment\"\n" + engines("st = 1\ntimemargin = 10", "", ""),
       true},
      {"clock-start", "clock-start",
       "clock-start = \"base-plus-increment\"\n" + engines("tc = \"60\"", "", "tc = \"40/60:0+1\""),
       true},
      {"tb-probe-start", "tb-probe-start", "tb-probe-start = false\n" + kEngines + tables, false},
      {"tb-probe-start", "tb-probe-start", "tb-probe-start = false\n" + kEngines, true},
      {"tb-probe-clock", "tb-probe-clock", "tb-probe-clock = \"zero\"\n" + kEngines + tables,
       false},
      {"tb-probe-clock", "tb-probe-clock", "tb-probe-clock = \"zero\"\n" + kEngines, true},
      {"pgn-crashes", "pgn-crashes", "pgn-crashes = false\n" + kEngines + output("pgn = \"g.pgn\""),
       false},
      {"pgn-crashes", "pgn-crashes", "pgn-crashes = false\n" + kEngines + output("epd = \"g.epd\""),
       false},
      {"pgn-crashes", "pgn-crashes", "pgn-crashes = false\n" + kEngines, true},
      {"kibitzer", "kibitzer",
       kEngines + "[[kibitzer]]\ncmd = \"/bin/sh\"\n" + output("live-pgn = \"live.pgn\""), false},
      {"kibitzer", "kibitzer", kEngines + "[[kibitzer]]\ncmd = \"/bin/sh\"\n", true},
      {"openings.file", "openings.file", kEngines + openings, false},
      {"openings.file", "openings.file", kEngines + openings + "genfens = \"8\"\n", true},
      {"openings.plies", "openings.plies",
       kEngines + "[openings]\nfile = \"" + book_pgn.string() + "\"\nplies = 4\n", false},
      {"openings.plies", "openings.plies", kEngines + openings + "plies = 4\n", true},
      {"openings.plies", "openings.plies",
       kEngines + "[openings]\nfile = \"" + suite.string() + "\"\nformat = \"epd\"\nplies = 0\n",
       true},
      {"openings.epd-counters", "openings.epd-counters",
       kEngines + openings + "epd-counters = \"operations\"\n", false},
      {"openings.epd-counters", "openings.epd-counters",
       kEngines + "[openings]\nfile = \"" + book_pgn.string() +
           "\"\nepd-counters = \"operations\"\n",
       true},
      {"openings.epd-counters", "openings.epd-counters",
       kEngines + openings + "genfens = \"8\"\nepd-counters = \"fields\"\n", true},
      {"tb.pieces", "tb.pieces", kEngines + tables + "pieces = 5\n", false},
      {"tb.pieces", "tb.pieces", kEngines + tables + "pieces = 0\n", true},
      {"tb.pieces", "tb.pieces", kEngines + tables + "pieces = 1\n", true},
      {"pairings-file", "pairings-file",
       "format = \"scheduled\"\npairings-file = \"" + pairings.string() + "\"\n" + kEngines, false},
      {"pairings-file", "pairings-file",
       "format = \"round-robin\"\npairings-file = \"" + pairings.string() + "\"\n" + kEngines,
       true},
      {"engine.nodes", "engine[1].nodes", engines("tc = \"1+0.01\"", cecp, "nodes = 100"), false},
      {"engine.nodes", "each.nodes", engines("tc = \"1+0.01\"\nnodes = 100", "", ""), false},
      {"engine.nodes", "engine[0].nodes", engines("tc = \"1+0.01\"", cecp + "\nnodes = 100", ""),
       true},
      {"engine.nodes", "each.nodes", engines("tc = \"1+0.01\"\nnodes = 100", cecp, ""), true},
      {"engine.nodes", "each.nodes",
       engines("tc = \"1+0.01\"\nnodes = 100\n" + cecp, "nodes = 5", ""), true},
      {"engine.nodes", "each.nodes",
       engines("tc = \"1+0.01\"\nnodes = 100", "nodes = 5", "nodes = 6"), true},
      {"engine.overhead", "engine[0].overhead",
       engines("", "tc = \"10+0.1\"\noverhead = 5", "st = 1\ntimemargin = 9"), false},
      {"engine.overhead", "each.overhead", engines("overhead = 5\ntc = \"1+0.01\"", cecp, ""),
       false},
      // Said for the engine that takes it and is told no time, whatever the others are told.
      {"engine.overhead", "each.overhead",
       engines("overhead = 5\nst = 1\ntimemargin = 9", cecp, ""), true},
      {"engine.overhead", "engine[0].overhead", engines("", "depth = 3\noverhead = 5", "depth = 3"),
       true},
      {"engine.overhead", "engine[1].overhead",
       engines("st = 1\ntimemargin = 9", "", cecp + "\noverhead = 5"), true},
      {"engine.overhead", "each.overhead",
       engines("overhead = 5\n" + cecp, "st = 1\ntimemargin = 9", "tc = \"1+0.01\""), true},
      {"engine.trust", "engine[1].trust",
       "trust-rule = \"cutechess\"\n" + engines("tc = \"1+0.01\"", "", "trust = true"), false},
      {"engine.trust", "engine[1].trust", engines("tc = \"1+0.01\"", "", "trust = true"), true},
      {"engine.trust", "engine[1].trust",
       "claim-rule = \"cutechess\"\n" + engines("tc = \"1+0.01\"", "", cecp + "\ntrust = true"),
       false},
      // UCI engines claim no results, and only `trust-rule` trusts their mate scores.
      {"engine.trust", "engine[1].trust",
       "claim-rule = \"cutechess\"\n" + engines("tc = \"1+0.01\"", "", "trust = true"), true},
      {"engine.trust", "each.trust",
       "claim-rule = \"cutechess\"\n" + engines("tc = \"1+0.01\"\ntrust = true", cecp, ""), false},
      {"engine.trust", "each.trust",
       "claim-rule = \"cutechess\"\n" + engines("tc = \"1+0.01\"\ntrust = true", "", ""), true},
      {"engine.trust", "each.trust", engines("tc = \"1+0.01\"\ntrust = false", "", ""), true},
      {"engine.book-depth", "engine[0].book-depth",
       engines("tc = \"1+0.01\"", "book = \"" + book + "\"\nbook-depth = 4", ""), false},
      {"engine.book-depth", "each.book-depth",
       engines("tc = \"1+0.01\"\nbook-depth = 4", "book = \"" + book + "\"", ""), false},
      {"engine.book-depth", "engine[1].book-depth",
       engines("tc = \"1+0.01\"", "book = \"" + book + "\"", "book-depth = 4"), true},
      {"engine.book-depth", "each.book-depth", engines("tc = \"1+0.01\"\nbook-depth = 4", "", ""),
       true},
  };
  // Each (key, warns) pair the cases covered, to be compared with the declarations at the end.
  std::set<std::pair<std::string, bool>> tried;
  for (const Case& c : cases) {
    const bool own_output = c.toml.find("[output]") != std::string::npos;
    const PreflightReport report = preflight(own_output ? c.toml : c.toml + output(""));
    SCOPED_TRACE(c.field + (c.warns ? " takes no effect in:\n" : " takes effect in:\n") + c.toml);
    EXPECT_TRUE(report.blocking_errors.empty()) << render_preflight_result(report);
    const auto field_text = [](const PreflightIssue& issue) { return issue.field.text(); };
    // Counted by field text, so a warning filed under another key does not count for this one.
    const auto said = std::ranges::count(report.warnings, c.field, field_text);
    std::string warnings;
    for (const std::string& line : format_preflight_issues(report.warnings))
      warnings += line + "\n";
    // Exactly one warning under the key where it takes no effect, and none where it does.
    ASSERT_EQ(said, c.warns ? 1 : 0) << warnings;
    tried.emplace(c.key, c.warns);
    if (!c.warns) continue;
    // The find cannot miss: the count just asserted was 1.
    const PreflightIssue& warning = *std::ranges::find(report.warnings, c.field, field_text);
    EXPECT_EQ(warning.severity, IssueSeverity::Warning);
    EXPECT_FALSE(warning.remediation.empty());
  }
  // Each key whose declaration has a condition, and no other, is tried both ways.
  std::set<std::pair<std::string, bool>> keys;
  // Every conditioned key is expected twice, once taking effect and once not.
  for (const std::string& key : conditioned_keys()) {
    keys.emplace(key, false);
    keys.emplace(key, true);
  }
  // Equal sets: a conditioned key with no case, a case for a key without a condition, or a key
  // tried only one way fails here.
  EXPECT_EQ(tried, keys);
}

// The texts of the new warnings say which key, why, and what to write; draw adjudication that a
// foreign rule turns off is said as such.
TEST_F(PreflightTest, KeyWithoutEffectSaysWhyAndWhatWouldMakeItCount) {
  struct Case {
    std::string toml;
    std::string code;
    std::string field;
    std::string problem;
  };
  // Each text names the key, the setting that cancels it and what the run does instead. seeds = 5
  // is beyond the 2 engines of kEngines; pieces = 0 turns adjudication off outright; `[each]`'s
  // trust has no effect when no mate score is trusted at all.
  const std::vector<Case> cases = {
      {"draw-rule = \"cutechess\"\n" + kEngines +
           "[draw]\nmovenumber = 0\nmovecount = 8\nscore = 10\n",
       "draw.unused", "draw",
       "`draw` has no effect under `draw-rule = \"cutechess\"` with `movenumber = 0`: draw "
       "adjudication is off, where the other rules adjudicate from the first move"},
      {"clock-start = \"base-plus-increment\"\n[each]\nst = 1\ntimemargin = 5\n"
       "[[engine]]\nname = \"a\"\ncmd = \"/bin/sh\"\n[[engine]]\nname = \"b\"\ncmd = \"/bin/sh\"\n",
       "clock_start.unused", "clock-start",
       "`clock-start` has no effect with `st`: a fixed time per move keeps no clock that could "
       "start with an increment"},
      {"format = \"knockout\"\npairing-rule = \"cutechess\"\nseeds = 5\n" + kEngines,
       "seeds.unused", "seeds",
       "`seeds` has no effect beyond the 2 engines of the knockout: `seeds = 5` seeds all of them "
       "in the order written"},
      {"[each]\ntc = \"1+0.01\"\nbook-depth = 4\n[[engine]]\nname = \"a\"\ncmd = \"/bin/sh\"\n"
       "[[engine]]\nname = \"b\"\ncmd = \"/bin/sh\"\n",
       "each.book_depth.unused", "each.book-depth",
       "`each.book-depth` has no effect without `book`: the engines that take it play no book "
       "moves"},
      {kEngines + "[tb]\npath = [\"" + std::string(VANTORELLE_SHARED_FIXTURES) +
           "/syzygy\"]\npieces = 0\n",
       "tb.pieces.unused", "tb.pieces",
       "`tb.pieces = 0` turns tablebase adjudication off: every position holds two kings"},
      {"[[engine]]\nname = \"a\"\ncmd = \"/bin/sh\"\ndepth = 4\noverhead = 30\n"
       "[[engine]]\nname = \"b\"\ncmd = \"/bin/sh\"\ntc = \"10+0.1\"\n",
       "engine.overhead.unused", "engine[0].overhead",
       "engine 'a': `overhead` has no effect without a time control: the engine is told no time it "
       "could be taken off"},
      {"[each]\ntc = \"10+0.1\"\ntrust = true\n[[engine]]\nname = \"a\"\ncmd = \"/bin/sh\"\n"
       "[[engine]]\nname = \"b\"\ncmd = \"/bin/sh\"\n",
       "each.trust.unused", "each.trust",
       "`each.trust` has no effect in this run: no mate score is trusted, so nothing acts on "
       "it"},
      {"trust-rule = \"cutechess\"\n" + kEngines, "trust_rule.unused", "trust-rule",
       "`trust-rule` has no effect without an engine that has `trust = true`: no mate score is "
       "trusted"},
      {"swiss-bye = 0\n" + kEngines, "swiss_bye.unused", "swiss-bye",
       "`swiss-bye` has no effect with `format = \"match\"`: only a Swiss gives byes"},
  };
  for (const Case& c : cases) {
    const PreflightReport report = preflight(c.toml + output(""));
    SCOPED_TRACE(c.toml);
    // Exactly one warning: the case's setting must raise nothing else.
    ASSERT_EQ(report.warnings.size(), 1u) << render_preflight_result(report);
    EXPECT_EQ(report.warnings[0].code, c.code);
    EXPECT_EQ(report.warnings[0].field.text(), c.field);
    EXPECT_EQ(report.warnings[0].problem, c.problem);
  }
}

// `[each]`'s `nodes` reaches no CECP engine, whatever the others speak: each such engine is told,
// as strongly as its search is then unbounded; the engines with a `nodes` of their own are
// answered for that one.
TEST_F(PreflightTest, NodesOfEachIsWarnedForEveryCecpEngineThatTakesIt) {
  // uci is sent nodes as a UCI engine. timed and free are CECP and take `[each]`'s 5000: timed is
  // bounded by its tc, free by nothing. own is CECP with its own nodes = 7, which takes the place
  // of `[each]`'s.
  const std::string toml =
      "format = \"round-robin\"\n[each]\nnodes = 5000\n"
      "[[engine]]\nname = \"uci\"\ncmd = \"/bin/sh\"\ntc = \"10+0.1\"\n"
      "[[engine]]\nname = \"timed\"\ncmd = \"/bin/sh\"\nproto = \"cecp\"\ntc = \"10+0.1\"\n"
      "[[engine]]\nname = \"free\"\ncmd = \"/bin/sh\"\nproto = \"cecp\"\n"
      "[[engine]]\nname = \"own\"\ncmd = \"/bin/sh\"\nproto = \"cecp\"\ntc = \"10+0.1\"\n"
      "nodes = 7\n";
  const PreflightReport report = preflight(toml + output(""));
  EXPECT_TRUE(report.blocking_errors.empty()) << render_preflight_result(report);
  std::vector<std::pair<std::string, std::string>> said;
  // Every warning must be engine.cecp_nodes; the UCI engine gets none.
  for (const PreflightIssue& warning : report.warnings) {
    EXPECT_EQ(warning.code, "engine.cecp_nodes");
    EXPECT_FALSE(warning.remediation.empty());
    said.emplace_back(warning.field.text(), warning.problem);
  }
  // own's key comes first though own is the last engine, then `[each]`'s, for timed and then free;
  // free's text says its search has no bound.
  EXPECT_EQ(said,
            (std::vector<std::pair<std::string, std::string>>{
                {"engine[3].nodes",
                 "engine 'own': CECP has no command for `nodes`, so `nodes = 7` is not sent: the "
                 "engine searches as its time control and `depth` let it"},
                {"each.nodes",
                 "engine 'timed': CECP has no command for `nodes`, so `nodes = 5000` of `[each]` "
                 "is not sent: the engine searches as its time control and `depth` let it"},
                {"each.nodes",
                 "engine 'free': CECP has no command for `nodes`, so `nodes = 5000` of `[each]` "
                 "is not sent, and with no time control or `depth` its search has no "
                 "limit"}}));
}

// A kibitzer's keys are asked as a player's are: each key that only engines playing games read is
// warned where a kibitzer sets it, once; the keys a kibitzer takes are not.
TEST_F(PreflightTest, KibitzerKeysThatOnlyPlayersReadWarn) {
  const std::string book =
      (fs::path(VANTORELLE_SHARED_FIXTURES) / "polyglot" / "lasker-trap.bin").string();
  // One line for each key a kibitzer ignores, keyed by the name it is declared under.
  const std::map<std::string, std::string> ignored = {
      {"tc", "tc = \"10+0.1\""},           {"delay", "delay = 10"},
      {"bronstein", "bronstein = 10"},     {"hourglass", "hourglass = false"},
      {"timemargin", "timemargin = 5"},    {"overhead", "overhead = 5"},
      {"book", "book = \"" + book + "\""}, {"book-depth", "book-depth = 4"},
      {"ponder", "ponder = true"},         {"trust", "trust = false"}};
  std::set<std::string> only_players;
  // Collects the declared keys that only engines playing games read.
  for_each_key<EngineConfig>([&](const auto& declared) {
    if (declared.players_only) only_players.emplace(declared.name);
  });
  std::set<std::string> tried;
  for (const auto& [key, line] : ignored) tried.insert(key);
  // The map must list exactly those keys, so a new players-only key without a line here fails.
  EXPECT_EQ(tried, only_players);
  const std::string live = output("live-pgn = \"live.pgn\"");
  const std::string kibitzer = "[[kibitzer]]\nname = \"k\"\ncmd = \"/bin/sh\"\n";
  for (const auto& [key, line] : ignored) {
    // Each line is written into the kibitzer's table on its own, before the output table.
    const PreflightReport report = preflight(kEngines + kibitzer + line + "\n" + live);
    SCOPED_TRACE(line);
    ASSERT_EQ(report.warnings.size(), 1u) << render_preflight_result(report);
    std::string code = key;
    // "book-depth" gives kibitzer.book_depth.unused: the code turns hyphens into underscores,
    // while the field keeps the key as written.
    std::ranges::replace(code, '-', '_');
    EXPECT_EQ(report.warnings[0].code, "kibitzer." + code + ".unused");
    EXPECT_EQ(report.warnings[0].field.text(), "kibitzer[0]." + key);
    EXPECT_FALSE(report.warnings[0].remediation.empty());
  }
  const PreflightReport clocked = preflight(kEngines + kibitzer + "tc = \"10+0.1\"\n" + live);
  ASSERT_EQ(clocked.warnings.size(), 1u) << render_preflight_result(clocked);
  EXPECT_EQ(clocked.warnings[0].problem,
            "kibitzer 'k': `tc` has no effect in a `[[kibitzer]]` table: a kibitzer plays no moves "
            "and searches each position for `st` seconds or to its `depth` or `nodes` limit");
  EXPECT_EQ(clocked.warnings[0].remediation,
            "Leave `tc` out of the kibitzer's entry; bound its searches with `st`, `depth` or "
            "`nodes`.");
  // Keys a kibitzer does read, such as proto, st and depth, raise nothing.
  const PreflightReport taken =
      preflight(kEngines + kibitzer + "proto = \"cecp\"\nst = 1\ndepth = 3\n" + live);
  EXPECT_TRUE(taken.warnings.empty()) << render_preflight_result(taken);
}

// A limit of each search that CECP has no command for is said for a CECP kibitzer as for a CECP
// player, with what then bounds its searches; a UCI kibitzer is told it.
TEST_F(PreflightTest, KibitzerSearchLimitsAreCheckedAsAPlayersAre) {
  const std::string live = output("live-pgn = \"live.pgn\"");
  const std::string kibitzer = "[[kibitzer]]\nname = \"k\"\ncmd = \"/bin/sh\"\n";
  // A UCI kibitzer is sent nodes and warns of nothing. A CECP one with nodes alone searches 1
  // second a position; with st or depth, those bound it instead.
  const struct {
    const char* keys;
    const char* problem;  // empty: no warning
  } cases[] = {
      {"nodes = 1000\n", ""},
      {"proto = \"cecp\"\nnodes = 1000\n",
       "kibitzer 'k': CECP has no command for `nodes`, so `nodes = 1000` is not sent: the kibitzer "
       "searches each position for 1 second, as with no `st` or `depth`"},
      {"proto = \"cecp\"\nst = 2\nnodes = 1000\n",
       "kibitzer 'k': CECP has no command for `nodes`, so `nodes = 1000` is not sent: the kibitzer "
       "searches each position as its `st` and `depth` let it"},
      {"proto = \"cecp\"\ndepth = 4\nnodes = 1000\n",
       "kibitzer 'k': CECP has no command for `nodes`, so `nodes = 1000` is not sent: the kibitzer "
       "searches each position as its `st` and `depth` let it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const PreflightReport report = preflight(kEngines + kibitzer + c.keys + live);
    EXPECT_TRUE(report.blocking_errors.empty()) << render_preflight_result(report);
    // An empty problem means the run must warn of nothing at all.
    if (std::string_view(c.problem).empty()) {
      EXPECT_TRUE(report.warnings.empty()) << render_preflight_result(report);
      continue;
    }
    ASSERT_EQ(report.warnings.size(), 1u) << render_preflight_result(report);
    EXPECT_EQ(report.warnings[0].code, "kibitzer.cecp_nodes");
    EXPECT_EQ(report.warnings[0].field.text(), "kibitzer[0].nodes");
    EXPECT_EQ(report.warnings[0].problem, c.problem);
    EXPECT_EQ(report.warnings[0].remediation,
              "Bound the kibitzer's searches with `st` or `depth`, or leave `nodes` out.");
  }
}

// A resign bound of 0 counts a level evaluation as losing, under every resign rule.
TEST_F(PreflightTest, ResignScoreOfZeroIsSaidToLoseLevelGames) {
  // No resign rule and two named ones, each with and without twosided: the same warning comes in
  // all six.
  for (const std::string rule :
       {"", "resign-rule = \"cutechess\"\n", "resign-rule = \"fastchess\"\n"}) {
    for (const std::string twosided : {"", "twosided = true\n"}) {
      const std::string toml =
          rule + kEngines + "[resign]\nmovecount = 1\nscore = 0\n" + twosided + output("");
      SCOPED_TRACE(toml);
      const PreflightReport report = preflight(toml);
      ASSERT_EQ(codes(report.warnings), (std::vector<std::string>{"resign.score_level"}));
      EXPECT_EQ(report.warnings[0].field.text(), "resign.score");
      EXPECT_EQ(report.warnings[0].problem,
                "`resign.score = 0` counts a level position as lost: a side whose evaluation is 0 "
                "for 1 move(s) in a row loses the game");
    }
  }
  // A score of 1 is not level, and warns of nothing.
  EXPECT_TRUE(
      preflight(kEngines + "[resign]\nmovecount = 1\nscore = 1\n" + output("")).warnings.empty());
}

// A run directory that holds files of something else: the run would mix its own into them. What a
// run leaves there itself (its log, archives, lock, records) is no reason to warn.
TEST_F(PreflightTest, RunDirectoryHoldingOtherFilesWarns) {
  fs::create_directories(dir_ / "run");
  // The run's own files: its log, its recorded specification and an archived log.
  touch(dir_ / "run" / "events.jsonl");
  touch(dir_ / "run" / "config.toml");
  touch(dir_ / "run" / "events-20240101-120000.jsonl");
  // This PGN is the output the specification names, so it counts as the run's own.
  touch(dir_ / "run" / "games.pgn");
  const std::string keys = "pgn = \"" + (dir_ / "run" / "games.pgn").string() + "\"";
  EXPECT_TRUE(preflight(kEngines + output(keys)).warnings.empty());

  // A file the run would not write.
  touch(dir_ / "run" / "notes.txt");
  PreflightReport report = preflight(kEngines + output(keys));
  ASSERT_EQ(codes(report.warnings), (std::vector<std::string>{"output.dir_not_empty"}));
  EXPECT_EQ(report.warnings[0].field.text(), "output.dir");
  // The text counts the other entries and names them.
  EXPECT_EQ(report.warnings[0].problem,
            "'" + (dir_ / "run").string() + "' already holds 1 other entry ('notes.txt')");
}

TEST_F(PreflightTest, OpeningSummaryAndGenfens) {
  // Chess960 without an opening file starts from generated positions, so there is no selection to
  // report.
  PreflightReport plain = preflight("variant = \"chess960\"\n" + kEngines + output(""));
  EXPECT_EQ(plain.opening_summary.source, "Chess960");
  EXPECT_EQ(plain.opening_summary.selection, "not_applicable");

  PreflightReport genfens =
      preflight("[openings]\nfile = \"a.epd\"\ngenfens = \"book.epd\"\n" + kEngines + output(""));
  EXPECT_EQ(genfens.opening_summary.source, "genfens book.epd");
  EXPECT_TRUE(genfens.opening_summary.generation_required);
  EXPECT_EQ(genfens.opening_summary.selection, "generated");
  EXPECT_EQ(codes(genfens.warnings),
            (std::vector<std::string>{"openings.file_unused", "openings.generation_at_start"}));

  // The openings are made when the run starts, so there is nothing to load now: no openings check
  // and no count. The game count does not need them.
  EXPECT_EQ(count_checks(genfens, "openings"), 0u);
  EXPECT_EQ(genfens.opening_summary.count, std::nullopt);
  EXPECT_EQ(genfens.planned_games, 2u);

  // A selection order without a file: the summary is still filled, and the missing file is
  // refused.
  PreflightReport file = preflight("[openings]\norder = \"random\"\n" + kEngines + output(""));
  EXPECT_EQ(file.opening_summary.source, "missing opening file");
  EXPECT_EQ(file.opening_summary.selection, "Random");
  ASSERT_EQ(codes(file.blocking_errors), (std::vector<std::string>{"openings.invalid"}));
  EXPECT_EQ(file.blocking_errors[0].problem, "opening error: openings.file is required");
}

TEST_F(PreflightTest, OpeningFiles) {
  const fs::path suite = dir_ / "suite.epd";
  // Three positions, so the count and the check below can be told apart from any default.
  std::ofstream(suite) << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n"
                          "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1\n"
                          "rnbqkbnr/pppppppp/8/8/2P5/8/PP1PPPPP/RNBQKBNR b KQkq - 0 1\n";
  PreflightReport loaded =
      preflight("[openings]\nfile = \"" + suite.string() + "\"\n" + kEngines + output(""));
  EXPECT_TRUE(loaded.blocking_errors.empty()) << render_preflight_result(loaded);
  EXPECT_EQ(loaded.opening_summary.source, suite.string());
  EXPECT_EQ(loaded.opening_summary.count, 3u);
  // With no `order`, the openings are taken in sequence.
  EXPECT_EQ(loaded.opening_summary.selection, "Sequential");
  auto check = std::ranges::find(loaded.resource_checks, "openings", &ResourceCheck::kind);
  ASSERT_NE(check, loaded.resource_checks.end());
  EXPECT_EQ(check->path, suite);
  EXPECT_EQ(check->detail, "loaded 3 opening(s)");

  const fs::path broken = dir_ / "broken.epd";
  std::ofstream(broken) << "this is no position\n";
  // A file that is not there and one that holds no position are refused alike, under the openings
  // table, naming the file.
  for (const fs::path& path : {dir_ / "absent.epd", broken}) {
    PreflightReport report =
        preflight("[openings]\nfile = \"" + path.string() + "\"\n" + kEngines + output(""));
    ASSERT_EQ(codes(report.blocking_errors), (std::vector<std::string>{"openings.invalid"}))
        << path;
    const PreflightIssue& issue = report.blocking_errors[0];
    EXPECT_EQ(issue.field.text(), "openings");
    EXPECT_TRUE(issue.problem.starts_with("opening error: ")) << issue.problem;
    EXPECT_NE(issue.problem.find(path.filename().string()), std::string::npos) << issue.problem;
    EXPECT_EQ(issue.remediation, "Fix the resource path or contents and validate again.");
    // An opening file that fails leaves no game count, no opening count and no check.
    EXPECT_EQ(report.planned_games, std::nullopt);
    EXPECT_EQ(report.opening_summary.count, std::nullopt);
    EXPECT_EQ(count_checks(report, "openings"), 0u);
  }

  PreflightReport chess960 = preflight("variant = \"chess960\"\n" + kEngines + output(""));
  EXPECT_EQ(chess960.opening_summary.count, 960u) << "the generated start positions";
  EXPECT_EQ(count_checks(chess960, "openings"), 0u) << "no opening file to report";
  // Standard chess without a file has no opening count.
  EXPECT_EQ(preflight(kEngines + output("")).opening_summary.count, std::nullopt);
}

TEST_F(PreflightTest, PairingsFile) {
  const fs::path pairings = dir_ / "pairings.txt";
  // Rewrites the pairings file on each call before running the gate.
  auto scheduled = [&](const std::string& content) {
    std::ofstream(pairings, std::ios::trunc) << content;
    return preflight("format = \"scheduled\"\npairings-file = \"" + pairings.string() + "\"\n" +
                     kEngines + output(""));
  };
  // A comment and a blank line are skipped; the three pairing lines plan 3 games.
  PreflightReport good = scheduled("# round white black\n1 alpha beta\n1 2 1\n\n2 beta alpha\n");
  EXPECT_TRUE(good.blocking_errors.empty()) << render_preflight_result(good);
  EXPECT_EQ(good.planned_games, 3u);

  // gamma is not one of kEngines' engines, and the error gives the file and line, ":2".
  PreflightReport bad = scheduled("1 alpha beta\n2 alpha gamma\n");
  ASSERT_EQ(codes(bad.blocking_errors), (std::vector<std::string>{"pairings.invalid"}));
  EXPECT_EQ(bad.blocking_errors[0].field.text(), "pairings-file");
  EXPECT_EQ(bad.blocking_errors[0].problem,
            "config error: " + pairings.string() + ":2: unknown engine 'gamma'");
  EXPECT_EQ(bad.blocking_errors[0].remediation, "Correct the referenced line and validate again.");
  EXPECT_EQ(bad.planned_games, std::nullopt);

  // Only a comment and a blank line: no pairings at all.
  PreflightReport empty = scheduled("# nothing scheduled yet\n\n");
  ASSERT_EQ(codes(empty.blocking_errors), (std::vector<std::string>{"pairings.invalid"}));
  EXPECT_EQ(empty.blocking_errors[0].problem,
            "config error: no pairings found in '" + pairings.string() + "'");
  EXPECT_EQ(empty.planned_games, std::nullopt);

  // A file that is not there fails as an io error, with the fix for resources rather than the one
  // for a bad line.
  fs::remove(pairings);
  PreflightReport missing = preflight("format = \"scheduled\"\npairings-file = \"" +
                                      pairings.string() + "\"\n" + kEngines + output(""));
  ASSERT_EQ(codes(missing.blocking_errors), (std::vector<std::string>{"pairings.invalid"}));
  EXPECT_TRUE(missing.blocking_errors[0].problem.starts_with("io error: "));
  EXPECT_EQ(missing.blocking_errors[0].remediation,
            "Fix the resource path or contents and validate again.");

  // A broken opening file is the opening file's fault in every format.
  std::ofstream(pairings) << "1 alpha beta\n";
  PreflightReport openings =
      preflight("format = \"scheduled\"\npairings-file = \"" + pairings.string() +
                "\"\n[openings]\nfile = \"" + (dir_ / "absent.epd").string() + "\"\n" + kEngines +
                output(""));
  ASSERT_EQ(codes(openings.blocking_errors), (std::vector<std::string>{"openings.invalid"}));
  EXPECT_EQ(openings.blocking_errors[0].field.text(), "openings");
}

TEST_F(PreflightTest, EngineBooks) {
  const fs::path good = fs::path(VANTORELLE_SHARED_FIXTURES) / "polyglot" / "lasker-trap.bin";
  const fs::path torn = dir_ / "torn.bin";
  // 17 bytes is not a whole number of 16-byte Polyglot entries.
  std::ofstream(torn) << std::string(17, 'x');
  // a has a good book, b none, c the torn one and d one that is not there.
  const std::string spec =
      "[each]\ntc = \"1+0.01\"\ncmd = \"/bin/sh\"\n"
      "[[engine]]\nname = \"a\"\nbook = \"" +
      good.string() + "\"\n[[engine]]\nname = \"b\"\n[[engine]]\nname = \"c\"\nbook = \"" +
      torn.string() + "\"\n[[engine]]\nname = \"d\"\nbook = \"" + (dir_ / "absent.bin").string() +
      "\"\n";
  PreflightReport report = preflight("format = \"round-robin\"\n" + spec + output(""));
  // Two refusals, in engine order, for c and d.
  ASSERT_EQ(codes(report.blocking_errors),
            (std::vector<std::string>{"engine_book.invalid", "engine_book.invalid"}));
  EXPECT_EQ(report.blocking_errors[0].field.text(), "engine[2].book");
  EXPECT_EQ(
      report.blocking_errors[0].problem,
      "opening error: '" + torn.string() + "' is not a Polyglot book (size not a multiple of 16)");
  EXPECT_EQ(report.blocking_errors[0].remediation,
            "Choose a readable Polyglot book or remove the book setting.");
  EXPECT_EQ(report.blocking_errors[1].field.text(), "engine[3].book");
  // The missing book fails while being read, so only the start of its text is fixed.
  EXPECT_TRUE(report.blocking_errors[1].problem.starts_with("opening error: reading '"))
      << report.blocking_errors[1].problem;
  // Only a's book is loaded, and its check is the last resource check of the report.
  ASSERT_EQ(count_checks(report, "engine_book"), 1u);
  const ResourceCheck& check = report.resource_checks.back();
  EXPECT_EQ(check.kind, "engine_book");
  EXPECT_EQ(check.path, good);
  EXPECT_EQ(check.detail, "Polyglot book loaded");
}

// A Polyglot book holds standard chess: as the openings or an engine's book of a Chess960
// tournament it is refused, whatever its extension; EPD openings, and the same book in standard
// chess, pass.
TEST_F(PreflightTest, PolyglotBooksOfAChess960Tournament) {
  const fs::path book = fs::path(VANTORELLE_SHARED_FIXTURES) / "polyglot" / "performance.bin";
  // The same book under an extension that does not say what it is.
  const fs::path renamed = dir_ / "book.dat";
  fs::copy_file(book, renamed);
  const fs::path suite = dir_ / "suite.epd";
  // A Chess960 start position, written as EPD.
  std::ofstream(suite) << "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1\n";
  const std::string openings_of_book = "[openings]\nfile = \"" + book.string() + "\"\n";
  const std::string engine_book =
      "[each]\ntc = \"1+0.01\"\ncmd = \"/bin/sh\"\n[[engine]]\nname = \"a\"\n"
      "[[engine]]\nname = \"b\"\nbook = \"" +
      book.string() + "\"\n";
  struct Case {
    std::string toml;
    std::vector<std::string> codes;
    std::string field;
    std::string problem;
  };
  // An opening book is refused under openings.file, or under openings.format when that key is what
  // declares it Polyglot, as for the .dat copy. An engine's book is refused under that engine's
  // `book`. EPD openings in Chess960, and both books in standard chess, pass.
  const std::vector<Case> cases = {
      {"variant = \"chess960\"\n" + openings_of_book + kEngines,
       {"openings.polyglot_variant"},
       "openings.file",
       "'" + book.string() +
           "' is a Polyglot book, which holds standard chess: with `variant = \"chess960\"` its "
           "lines would be played as standard chess from the classical setup"},
      {"variant = \"dfrc\"\n[openings]\nfile = \"" + renamed.string() +
           "\"\nformat = \"polyglot\"\n" + kEngines,
       {"openings.polyglot_variant"},
       "openings.format",
       "'" + renamed.string() +
           "' is a Polyglot book, which holds standard chess: with `variant = \"dfrc\"` its lines "
           "would be played as standard chess from the classical setup"},
      {"variant = \"chess960\"\n" + engine_book,
       {"engine_book.polyglot_variant"},
       "engine[1].book",
       "engine 'b': its `book` '" + book.string() +
           "' is a Polyglot book, which holds standard chess and has no move for a position of "
           "`variant = \"chess960\"`"},
      {"variant = \"chess960\"\n[openings]\nfile = \"" + suite.string() + "\"\n" + kEngines,
       {},
       "",
       ""},
      {openings_of_book + engine_book, {}, "", ""},
  };
  for (const Case& c : cases) {
    PreflightReport report = preflight(c.toml + output(""));
    ASSERT_EQ(codes(report.blocking_errors), c.codes) << c.toml << render_preflight_result(report);
    if (c.codes.empty()) continue;
    EXPECT_EQ(report.blocking_errors[0].field.text(), c.field);
    EXPECT_EQ(report.blocking_errors[0].problem, c.problem);
    // Every refusal's fix points to openings written as EPD or PGN.
    EXPECT_NE(report.blocking_errors[0].remediation.find("EPD or PGN"), std::string::npos);
  }
}

// A PGN book of Chess960 games in a tournament of standard chess is refused, naming the game and
// the variant to write; with that variant it plays.
TEST_F(PreflightTest, Chess960BookOfAStandardTournament) {
  const fs::path book =
      fs::path(VANTORELLE_SHARED_FIXTURES) / "pgn" / "cutechess-fischerrandom.pgn";
  // plies = 4 keeps the book's lines short; the refusal comes from the book's variant, not their
  // length.
  const std::string openings = "[openings]\nfile = \"" + book.string() + "\"\nplies = 4\n";
  PreflightReport standard = preflight(openings + kEngines + output(""));
  ASSERT_EQ(codes(standard.blocking_errors), (std::vector<std::string>{"openings.invalid"}));
  EXPECT_EQ(standard.blocking_errors[0].problem,
            "opening error: " + book.string() +
                " game 1: a Chess960 game (Variant \"fischerandom\") in a tournament of standard "
                "chess; write `variant = \"chess960\"` to play the book's Chess960 games");
  PreflightReport chess960 =
      preflight("variant = \"chess960\"\n" + openings + kEngines + output(""));
  EXPECT_TRUE(chess960.blocking_errors.empty()) << render_preflight_result(chess960);
  // With the variant the book names, its games load as 4 openings.
  EXPECT_EQ(chess960.opening_summary.count, 4u);
}

// A bad kibitzer entry fails the run even without a live PGN, so the gate refuses it; one whose
// command cannot be found is only warned about while the run goes on.
TEST_F(PreflightTest, KibitzerEntries) {
  // A kibitzer with no `cmd` is refused even though no live PGN would start it.
  PreflightReport missing_cmd = preflight(kEngines + "[[kibitzer]]\nname = \"k\"\n" + output(""));
  ASSERT_EQ(codes(missing_cmd.blocking_errors), (std::vector<std::string>{"kibitzer.invalid"}));
  EXPECT_EQ(missing_cmd.blocking_errors[0].problem, "config error: kibitzer missing `cmd`");
}

// A kibitzer's program is looked for as an engine's is, in its working directory, when kibitzers
// run (with a live PGN); one that cannot start costs the run only its comments, so what keeps it
// from starting is a warning.
TEST_F(PreflightTest, KibitzerProgramsAreFoundAsEnginesAre) {
  fs::create_directories(dir_ / "bin");
  // A copy of /bin/sh that only the kibitzer's `dir` leads to.
  fs::copy_file("/bin/sh", dir_ / "bin" / "tool");
  struct Case {
    std::string what;
    std::string entry;  // the keys of the one kibitzer
    std::string code;   // of the warning; empty: found
    std::string problem;
  };
  const Case cases[] = {
      {"an absolute path", "cmd = \"/bin/sh\"", "", ""},
      {"relative to its `dir`", "cmd = \"bin/tool\"\ndir = \"" + dir_.string() + "\"", "", ""},
      {"missing", "cmd = \"/no/such/kibitzer\"", "kibitzer.executable_missing",
       "kibitzer executable '/no/such/kibitzer' cannot be resolved"},
      {"a bare name not on PATH", "cmd = \"vantorelle-no-such-kibitzer\"",
       "kibitzer.executable_missing",
       "kibitzer executable 'vantorelle-no-such-kibitzer' cannot be resolved"},
      {"a directory", "cmd = \"" + (dir_ / "bin").string() + "\"", "kibitzer.executable_missing",
       "kibitzer executable '" + (dir_ / "bin").string() + "' cannot be resolved: '" +
           (dir_ / "bin").string() + "' is a directory, not a program"},
      {"a `dir` that is not there",
       "cmd = \"bin/tool\"\ndir = \"" + (dir_ / "gone").string() + "\"", "kibitzer.dir_unusable",
       "kibitzer working directory '" + (dir_ / "gone").string() + "': No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PreflightReport report =
        preflight(kEngines + "[[kibitzer]]\nname = \"watcher\"\n" + c.entry + "\n" +
                  output("live-pgn = \"" + (dir_ / "live.pgn").string() + "\""));
    // Every case passes the gate: a kibitzer that cannot start is only warned of.
    EXPECT_TRUE(report.blocking_errors.empty()) << render_preflight_result(report);
    const auto warning = std::ranges::find_if(
        report.warnings, [](const PreflightIssue& w) { return w.code.starts_with("kibitzer."); });
    if (c.code.empty()) {
      EXPECT_EQ(warning, report.warnings.end()) << warning->problem;
      // Found: both engines and the kibitzer each have a check, the kibitzer's last.
      EXPECT_EQ(count_checks(report, "engine_executable"), 3u);
      EXPECT_EQ(report.resource_checks.back().detail, "resolved executable for kibitzer 'watcher'");
      continue;
    }
    ASSERT_NE(warning, report.warnings.end());
    EXPECT_EQ(warning->code, c.code);
    // A working directory that cannot be used is filed under `dir`; any other failure under `cmd`.
    EXPECT_EQ(warning->field.text(),
              c.code == "kibitzer.dir_unusable" ? "kibitzer[0].dir" : "kibitzer[0].cmd");
    EXPECT_EQ(warning->problem, c.problem);
  }
}

TEST_F(PreflightTest, PlannedGamesFromTheScheduler) {
  struct Case {
    std::string keys;
    std::optional<uint64_t> games;
  };
  // Five engines. A Swiss round pairs four and leaves one out: 2 games a round, 6 in 3 rounds, 12
  // with games = 2. A gauntlet of 2 seeds meets the other 3, so 6 pairings × 2 = 12. A round robin
  // has 10 pairings, 20 over 2 rounds. A knockout gets no count.
  const std::vector<Case> cases = {
      {"format = \"swiss\"\nrounds = 3\ngames = 1", 6},
      {"format = \"swiss\"\nrounds = 3\ngames = 2", 12},
      {"format = \"knockout\"", std::nullopt},
      {"format = \"gauntlet\"\nseeds = 2\ngames = 2", 12},
      {"format = \"round-robin\"\nrounds = 2\ngames = 1", 20},
  };
  std::string engines = "[each]\ntc = \"1+0.01\"\ncmd = \"/bin/sh\"\n";
  for (char name : std::string("abcde")) {
    engines += fmt::format("[[engine]]\nname = \"{}\"\n", name);
  }
  for (const Case& c : cases) {
    PreflightReport report = preflight(c.keys + "\n" + engines + output(""));
    EXPECT_TRUE(report.blocking_errors.empty()) << c.keys << render_preflight_result(report);
    EXPECT_EQ(report.planned_games, c.games) << c.keys;
  }
  PreflightReport sprt =
      preflight("[sprt]\nelo0 = 0\nelo1 = 5\nmax-games = 101\n" + kEngines + output(""));
  // max-games = 101 is odd, so the plan rounds it up by one.
  EXPECT_EQ(sprt.planned_games, 102u) << "whole pairs";
}

// For the formats whose whole schedule is one batch, the count must be what the scheduler deals.
TEST(PlannedGames, MatchTheScheduledBatch) {
  // Five engines for the scheduler, which the formula tests only count.
  std::vector<EngineProfile> engines;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    engines.push_back(EngineProfile{.name = name, .cmd = "/bin/sh"});
  }
  for (const char* keys : {"games = 3\nrounds = 2", "format = \"round-robin\"\nrounds = 2",
                           "format = \"double-round-robin\"", "format = \"pyramid\"\ngames = 1",
                           "format = \"gauntlet\"\nseeds = 2\nrounds = 2"}) {
    auto spec = parse_tournament_config(keys);
    ASSERT_TRUE(spec.has_value()) << keys;
    auto scheduler = build_scheduler(*spec, engines, 1, SchedulerServices{});
    ASSERT_TRUE(scheduler.has_value()) << keys;
    // Asked before the first batch is dealt, so the count comes from the schedule as built.
    const auto planned = planned_games_by_scheduler(*scheduler);
    auto batch = scheduler->next_batch({});
    // next_batch's result holds an optional batch: both the call and a batch must be there.
    ASSERT_TRUE(batch.has_value() && batch->has_value()) << keys;
    EXPECT_EQ(planned, (*batch)->size()) << keys;
  }
}

TEST_F(PreflightTest, TablebaseDirectories) {
  // A tablebase path to a directory that does not exist is refused under tb.path.
  PreflightReport report = preflight("[tb]\npath = [\"" + (dir_ / "no-tables").string() + "\"]\n" +
                                     kEngines + output(""));
  ASSERT_EQ(codes(report.blocking_errors), (std::vector<std::string>{"tablebase.invalid"}));
  EXPECT_EQ(report.blocking_errors[0].field.text(), "tb.path");
  EXPECT_EQ(report.blocking_errors[0].remediation,
            "Choose directories containing readable Syzygy tables.");
}

TEST_F(PreflightTest, HumanTournament) {
  std::string players;
  for (int i = 0; i < 9; ++i) {
    players += fmt::format("[[player]]\nid = \"p{0}\"\nname = \"Player {0}\"\n", i);
  }
  // A Swiss of 7 rounds, one game per pairing and no repeat: 9 players make 4 pairings a round
  // with one player out, 4 × 7 = 28 games.
  std::string base =
      "mode = \"human\"\nformat = \"swiss\"\npairing-system = \"fide-dutch-2026\"\n"
      "games = 1\nrepeat = false\nrounds = 7\n";
  PreflightReport report =
      preflight(base + "dutch-backend = \"builtin-preview\"\n" + players + output(""));
  EXPECT_TRUE(report.blocking_errors.empty()) << render_preflight_result(report);
  EXPECT_EQ(report.planned_games, 28u);
  EXPECT_EQ(report.resolved_participants.size(), 9u);
  EXPECT_EQ(report.opening_summary.source, "not applicable");
  EXPECT_EQ(codes(report.warnings),
            (std::vector<std::string>{"pairing.preview_backend", "human.fide_endorsement"}));
  // Human players get no resource plan.
  EXPECT_FALSE(report.resource_plan.has_value());

  // A pairing engine at a path that does not exist is refused instead of falling back to the
  // built-in backend.
  PreflightReport missing =
      preflight(base + "pairing-engine = \"/nonexistent/bbp\"\n" + players + output(""));
  ASSERT_EQ(codes(missing.blocking_errors), (std::vector<std::string>{"pairing.engine_missing"}));
  EXPECT_EQ(missing.blocking_errors[0].problem,
            "bbpPairings executable '/nonexistent/bbp' cannot be resolved");

  // Human mode with nothing else is refused first for its format, with a fix that names the only
  // one it takes.
  PreflightReport invalid = preflight("mode = \"human\"\n" + output(""));
  ASSERT_EQ(codes(invalid.blocking_errors), (std::vector<std::string>{"config.invalid"}));
  EXPECT_EQ(invalid.blocking_errors[0].field.text(), "format");
  EXPECT_EQ(invalid.blocking_errors[0].remediation, "Write `format = \"swiss\"`.");
}

// The engine count is given apart from the TOML, which holds no engine tables.
struct GamesCase {
  std::string toml;
  uint64_t engines;
  std::optional<uint64_t> games;
};

TEST(PlannedGames, FormulaPerFormat) {
  // rounds = 0 and games = 0 still plan 1 game. An odd max-games of 101 rounds up to 102, and
  // `[sprt]` without max-games plans its default, 20000. A max-games of 2^64 − 1 is odd, and the
  // pair above it, 2^64, does not fit, so there is no count. Round robin of 5: 10 pairings × 2 × 2
  // = 40. Pyramid of 4: 6. Double round robin of 4: 6 × 2 × 2 = 24.
  const std::vector<GamesCase> cases = {
      {"rounds = 2\ngames = 2", 2, 4},
      {"rounds = 0\ngames = 0", 2, 1},
      {"[sprt]\nelo0 = 0\nelo1 = 5\nmax-games = 101", 2, 102},
      {"[sprt]\nelo0 = 0\nelo1 = 5", 2, 20000},
      {"[sprt]\nelo0 = 0\nelo1 = 5\nmax-games = 18446744073709551615", 2, std::nullopt},
      {"format = \"round-robin\"\nrounds = 2\ngames = 2", 5, 40},
      {"format = \"pyramid\"\ngames = 1", 4, 6},
      {"format = \"double-round-robin\"\ngames = 2", 4, 24},
      {"format = \"gauntlet\"\nseeds = 2\ngames = 2", 5, 12},
      {"format = \"swiss\"\nrounds = 3\ngames = 1", 5, 6},
      {"format = \"knockout\"", 8, std::nullopt},
      {"format = \"scheduled\"", 3, std::nullopt},
      {"format = \"round-robin\"\nrounds = 4294967295\ngames = 4294967295", 10, std::nullopt},
  };
  for (const GamesCase& c : cases) {
    auto spec = parse_tournament_config(c.toml);
    ASSERT_TRUE(spec.has_value()) << c.toml;
    // The last case overflows 64 bits: 10 engines give 45 pairings, and 45 × (2^32 − 1)² is past
    // 2^64, so the formula gives no count rather than a wrapped one.
    EXPECT_EQ(planned_games_by_formula(*spec, c.engines), c.games) << c.toml;
  }
}

}  // namespace
}  // namespace vantorelle
