// The built program on small specifications: exit statuses, the exact texts on both streams, and
// the JSON report read by Python's json module.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Holds the program's exit status, or -1 when the shell did not exit normally, plus the full
// contents of the "out" and "err" files that the redirections filled.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Wraps `text` in single quotes for the POSIX shell. Each embedded quote becomes '\'' (close,
// escaped quote, reopen), so `it's` turns into 'it'\''s' and the shell passes it back as one
// argument. An empty string becomes '', which keeps the empty argument that the `{"plan", ""}`
// usage case depends on.
std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Reads the whole file as bytes. When the file was never created, as with a stream sent to
// /dev/full, the result is an empty string, and several expected `err` values rely on that.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test gets its own scratch directory, where the program runs and writes its "out" and "err"
// files. The directory is deleted afterwards, together with anything the program wrote there.
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs of the suite apart, and the test name keeps the tests
    // of one run apart.
    dir_ =
        fs::temp_directory_path() / ("vantorelle-cli-e2e-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program in the test's own directory; `post`, when given, is a shell filter that
  // standard output goes through (for the JSON check).
  Outcome run(const std::vector<std::string>& args, const std::string& post = "") {
    // Standard error always goes straight to "err". Standard output goes either straight to "out"
    // or through `post` first. With a filter, `std::system` reports the pipeline's last command,
    // so the status is then the filter's and not the program's.
    std::string redirects = " 2>" + quoted((dir_ / "err").string());
    redirects += post.empty() ? " >" + quoted((dir_ / "out").string())
                              : " | " + post + " >" + quoted((dir_ / "out").string());
    return run_redirected(args, redirects);
  }

  // Runs the program with the shell's redirections `redirects` after its arguments; whatever
  // they send to the files "out" and "err" of the test's directory is returned.
  Outcome run_redirected(const std::vector<std::string>& args, const std::string& redirects) {
    // Stale files are removed first so that a run which never creates them reads as empty, not as
    // the previous run's text.
    fs::remove(dir_ / "out");
    fs::remove(dir_ / "err");
    // The program starts inside the test directory, so relative spec paths and relative
    // redirections such as "err" resolve there.
    std::string command = "cd " + quoted(dir_.string()) + " && " + quoted(VANTORELLE_BINARY);
    for (const std::string& arg : args) command += " " + quoted(arg);
    int raw = std::system((command + redirects).c_str());
    // If the shell ended by a signal rather than an exit, the status becomes -1. Elements of a
    // braced list are evaluated left to right, so the files are read only after `system` has
    // returned.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ / "out"), slurp(dir_ / "err")};
  }

  // Fixtures are resolved against a build-time directory, so these paths are absolute. They stay
  // absolute in messages, as in the syntax-error test.
  static std::string fixture(const std::string& name) {
    return std::string(VANTORELLE_TEST_FIXTURES) + "/cli/" + name;
  }

  fs::path dir_;
};

// `validate` must print the exact readiness report, print nothing on standard error, and create
// nothing. "cli-e2e-out" is the output parent named in the ready fixture's plan.
TEST_F(ProgramTest, ValidatesASoundSpecification) {
  Outcome o = run({"validate", fixture("ready.toml")});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "READY\n"
            "openings: Standard (count determined at start; not_applicable)\n"
            "resource output_parent: . — existing ancestor allows creating output files\n"
            "resource engine_executable: /bin/sh — resolved executable for alpha\n"
            "resource engine_executable: /bin/sh — resolved executable for beta\n");
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(fs::exists(dir_ / "cli-e2e-out")) << "validate must not write anything";
}

