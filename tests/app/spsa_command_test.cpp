// SPSA tuning end to end with the fake engine: each iteration a real two-engine match in its own
// run directory, the state saved after it, and --resume continuing where a run stopped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commands/spsa.hpp"
#include "platform/read_file.hpp"
#include "spsa/spsa_state.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// The fake engine reports a lost position from its move Strength + 1 on, and resign adjudication
// ends the game there: the side given the higher Strength wins every game, as long as the lower
// Strength is under 7 (the two engines' knights repeat the position a third time at move 8).
std::string template_toml(const std::string& engine_name) {
  return "games = 2\nmaxmoves = 60\n[resign]\nmovecount = 1\nscore = 500\n[[engine]]\nname = \"" +
         engine_name + "\"\ncmd = \"" + VANTORELLE_TOOL_FAKE_ENGINE +
         "\"\nargs = [\"--strength-option\", \"Strength\"]\nst = 5\n"
         "[[engine]]\nname = \"other\"\ncmd = \"" +
         VANTORELLE_TOOL_FAKE_ENGINE + "\"\nst = 5\n";
}

constexpr const char* kSpec =
    "iterations = 3\ngames_per_iteration = 2\nseed = 42\na = 0.15\n"
    "[[parameter]]\nname = 'Strength'\ninitial = 3\nmin = 2\nmax = 12\ninteger = true\n";

class SpsaCommandTest : public ::testing::Test {
 public:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vantorelle-spsa-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write("template.toml", template_toml("candidate"));
    write("spec.toml", kSpec);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::trunc) << text;
  }

  SpsaRequest request(const std::string& output) const {
    return {dir_ / "template.toml", "candidate", dir_ / "spec.toml", dir_ / output, false, nullptr};
  }

  // The same with --resume.
  SpsaRequest resume_request(const std::string& output) const {
    SpsaRequest r = request(output);
    r.resume = true;
    return r;
  }

  static std::string error_text(const AppResult<SpsaReport>& result) {
    return result ? "success" : format_error_report(result.error());
  }

  fs::path dir_;
};

TEST_F(SpsaCommandTest, IterationsMoveTheStrengthOptionUpward) {
  auto report = run_spsa(request("tune"));
  ASSERT_TRUE(report) << error_text(report);
  EXPECT_EQ(report->completed_iterations, 3u);
  ASSERT_EQ(report->history.size(), 3u);
  double previous = 3.0;
  for (const SpsaIteration& record : report->history) {
    // The clone given the higher value wins both games, whichever side the signs favour.
    EXPECT_EQ(record.plus_score, record.deltas[0] > 0 ? 1.0 : 0.0) << record.iteration;
    EXPECT_GT(record.updated[0], previous) << record.iteration;
    previous = record.updated[0];
    EXPECT_TRUE(fs::exists(record.run_dir / "events.jsonl"));
    EXPECT_TRUE(fs::exists(record.run_dir / "games.pgn"));
  }
  EXPECT_EQ(report->history[0].run_dir, dir_ / "tune" / "iteration-0001");
  ASSERT_EQ(report->parameters.size(), 1u);
  EXPECT_EQ(report->parameters[0].value, previous);
  EXPECT_EQ(report->state_path, dir_ / "tune" / "spsa-state.json");
  EXPECT_TRUE(fs::exists(dir_ / "tune" / "spsa-state.json.bak"));
}

