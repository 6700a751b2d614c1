// The opening plan: variant start positions, the `openings` table's suite, engine-generated
// positions and the reading of the `genfens` value.
#include "scheduler/opening_plan.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../platform/temp_dir.hpp"
#include "scheduler/suite_source.hpp"
#include "scheduler_support.hpp"

namespace vantorelle {
namespace {

using testing::engines;
using testing::list_suite_services;

// What new_suite was asked for, with the list reduced to its size.
struct SuiteRequest {
  size_t size = 0;
  BookOrder order = BookOrder::Sequential;
  size_t start = 0;
  ExhaustionPolicy exhaustion = ExhaustionPolicy::Wrap;
  uint64_t seed = 0;
};

// What generate_fens was asked for, with the engine reduced to its name.
struct FensRequest {
  std::string engine;
  uint32_t count = 0;
  uint64_t seed = 0;
  std::optional<std::string> book;
  VariantKind variant = VariantKind::Standard;
  std::filesystem::path dir;
};

// Services that note what the plan asked for.
struct RecordingServices {
  // Empty until the plan calls new_suite; each call overwrites it, so only the last request is
  // kept.
  std::optional<SuiteRequest> suite;
  std::optional<FensRequest> fens;

  // Wraps the list-backed test services: load_suite passes through, new_suite is recorded and
  // forwarded, and generate_fens is recorded and answered with three labelled openings without any
  // engine. The lambdas capture this, so the recorder must outlive the services it returns.
  OpeningServices services() {
    OpeningServices list = list_suite_services();
    return OpeningServices{
        .load_suite = list.load_suite,
        .new_suite =
            [this, list](std::shared_ptr<const OpeningList> openings, BookOrder order,
                         size_t start, ExhaustionPolicy exhaustion, uint64_t seed) {
              suite = SuiteRequest{openings->size(), order, start, exhaustion, seed};
              return list.new_suite(std::move(openings), order, start, exhaustion, seed);
            },
        .generate_fens =
            [this](const EngineProfile& engine, const GenfensRequest& request, uint64_t seed,
                   VariantKind variant, const std::filesystem::path& dir)
            -> Result<std::shared_ptr<const OpeningList>> {
          fens = FensRequest{engine.name, request.count, seed, request.book, variant, dir};
          return held_openings(testing::labelled_openings(3));
        },
    };
  }
};

// value().value() unwraps the result and then the optional, so a failure or an exhausted source
// throws instead of giving a short list.
std::vector<std::string> labels(OpeningSource& source, size_t count) {
  std::vector<std::string> list;
  for (size_t i = 0; i < count; ++i) list.push_back(source.next_opening().value().value().label);
  return list;
}

TEST(GenfensValue, Words) {
  const struct {
    const char* text;
    GenfensRequest expected;
  } cases[] = {
      {"100 book books/a.bin", {100, "books/a.bin"}},
      {"  +50\tbook  x.bin extra words", {50, "x.bin"}},
      {"lots", {256, std::nullopt}},
      {"", {256, std::nullopt}},
      {"0", {1, std::nullopt}},
      {"1", {1, std::nullopt}},
      {"50 tree x", {50, std::nullopt}},
      {"50 book", {50, std::nullopt}},
      {"50 Book x", {50, std::nullopt}},
      {"-5 book x", {256, "x"}},
      {"+", {256, std::nullopt}},
      {"4294967296", {256, std::nullopt}},
      {"4294967295", {4294967295u, std::nullopt}},
      {"12\u3000book\u00a0b.bin", {12, "b.bin"}},
  };
  // As the cases show, the count falls back to 256 when the first word is not an unsigned 32-bit
  // number (a lone plus, a minus sign or 4294967296), zero is raised to 1, and a book is taken
  // only when the second word is exactly lowercase book and a third word follows; the book is read
  // even when the count is rejected, and Unicode spaces separate words like ASCII ones.
  for (const auto& c : cases) EXPECT_EQ(parse_genfens(c.text), c.expected) << c.text;
}

TEST(OpeningPlan, StandardChessWithoutTableHasNoPlan) {
  // Standard chess with no openings table yields a successful result holding a null plan, not an
  // error.
  auto plan = build_opening_plan({}, engines(2), 1, list_suite_services());
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(*plan, nullptr);
}

// Golden start numbers for seed 42, computed outside the program from the generator's published
// algorithms: a resumed run must rebuild exactly this plan.
TEST(OpeningPlan, VariantPlansAreFixedBySeed) {
  const struct {
    TournamentConfig config;
    std::vector<std::string> first;
  } cases[] = {
      {{.variant = VariantKind::Chess960},
       {"chess960:91/91", "chess960:495/495", "chess960:369/369", "chess960:819/819"}},
      {{.variant = VariantKind::Dfrc}, {"dfrc:245/303", "dfrc:19/401", "dfrc:403/775"}},
      {{.variant = VariantKind::Chess960, .startpos = 518},
       {"chess960:518/518", "chess960:518/518", "chess960:518/518"}},
  };
  for (const auto& c : cases) {
    RecordingServices recording;
    auto plan = build_opening_plan(c.config, engines(2), 42, recording.services());
    ASSERT_TRUE(plan.has_value() && *plan);
    EXPECT_EQ(labels(**plan, c.first.size()), c.first);
    // Variant plans go through new_suite as well, each asking for sequential order from start 1
    // with wrap and the tournament seed; with startpos set, every label is that one start.
    ASSERT_TRUE(recording.suite);
    EXPECT_EQ(recording.suite->order, BookOrder::Sequential);
    EXPECT_EQ(recording.suite->start, 1u);
    EXPECT_EQ(recording.suite->exhaustion, ExhaustionPolicy::Wrap);
    EXPECT_EQ(recording.suite->seed, 42u);
  }
}

TEST(OpeningPlan, Chess960PlanVisitsEveryStartOnce) {
  auto plan =
      build_opening_plan({.variant = VariantKind::Chess960}, engines(2), 9, list_suite_services());
  ASSERT_TRUE(plan.has_value() && *plan);
  std::set<std::string> seen;
  // 960 draws give 960 distinct labels and indexes 0 to 959 in draw order, so the seed orders the
  // starts without repeating one.
  for (size_t i = 0; i < 960; ++i) {
    const Opening opening = (*plan)->next_opening().value().value();
    EXPECT_EQ(opening.variant, VariantKind::Chess960);
    EXPECT_EQ(opening.index, i);
    seen.insert(opening.label);
  }
  EXPECT_EQ(seen.size(), 960u);
}

TEST(OpeningPlan, AnotherSeedAnotherOrder) {
  auto first_labels = [](uint64_t seed) {
    auto plan = build_opening_plan({.variant = VariantKind::Chess960}, engines(2), seed,
                                   list_suite_services());
    // Only the first eight labels are compared; seeds 9 and 10 must differ somewhere in them.
    return labels(**plan, 8);
  };
  EXPECT_NE(first_labels(9), first_labels(10));
}

TEST(OpeningPlan, DfrcSidesAreDrawnApart) {
  auto plan =
      build_opening_plan({.variant = VariantKind::Dfrc}, engines(2), 3, list_suite_services());
  ASSERT_TRUE(plan.has_value() && *plan);
  EXPECT_EQ((*plan)->size(), 960u);
  size_t mixed = 0;
  for (size_t i = 0; i < 960; ++i) {
    const std::string label = (*plan)->next_opening().value().value().label;
    const size_t slash = label.find('/');
    // The prefix dfrc: is five characters, so the two substrings are the numbers before and after
    // the slash; dfrc:245/303 compares 245 with 303 and counts as mixed.
    if (label.substr(5, slash - 5) != label.substr(slash + 1)) ++mixed;
  }
  // More than 900 of 960 rather than all, since the two numbers of a label may match by chance.
  EXPECT_GT(mixed, 900u);
}

TEST(OpeningPlan, GenfensAsksTheFirstEngine) {
  RecordingServices recording;
  const TournamentConfig config{.variant = VariantKind::Chess960,
                                .openings = OpeningsConfig{.order = BookOrder::Random,
                                                           .start = 3,
                                                           .exhaustion = ExhaustionPolicy::Stop,
                                                           .genfens = "100 book openings.bin"}};
  auto plan = build_opening_plan(config, engines(3), 77, recording.services());
  ASSERT_TRUE(plan.has_value() && *plan);
  ASSERT_TRUE(recording.fens);
  // Of the three entrants only the first, e0, is asked.
  EXPECT_EQ(recording.fens->engine, "e0");
  EXPECT_EQ(recording.fens->count, 100u);
  EXPECT_EQ(recording.fens->seed, 77u);
  EXPECT_EQ(recording.fens->book, "openings.bin");
  EXPECT_EQ(recording.fens->variant, VariantKind::Chess960);
  // With no output directory configured the default vantorelle-out is passed.
  EXPECT_EQ(recording.fens->dir, "vantorelle-out");
  ASSERT_TRUE(recording.suite);
  // Size 3 is the recorder's own answer, so the suite is built over the generated list and, unlike
  // a variant plan, takes the table's order, start and exhaustion.
  EXPECT_EQ(recording.suite->size, 3u);
  EXPECT_EQ(recording.suite->order, BookOrder::Random);
  EXPECT_EQ(recording.suite->start, 3u);
  EXPECT_EQ(recording.suite->exhaustion, ExhaustionPolicy::Stop);
  EXPECT_EQ(recording.suite->seed, 77u);
}

// The run directory's entries.
std::vector<std::string> entry_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // The iteration order is unspecified; the tests compare only one-entry lists.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The standard services ask a real engine: the scripted fake answers "genfens" with positions.
// They pass through a file of the run directory, not memory, and the openings are read back from
// the file. Once the plan is built the spool (and a dead run's leftover) is gone, and the
// positions stay under one name for the tournament: a plan built again for the same request reads
// them there rather than asking the engine, and a plan for another request replaces them.
TEST(OpeningPlan, StandardServicesGenerateFensFromTheEngine) {
  testing::TempDir run_dir;
  // A child that exits at once and is reaped leaves the id of a finished process, so the spool
  // file named after it stands for a dead run's leftover.
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  std::ofstream(run_dir.path() / (".genfens-" + std::to_string(dead))) << "left";
  EngineProfile fake;
  fake.name = "fake";
  fake.cmd = VANTORELLE_TOOL_FAKE_ENGINE;
  // The fake checks the command it receives: count 4 from the genfens value, seed 9 from the build
  // call, and no book.
  fake.args = {"--genfens-expect", "genfens 4 seed 9 book None"};
  fake.start_timeout_ms = 60000;
  // Both passes share the run directory and each must leave just the kept list, so the first pass
  // has also removed the planted leftover.
  for (VariantKind variant : {VariantKind::Standard, VariantKind::Chess960}) {
    const TournamentConfig config{.variant = variant,
                                  .openings = OpeningsConfig{.genfens = "4"},
                                  .output = OutputConfig{.dir = run_dir.path()}};
    auto plan = build_opening_plan(config, std::span(&fake, 1), 9, standard_opening_services());
    ASSERT_TRUE(plan.has_value()) << plan.error().display();
    ASSERT_TRUE(*plan);
    const std::vector<std::string> kept = entry_names(run_dir.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].starts_with(".genfens-list-")) << kept[0];
    EXPECT_EQ((*plan)->size(), 4u);
    for (uint64_t i = 0; i < 4; ++i) {
      auto opening = (*plan)->next_opening();
      ASSERT_TRUE(opening && *opening);
      EXPECT_EQ((*opening)->label, "genfens:fake");
      EXPECT_EQ((*opening)->index, i);
      EXPECT_EQ((*opening)->variant, variant);
      ASSERT_TRUE((*opening)->fen.has_value());
      // Each generated opening has a FEN, used unchanged as its setup FEN.
      EXPECT_EQ((*opening)->setup_fen, (*opening)->fen);
    }
  }
  const std::vector<std::string> kept = entry_names(run_dir.path());
  ASSERT_EQ(kept.size(), 1u);
  const std::string fen = "4k3/8/8/8/8/8/8/4K3 w - - 0 1";
  // Truncating the kept list to one position makes reuse visible: the engine gives four, so a plan
  // of size 1 shows the file was read.
  std::ofstream(run_dir.path() / kept[0], std::ios::trunc) << fen << "\n";
  // Same count, seed and variant as the loop's last pass, so this is the same request.
  const TournamentConfig again{.variant = VariantKind::Chess960,
                               .openings = OpeningsConfig{.genfens = "4"},
                               .output = OutputConfig{.dir = run_dir.path()}};
  auto plan = build_opening_plan(again, std::span(&fake, 1), 9, standard_opening_services());
  ASSERT_TRUE(plan.has_value()) << plan.error().display();
  ASSERT_TRUE(*plan);
  EXPECT_EQ((*plan)->size(), 1u);
  auto opening = (*plan)->next_opening();
  ASSERT_TRUE(opening && *opening);
  EXPECT_EQ((*opening)->fen, fen);
  // Deleting the kept list leaves the run directory empty, so no other file was left behind.
  remove_kept_engine_openings(run_dir.path());
  EXPECT_TRUE(std::filesystem::is_empty(run_dir.path()));
}

// A link planted in place of the kept positions (here to a valid list of one position elsewhere)
// is not followed: the plan asks the engine again, and its positions take the name back.
TEST(OpeningPlan, AKeptListReplacedByALinkIsNotFollowed) {
  testing::TempDir run_dir;
  testing::TempDir other_dir;
  EngineProfile fake;
  fake.name = "fake";
  fake.cmd = VANTORELLE_TOOL_FAKE_ENGINE;
  fake.args = {"--genfens-expect", "genfens 4 seed 9 book None"};
  fake.start_timeout_ms = 60000;
  const TournamentConfig config{.openings = OpeningsConfig{.genfens = "4"},
                                .output = OutputConfig{.dir = run_dir.path()}};
  // The first build writes the kept list, which is then swapped for a symlink to a one-position
  // file in another directory.
  ASSERT_TRUE(build_opening_plan(config, std::span(&fake, 1), 9, standard_opening_services()));
  const std::vector<std::string> kept = entry_names(run_dir.path());
  ASSERT_EQ(kept.size(), 1u);
  const std::filesystem::path elsewhere = other_dir.path() / "list.epd";
  const std::string planted_text = "4k3/8/8/8/8/8/8/4K3 w - - 0 1\n";
  std::ofstream(elsewhere) << planted_text;
  std::filesystem::remove(run_dir.path() / kept[0]);
  std::filesystem::create_symlink(elsewhere, run_dir.path() / kept[0]);
  // The rebuild must not read through the link: four positions come from the engine, the kept name
  // becomes a regular file again, and the planted file keeps its text.
  auto plan = build_opening_plan(config, std::span(&fake, 1), 9, standard_opening_services());
  ASSERT_TRUE(plan.has_value()) << plan.error().display();
  ASSERT_TRUE(*plan);
  EXPECT_EQ((*plan)->size(), 4u);
  EXPECT_EQ(entry_names(run_dir.path()), kept);
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::symlink_status(run_dir.path() / kept[0])));
  std::ifstream planted(elsewhere);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(planted), {}), planted_text);
}