// The hardware line differs between machines, so the report is matched in pieces instead of as a
// whole.
TEST_F(ProgramTest, PlanShowsParticipantsScheduleAndArtifacts) {
  Outcome o = run({"plan", fixture("ready.toml")});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("READY\nparticipants: alpha, beta\nplanned games: 2\nseed: configured\n"
                       "hardware: linux "),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("\nadmission: threads=unlimited memory=unlimited affinity=Off "
                       "concurrency=1\n"
                       "engine           alpha: 1 thread(s), unknown MiB, Normal priority\n"),
            std::string::npos)
      << o.out;
  // Two engines that declare no memory, 116 MiB each, one game at a time.
  EXPECT_NE(o.out.find("Normal priority\nresident engines: up to 2 at once, 232 MiB declared; all "
                       "kept between games (within half of "),
            std::string::npos)
      << o.out;
  // These artifact paths are only predicted. The validate test checks that their parent directory
  // never appears.
  EXPECT_NE(o.out.find("artifact run_directory: cli-e2e-out/never-created\n"
                       "artifact        config: cli-e2e-out/never-created/config.toml\n"
                       "artifact     event_log: cli-e2e-out/never-created/events.jsonl\n"),
            std::string::npos)
      << o.out;

  // For a knockout, the number of games depends on who wins, so the plan prints no figure.
  Outcome knockout = run({"plan", fixture("knockout.toml")});
  EXPECT_EQ(knockout.status, 0) << knockout.err;
  EXPECT_NE(knockout.out.find("\nplanned games: result-dependent\n"), std::string::npos);
}

// `plan` takes `run`'s overrides, so that a memory limit can be tried first; under one, what the
// engines can reach: a 32000 MiB limit admits one game of two engines of 12116 MiB at a time.
TEST_F(ProgramTest, PlanTakesTheRunOverridesAndShowsWhatTheEnginesCanReach) {
  // The same overrides as `run` are accepted here. The admission line should echo both of them.
  Outcome capped =
      run({"plan", fixture("large_hash.toml"), "--max-memory-mb", "32000", "--concurrency", "3"});
  EXPECT_EQ(capped.status, 0) << capped.err;
  EXPECT_NE(capped.out.find("\nadmission: threads=unlimited memory=32000 MiB affinity=Off "
                            "concurrency=3\n"),
            std::string::npos)
      << capped.out;
  // One game holds two engines of 12116 MiB, so 2 × 12116 = 24232 MiB resident.
  EXPECT_NE(capped.out.find("\nresident engines: up to 2 at once, 24232 MiB declared; each quit "
                            "after its game (max-memory-mb)\n"),
            std::string::npos)
      << capped.out;
  // A single game of 24232 MiB fits within 32000 MiB, so the finding about games exceeding memory
  // must be absent.
  EXPECT_EQ(capped.out.find("games_exceed_memory"), std::string::npos) << capped.out;
  // The limit holds one game of two such engines: the run plays one at a time, not three.
  EXPECT_NE(capped.out.find(
                "\nwarning [resources.memory_cap_limits_games] resources.max-memory-mb: "
                "`max-memory-mb = 32000` admits 1 game at once, where `concurrency = 3` would play "
                "3: a game declares up to 24232 MiB, 'a' and 'b' each 12116 MiB (Hash 12000 + 116 "
                "MiB an engine takes beyond its hash table)\n  fix: Raise "
                "`resources.max-memory-mb` to 72696 for 3 games at once"),
            std::string::npos)
      << capped.out;

  // A concurrency of 0 is refused outright. No report reaches standard output and the status is 1.
  Outcome zero = run({"plan", fixture("large_hash.toml"), "--concurrency", "0"});
  EXPECT_EQ(zero.status, 1);
  EXPECT_EQ(zero.out, "");
  EXPECT_NE(zero.err.find("--concurrency 0: give at least 1 (games at the same time)"),
            std::string::npos)
      << zero.err;
}