TEST_F(SpsaCommandTest, AResumedRunEndsLikeAnUninterruptedOne) {
  auto whole = run_spsa(request("whole"));
  ASSERT_TRUE(whole) << error_text(whole);

  // The backup is the state after iteration 2. The process was killed then, before iteration 3
  // started; or after iteration 3 finished but before its state was saved, leaving its finished
  // match; or while iteration 3 played, leaving an unfinished log; or the operator paused
  // iteration 3 once its games had ended, leaving a paused one.
  enum class Stop { Between, Unsaved, Unfinished, Paused };
  struct Case {
    const char* name;
    Stop stop;
  };
  for (const Case& c : {Case{"between", Stop::Between}, Case{"unsaved", Stop::Unsaved},
                        Case{"unfinished", Stop::Unfinished}, Case{"paused", Stop::Paused}}) {
    const std::string name = c.name;
    ASSERT_TRUE(run_spsa(request(name)));
    const fs::path out = dir_ / name;
    const fs::path third = out / "iteration-0003";
    fs::rename(out / "spsa-state.json.bak", out / "spsa-state.json");
    if (c.stop == Stop::Between) fs::remove_all(third);
    if (c.stop == Stop::Paused) {
      std::string log = *platform::read_file(third / "events.jsonl");
      const size_t cause =
          log.find("\"stop_cause\":\"completed\"", log.find("tournament_finished"));
      ASSERT_NE(cause, std::string::npos) << log;
      log.replace(cause, std::string_view("\"stop_cause\":\"completed\"").size(),
                  "\"stop_cause\":\"operator\"");
      write(fs::relative(third / "events.jsonl", dir_).string(), log);
    }
    if (c.stop == Stop::Unfinished) {
      std::string log = *platform::read_file(third / "events.jsonl");
      log.erase(log.rfind('\n', log.find("tournament_finished")) + 1);
      write(fs::relative(third / "events.jsonl", dir_).string(), log);
      // What two earlier interruptions of this iteration set aside.
      for (const char* older : {"iteration-0003.aside-1", "iteration-0003.aside-2"}) {
        fs::create_directories(out / older);
        write(fs::relative(out / older / "events.jsonl", dir_).string(), "{}\n");
      }
    }
    auto resumed = run_spsa(resume_request(name));
    ASSERT_TRUE(resumed) << name << ": " << error_text(resumed);
    ASSERT_EQ(resumed->history.size(), whole->history.size()) << name;
    for (size_t i = 0; i < whole->history.size(); ++i) {
      const SpsaIteration& a = whole->history[i];
      const SpsaIteration& b = resumed->history[i];
      EXPECT_EQ(b.seed, a.seed) << name;
      EXPECT_EQ(b.deltas, a.deltas) << name;
      EXPECT_EQ(b.plus_score, a.plus_score) << name;
      EXPECT_EQ(b.updated, a.updated) << name;
      EXPECT_EQ(b.run_dir.filename(), a.run_dir.filename()) << name;
    }
    EXPECT_EQ(resumed->parameters[0].uci_value, whole->parameters[0].uci_value) << name;
    // A finished match is reused; an unfinished one is moved aside whole, under the next free
    // number, and played again, so the directory never holds two matches. What earlier
    // interruptions set aside stays as it was.
    EXPECT_EQ(fs::exists(out / "iteration-0003.aside-3" / "events.jsonl"),
              c.stop == Stop::Unfinished)
        << name;
    if (c.stop == Stop::Unfinished) {
      for (const char* older : {"iteration-0003.aside-1", "iteration-0003.aside-2"}) {
        EXPECT_EQ(platform::read_file(out / older / "events.jsonl").value_or(""), "{}\n")
            << name << ": " << older;
      }
    }
    // A paused match goes on from its log: its games count, and none is played again.
    const std::string log = platform::read_file(third / "events.jsonl").value_or("");
    size_t ends = 0;
    for (size_t at = log.find("\"tournament_finished\""); at != std::string::npos;
         at = log.find("\"tournament_finished\"", at + 1)) {
      ++ends;
    }
    EXPECT_EQ(ends, c.stop == Stop::Paused ? 2u : 1u) << name;
    auto pgn = platform::read_file(third / "games.pgn");
    ASSERT_TRUE(pgn) << name;
    size_t games = 0;
    for (size_t at = pgn->find("[Event "); at != std::string::npos;
         at = pgn->find("[Event ", at + 1)) {
      ++games;
    }
    EXPECT_EQ(games, 2u) << name;
  }
}