TEST(OpeningPlan, FailuresPassThrough) {
  OpeningServices failing = list_suite_services();
  failing.load_suite = [](const OpeningsConfig&, uint64_t,
                          VariantKind) -> Result<std::unique_ptr<OpeningSource>> {
    return std::unexpected(CoreError::opening("openings.file is required"));
  };
  failing.generate_fens =
      [](const EngineProfile&, const GenfensRequest&, uint64_t, VariantKind,
         const std::filesystem::path&) -> Result<std::shared_ptr<const OpeningList>> {
    return std::unexpected(CoreError::opening("genfens: engine 'e0' produced no FENs"));
  };
  // A table without genfens goes to load_suite, one with genfens to generate_fens; with zero
  // engines the config error comes back instead of the engine's, so that check comes first.
  const struct {
    TournamentConfig config;
    size_t engine_count;
    CoreError expected;
  } cases[] = {
      {{.openings = OpeningsConfig{}}, 2, CoreError::opening("openings.file is required")},
      {{.openings = OpeningsConfig{.genfens = "8"}},
       2,
       CoreError::opening("genfens: engine 'e0' produced no FENs")},
      {{.openings = OpeningsConfig{.genfens = "8"}},
       0,
       CoreError::config("genfens needs at least one engine")},
  };
  for (const auto& c : cases) {
    auto plan = build_opening_plan(c.config, engines(c.engine_count), 1, failing);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error(), c.expected);
    // build_scheduler, given the same failing services, returns the very same error.
    auto scheduler = build_scheduler(c.config, engines(c.engine_count), 1, {.openings = failing});
    ASSERT_FALSE(scheduler.has_value());
    EXPECT_EQ(scheduler.error(), c.expected);
  }
}

}  // namespace
}  // namespace vantorelle