// A blocking finding still lets the report reach standard output. Only after it do the finding,
// its fix, and the closing error line appear on standard error, with status 1.
TEST_F(ProgramTest, BlockingFindingFailsAfterTheReport) {
  Outcome o = run({"validate", fixture("missing_engine.toml")});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.out.starts_with("NOT READY\n")) << o.out;
  EXPECT_EQ(o.err,
            "[engine.executable_missing] engine[0].cmd: engine executable "
            "'/nonexistent/vantorelle-ghost-engine' cannot be resolved\n"
            "  fix: Choose an existing executable or use a command available on PATH.\n"
            "Error: preflight failed\n");

  // A spec with a single engine is an invalid configuration. The plan still prints the lines it
  // can, such as the seed and the hardware, but leaves out participants.
  Outcome invalid = run({"plan", fixture("one_engine.toml")});
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(invalid.out.find("participants:"), std::string::npos);
  EXPECT_NE(invalid.out.find("\nseed: generated_at_start\nhardware: "), std::string::npos);
  EXPECT_EQ(invalid.err,
            "[config.invalid] engine: config error: at least two engines are required\n"
            "  fix: Write an `[[engine]]` table for each engine, at least two.\n"
            "Error: preflight failed\n");
}

// Relative paths in a specification are taken from the current directory, the test's own.
TEST_F(ProgramTest, OpeningsPairingsAndEngineBooks) {
  // Three EPD positions, each on its own line. The validate report is expected to count all three
  // as loaded.
  std::ofstream(dir_ / "suite.epd")
      << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n"
         "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1\n"
         "rnbqkbnr/pppppppp/8/8/2P5/8/PP1PPPPP/RNBQKBNR b KQkq - 0 1\n";
  // Three pairing lines, which produce the three planned games checked below.
  std::ofstream(dir_ / "pairings.txt") << "1 alpha beta\n1 beta alpha\n2 alpha beta\n";
  // Ten bytes, which is not a multiple of 16, so this file cannot be a Polyglot book.
  std::ofstream(dir_ / "torn.bin") << "not a book";
  const std::string spec =
      "format = \"scheduled\"\npairings-file = \"pairings.txt\"\n"
      "[openings]\nfile = \"suite.epd\"\n"
      "[each]\ntc = \"10+0.1\"\ncmd = \"/bin/sh\"\n"
      "[[engine]]\nname = \"alpha\"\n[[engine]]\nname = \"beta\"\n";
  std::ofstream(dir_ / "ready.toml") << spec;
  // The `book` key is appended after the last `[[engine]]` table, so it belongs to beta. That is
  // why the finding names engine[1].book.
  std::ofstream(dir_ / "book.toml") << spec << "book = \"torn.bin\"\n";

  Outcome ready = run({"validate", "ready.toml"});
  EXPECT_EQ(ready.status, 0) << ready.err;
  EXPECT_EQ(ready.out,
            "READY\n"
            "openings: suite.epd (3 loaded; Sequential)\n"
            "resource output_parent: . — existing ancestor allows creating output files\n"
            "resource engine_executable: /bin/sh — resolved executable for alpha\n"
            "resource engine_executable: /bin/sh — resolved executable for beta\n"
            "resource      openings: suite.epd — loaded 3 opening(s)\n");
  EXPECT_EQ(ready.err, "");
  // The filter prints planned_games and the opening count from the JSON. The expected "3 3" means
  // three pairing lines and three positions.
  const std::string counts =
      "python3 -c 'import json,sys; d=json.load(sys.stdin); "
      "print(d[\"planned_games\"], d[\"opening_summary\"][\"count\"])'";
  // Only the text is compared, because with a filter the status is Python's.
  EXPECT_EQ(run({"plan", "--json", "ready.toml"}, counts).out, "3 3\n");

  // A refused spec must exit with 1 and leave exactly the one finding plus the closing error line
  // on standard error.
  auto expect_refused = [&](const std::string& config, const std::string& finding) {
    Outcome o = run({"validate", config});
    EXPECT_EQ(o.status, 1) << config;
    EXPECT_EQ(o.err, finding + "Error: preflight failed\n");
  };
  expect_refused("book.toml",
                 "[engine_book.invalid] engine[1].book: opening error: 'torn.bin' is not a "
                 "Polyglot book (size not a multiple of 16)\n"
                 "  fix: Choose a readable Polyglot book or remove the book setting.\n");
  std::ofstream(dir_ / "pairings.txt") << "1 alpha beta\n2 alpha gamma\n";
  expect_refused("ready.toml",
                 "[pairings.invalid] pairings-file: config error: pairings.txt:2: unknown engine "
                 "'gamma'\n"
                 "  fix: Correct the referenced line and validate again.\n");

  // With no readable position, the plan fails but still prints its report, and the game count
  // becomes result-dependent.
  std::ofstream(dir_ / "suite.epd") << "no position\n";
  Outcome openings = run({"plan", "ready.toml"});
  EXPECT_EQ(openings.status, 1);
  EXPECT_NE(openings.out.find("\nplanned games: result-dependent\n"), std::string::npos);
  EXPECT_TRUE(openings.err.starts_with("[openings.invalid] openings: opening error: "))
      << openings.err;
  EXPECT_TRUE(openings.err.ends_with(
      "\n  fix: Fix the resource path or contents and validate again.\nError: preflight failed\n"))
      << openings.err;
}