// The operator's stop, come before an iteration begins, plays nothing more: the state stays as it
// was saved, and the report says the run is paused.
TEST_F(SpsaCommandTest, AStopBeforeAnIterationLeavesItUnplayed) {
  SpsaRequest first = request("tune");
  ASSERT_TRUE(run_spsa(first));
  fs::rename(dir_ / "tune" / "spsa-state.json.bak", dir_ / "tune" / "spsa-state.json");
  fs::remove_all(dir_ / "tune" / "iteration-0003");
  const auto saved = platform::read_file(dir_ / "tune" / "spsa-state.json");
  SpsaRequest stopped = resume_request("tune");
  stopped.operator_stop = std::make_shared<SuccessiveRunsStop>();
  stopped.operator_stop->request();
  auto report = run_spsa(stopped);
  ASSERT_TRUE(report) << error_text(report);
  EXPECT_EQ(report->paused_of, 3u);
  EXPECT_EQ(report->completed_iterations, 2u);
  EXPECT_FALSE(fs::exists(dir_ / "tune" / "iteration-0003"));
  EXPECT_EQ(platform::read_file(dir_ / "tune" / "spsa-state.json"), saved);
  EXPECT_TRUE(render_spsa_report(*report).starts_with(
      "SPSA paused: 2 of 3 iteration(s) for candidate\nStrength = "))
      << render_spsa_report(*report);
  // How to go on, as a shell reads it back.
  stopped.config = "my template.toml";
  stopped.engine = "it's";
  EXPECT_EQ(spsa_continuation(stopped, true),
            "vantorelle spsa 'my template.toml' --engine 'it'\\''s' --spec " +
                (dir_ / "spec.toml").string() + " --output " + (dir_ / "tune").string() +
                " --resume --json");
}

TEST_F(SpsaCommandTest, AFinishedRunResumedAgainChangesNothing) {
  ASSERT_TRUE(run_spsa(request("tune")));
  const auto before = platform::read_file(dir_ / "tune" / "spsa-state.json");
  auto again = run_spsa(resume_request("tune"));
  ASSERT_TRUE(again) << error_text(again);
  EXPECT_EQ(again->completed_iterations, 3u);
  EXPECT_EQ(platform::read_file(dir_ / "tune" / "spsa-state.json"), before);
  EXPECT_FALSE(fs::exists(dir_ / "tune" / "iteration-0004"));
}