// The filter prints five fields: the schema version, planned_games, the number of blocking errors,
// whether resource_plan is present, and the fingerprint's first six characters. This proves that
// standard output parses as a single JSON document.
TEST_F(ProgramTest, JsonReportIsOneDocumentWithoutOtherOutput) {
  const std::string check =
      "python3 -c 'import json,sys; d=json.load(sys.stdin); "
      "print(d[\"schema_version\"], d[\"planned_games\"], len(d[\"blocking_errors\"]), "
      "\"resource_plan\" in d, d[\"hardware\"][\"fingerprint\"][:6])'";
  Outcome ready = run({"validate", "--json", fixture("ready.toml")}, check);
  EXPECT_EQ(ready.out, "2 2 0 True hw-v1-\n") << ready.err;

  // For a blocked spec, planned_games is JSON null (Python prints None) and resource_plan is
  // missing. Standard error carries only the closing line, because the finding is inside the JSON.
  Outcome blocked = run({"plan", fixture("one_engine.toml"), "--json"}, check);
  EXPECT_EQ(blocked.out, "2 None 1 False hw-v1-\n");
  EXPECT_EQ(blocked.err, "Error: preflight failed\n");

  // This run has no filter, so the raw text can be compared byte for byte.
  Outcome raw = run({"validate", "--json", fixture("ready.toml")});
  EXPECT_TRUE(raw.out.ends_with("}\n"));
  // The same document, but for the memory the machine has available, which moves between calls.
  const auto steady = [](const std::string& document) {
    // If the key were missing, `find` would return npos and `substr` would keep the whole
    // document. The assertion that follows makes sure the cut really happens.
    return document.substr(0, document.find("\n  \"resident_engines\": {\n"));
  };
  const std::string planned = run({"plan", "--json", fixture("ready.toml")}).out;
  EXPECT_NE(raw.out.find("\n  \"resident_engines\": {\n"), std::string::npos) << raw.out;
  EXPECT_EQ(steady(raw.out), steady(planned));
}

// A spec that cannot be loaded prints its error chain on standard error, exits with 1, and writes
// nothing to standard output.
TEST_F(ProgramTest, LoadingFailuresPrintTheCauseChain) {
  Outcome missing = run({"validate", "no-such-spec.toml"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "Error: loading no-such-spec.toml\n"
            "\n"
            "Caused by:\n"
            "    No such file or directory\n");

  Outcome syntax = run({"plan", fixture("syntax_error.toml")});
  EXPECT_EQ(syntax.status, 1);
  EXPECT_TRUE(syntax.err.starts_with("Error: loading " + fixture("syntax_error.toml") +
                                     "\n\nCaused by:\n    config error: TOML parse error at "
                                     "line 2, column 9\n"))
      << syntax.err;
}

// With no arguments, usage goes to standard error with status 2. `--version` and `--help` print to
// standard output with status 0.
TEST_F(ProgramTest, UsageHelpAndVersion) {
  Outcome bare = run({});
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_TRUE(
      bare.err.starts_with("Chess engine tournament manager\n\nUsage: vantorelle "
                           "<COMMAND>\n"));

  Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vantorelle 0.2.0-rc.1\n");

  Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  // All seventeen subcommands in their order, then the parser's own help.
  EXPECT_NE(help.out.find("  run            Run a tournament described by a TOML spec\n"
                          "  validate       Validate a tournament configuration without writing "
                          "output\n  plan           Show the resolved participants, schedule, "
                          "resources, and artifacts\n  resume         "),
            std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("  compare        Compare two durable runs and fail when a regression "
                          "crosses its threshold\n  worker         "),
            std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("  spsa           Tune numeric UCI parameters with resume-safe paired "
                          "SPSA iterations\n  help           "),
            std::string::npos)
      << help.out;

  Outcome sub_help = run({"validate", "--help"});
  EXPECT_EQ(sub_help.status, 0);
  EXPECT_TRUE(
      sub_help.out.starts_with("Validate a tournament configuration without writing "
                               "output\n\nUsage: vantorelle validate [OPTIONS] "
                               "<CONFIG>\n"));

  // Each of these is a usage error with status 2: a missing config, a misspelled flag, an unknown
  // subcommand, an empty path, and `--version` placed after a subcommand.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"validate"},
                                               {"validate", "a.toml", "--jsn"},
                                               {"nosuch", "a.toml"},
                                               {"plan", ""},
                                               {"validate", "a.toml", "--version"}}) {
    Outcome usage = run(args);
    EXPECT_EQ(usage.status, 2) << testing::PrintToString(args);
    EXPECT_TRUE(usage.err.starts_with("error: ")) << usage.err;
    EXPECT_TRUE(usage.err.ends_with("For more information, try '--help'.\n")) << usage.err;
  }
}

// One redirection scenario: `redirects` is appended verbatim after the arguments, with the
// expected status and the expected text of "err".
struct LostOutputCase {
  std::string name;
  std::vector<std::string> args;
  std::string redirects;
  int status;
  std::string err;
};

// Text that cannot be written is a failure: a report sent to a full disk must not look like a
// success to the script that asked for it. A failing command keeps its own status.
TEST_F(ProgramTest, OutputThatCannotBeWrittenFailsTheCommand) {
  // /dev/full refuses every write with "No space left on device", which shows up as the cause
  // here.
  const std::string lost_stdout =
      "Error: writing to standard output\n\nCaused by:\n"
      "    No space left on device\n";
  // When standard error is also /dev/full, no "err" file exists and `err` reads as "". A usage
  // error keeps its own status 2 even though its message is lost. /dev/null accepts everything, so
  // that case succeeds.
  const std::vector<LostOutputCase> cases = {
      {"text report", {"validate", fixture("ready.toml")}, " >/dev/full 2>err", 1, lost_stdout},
      {"json report",
       {"plan", "--json", fixture("ready.toml")},
       " >/dev/full 2>err",
       1,
       lost_stdout},
      {"help", {"--help"}, " >/dev/full 2>err", 1, lost_stdout},
      {"version", {"--version"}, " >/dev/full 2>err", 1, lost_stdout},
      {"both streams lost", {"validate", fixture("ready.toml")}, " >/dev/full 2>/dev/full", 1, ""},
      {"blocking finding",
       {"validate", fixture("missing_engine.toml")},
       " >/dev/full 2>err",
       1,
       "[engine.executable_missing] engine[0].cmd: engine executable "
       "'/nonexistent/vantorelle-ghost-engine' cannot be resolved\n"
       "  fix: Choose an existing executable or use a command available on PATH.\n"
       "Error: preflight failed\n"},
      {"usage error", {"validate"}, " >out 2>/dev/full", 2, ""},
      {"nothing lost", {"validate", fixture("ready.toml")}, " >/dev/null 2>err", 0, ""},
  };
  // `run_redirected` is used directly because each case brings its own redirections instead of the
  // default files.
  for (const LostOutputCase& c : cases) {
    Outcome o = run_redirected(c.args, c.redirects);
    EXPECT_EQ(o.status, c.status) << c.name;
    EXPECT_EQ(o.err, c.err) << c.name;
  }
}

}  // namespace