TEST_F(SpsaCommandTest, RefusalsBeforeAnyMatch) {
  // What changed, in each file and in the engine, between the sentence and the way on.
  const auto mismatch = [](const std::string& change) {
    return "SPSA resume state does not match this spec, config, and engine" + change +
           "; resume with the spec, config and engine it was made with, or start a new run in an "
           "empty directory";
  };
  write("tiny.toml",
        "iterations = 1\ngames_per_iteration = 2\nseed = 42\na = 1.0\n"
        "[[parameter]]\nname = 'Strength'\ninitial = 6\nmin = 2\nmax = 18\n"
        "integer = true\n");
  SpsaRequest tiny = request("tune");
  tiny.spec = dir_ / "tiny.toml";
  ASSERT_TRUE(run_spsa(tiny));

  struct Case {
    const char* label;
    void (*change)(SpsaCommandTest&, SpsaRequest&);
    std::string message;
  };
  const Case cases[] = {
      {"not empty without --resume", [](SpsaCommandTest&, SpsaRequest&) {},
       "SPSA output " + (dir_ / "tune").string() +
           " is not empty; use --resume for its matching state or choose another directory"},
      {"other engine",
       [](SpsaCommandTest& t, SpsaRequest& r) {
         t.write("other.toml", template_toml("baseline"));
         r.config = t.dir_ / "other.toml";
         r.engine = "baseline";
         r.resume = true;
       },
       mismatch(": in the config " + (dir_ / "other.toml").string() +
                ", `engine[0].name` was \"candidate\" and is \"baseline\"; `--engine` was "
                "\"candidate\" and is \"baseline\"")},
      {"changed template",
       [](SpsaCommandTest& t, SpsaRequest& r) {
         t.write("changed.toml", template_toml("candidate") + "[output]\nrating-interval = 7\n");
         r.config = t.dir_ / "changed.toml";
         r.resume = true;
       },
       mismatch(": in the config " + (dir_ / "changed.toml").string() +
                ", `output.rating-interval` was unset and is 7")},
      {"another gain",
       [](SpsaCommandTest& t, SpsaRequest& r) {
         t.write("gain.toml",
                 "iterations = 1\ngames_per_iteration = 2\nseed = 42\na = 0.5\n"
                 "[[parameter]]\nname = 'Strength'\ninitial = 6\nmin = 2\nmax = 18\n"
                 "integer = true\n");
         r.spec = t.dir_ / "gain.toml";
         r.resume = true;
       },
       mismatch(": in the spec " + (dir_ / "gain.toml").string() + ", `a` was 1.0 and is 0.5")},
      {"one more parameter",
       [](SpsaCommandTest& t, SpsaRequest& r) {
         t.write("more.toml",
                 "iterations = 1\ngames_per_iteration = 2\nseed = 42\na = 1.0\n"
                 "parameter = [['Strength', 6, 2, 18, true], ['Hash', 16, 1, 64]]\n");
         r.spec = t.dir_ / "more.toml";
         r.resume = true;
       },
       mismatch(": in the spec " + (dir_ / "more.toml").string() + ", `parameter[1]` was added")},
      {"unnamed engine", [](SpsaCommandTest&, SpsaRequest& r) { r.engine = "nobody"; },
       "engine profile 'nobody' is not explicitly named in the config"},
  };
  for (const Case& c : cases) {
    SpsaRequest r = tiny;
    c.change(*this, r);
    EXPECT_EQ(error_text(run_spsa(r)), c.message) << c.label;
  }
  // A state saved by an earlier version keeps only the fingerprint: what changed is not known.
  const fs::path state_path = dir_ / "tune" / "spsa-state.json";
  auto state = parse_spsa_state(platform::read_file(state_path).value_or(""));
  ASSERT_TRUE(state);
  ASSERT_FALSE(state->fingerprint_source.empty());
  state->fingerprint_source.clear();
  write("tune/spsa-state.json", render_spsa_state(*state));
  SpsaRequest older = tiny;
  cases[2].change(*this, older);
  EXPECT_EQ(error_text(run_spsa(older)), mismatch("")) << "earlier version";
  // Writing a default gain out changes nothing the fingerprint sees.
  write("explicit.toml",
        "iterations = 1\ngames_per_iteration = 2\nseed = 42\na = 1.0\n"
        "c = 0.1\nstability = 10\n[[parameter]]\nname = 'Strength'\n"
        "initial = 6\nmin = 2\nmax = 18\ninteger = true\n");
  SpsaRequest explicit_defaults = tiny;
  explicit_defaults.spec = dir_ / "explicit.toml";
  explicit_defaults.resume = true;
  EXPECT_EQ(error_text(run_spsa(explicit_defaults)), "success");
}

// Gains that fall to nothing at a later iteration are found before the first match is played,
// not when that iteration comes.
TEST_F(SpsaCommandTest, GainsOfEveryIterationAreCheckedBeforeAnythingIsWritten) {
  write("fading.toml",
        "iterations = 3\ngames_per_iteration = 2\nseed = 42\ngamma = 1000\n"
        "[[parameter]]\nname = 'Strength'\ninitial = 6\nmin = 2\nmax = 18\ninteger = true\n");
  SpsaRequest fading = request("fading");
  fading.spec = dir_ / "fading.toml";
  const std::string text = error_text(run_spsa(fading));
  EXPECT_TRUE(text.starts_with("SPSA iteration 3 has unusable gains (a_k ")) << text;
  EXPECT_NE(text.find(", c_k 0)"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(dir_ / "fading"));
}

// A state that cannot be used names its file and says how to go on.
TEST_F(SpsaCommandTest, AnUnusableStateNamesItsFileAndTheWayOn) {
  const fs::path out = dir_ / "broken";
  fs::create_directories(out);
  const std::string state = (out / "spsa-state.json").string();
  struct Case {
    const char* label;
    const char* text;  // nullptr: no state file
    std::string cause;
    bool linked = false;  // the text lies elsewhere, and a link to it takes the state's name
  };
  constexpr const char* kNullTheta =
      R"({"schema_version": 1, "spec_fingerprint": "f", "engine": "candidate",)"
      R"( "completed_iterations": 0, "theta": [null], "history": []})";
  const Case cases[] = {
      {"missing", nullptr, "No such file or directory"},
      {"null in theta", kNullTheta, "invalid type: "},
      {"link", kNullTheta, "Too many levels of symbolic links", true},
  };
  for (const Case& c : cases) {
    if (c.linked) {
      write("elsewhere.json", c.text);
      fs::remove(out / "spsa-state.json");
      fs::create_symlink(dir_ / "elsewhere.json", out / "spsa-state.json");
    } else if (c.text != nullptr) {
      write("broken/spsa-state.json", c.text);
    }
    const std::string text = error_text(run_spsa(resume_request("broken")));
    EXPECT_TRUE(
        text.starts_with("SPSA run cannot be resumed; start a new run in an empty "
                         "directory\n\nCaused by:\n    0: reading resume state " +
                         state + "\n    1: " + c.cause))
        << c.label << ": " << text;
  }
  write("broken/spsa-state.json.bak", "{}");
  EXPECT_TRUE(error_text(run_spsa(resume_request("broken")))
                  .starts_with("SPSA run cannot be resumed; copy " + state +
                               ".bak (the state one "
                               "iteration earlier) to " +
                               state + " and resume"));
  // What a run killed while an older version replaced its state left: the backup alone.
  fs::remove(out / "spsa-state.json");
  EXPECT_TRUE(error_text(run_spsa(request("broken")))
                  .starts_with("SPSA output " + out.string() +
                               " is not empty and holds no SPSA state; copy " + state + ".bak"));
}

TEST_F(SpsaCommandTest, SpecificationFailuresCarryTheirContext) {
  write("bad.toml",
        "iterations = 1\ngames_per_iteration = 3\nseed = 1\n"
        "parameter = [['x', 0, 0, 1]]\n");
  SpsaRequest r = request("tune");
  r.spec = dir_ / "bad.toml";
  EXPECT_EQ(error_text(run_spsa(r)), "SPSA games-per-iteration must be a positive even number");
  r.spec = dir_ / "missing.toml";
  EXPECT_EQ(error_text(run_spsa(r)),
            "reading " + r.spec.string() + "\n\nCaused by:\n    No such file or directory");
  // A name that is not UTF-8 is shown with a replacement character, never as raw bytes.
  r.spec = dir_ / "missing-\xE9.toml";
  EXPECT_EQ(error_text(run_spsa(r)), "reading " + (dir_ / "missing-\xEF\xBF\xBD.toml").string() +
                                         "\n\nCaused by:\n    No such file or directory");
  write("syntax.toml", "iterations = \n");
  r.spec = dir_ / "syntax.toml";
  EXPECT_TRUE(error_text(run_spsa(r))
                  .starts_with("parsing " + r.spec.string() +
                               "\n\nCaused by:\n    TOML parse error at line 1"));
  EXPECT_FALSE(fs::exists(dir_ / "tune"));
}

TEST(SpsaReportPrinting, TextAndJsonForms) {
  SpsaReport report{"candidate", "tune/spsa-state.json",
                    3,           {{"Hash", 64.0, "64"}, {"Contempt", 12.5, "12.5"}},
                    {},          std::nullopt};
  EXPECT_EQ(render_spsa_report(report),
            "SPSA complete: 3 iteration(s) for candidate\nHash = 64\nContempt = 12.5\n"
            "state: tune/spsa-state.json\n");
  std::string text;
  json::Writer out(text, json::Style::Pretty);
  serialize_spsa_report(out, report);
  EXPECT_EQ(text,
            "{\n  \"schema_version\": 1,\n  \"engine\": \"candidate\",\n"
            "  \"state_path\": \"tune/spsa-state.json\",\n  \"completed_iterations\": 3,\n"
            "  \"parameters\": [\n"
            "    {\n      \"name\": \"Hash\",\n      \"value\": 64.0,\n      \"uci_value\": "
            "\"64\"\n    },\n"
            "    {\n      \"name\": \"Contempt\",\n      \"value\": 12.5,\n"
            "      \"uci_value\": \"12.5\"\n    }\n  ],\n  \"history\": []\n}");
}

}  // namespace
}  // namespace vantorelle
