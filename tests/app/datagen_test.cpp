// Dataset generation with the fake engine's genfens answers: shards, repeats, the manifest, and
// the refusals that keep existing files safe.
#include "commands/datagen.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "../core/platform/temp_dir.hpp"
#include "chess/chess_game.hpp"
#include "platform/read_file.hpp"
#include "util/fnv.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// The fake engine answers genfens with the positions after the ((seed + i) mod 20)th legal move.
std::string fen_after_move(uint64_t index) {
  auto game = game_from_startpos();
  auto moves = legal_moves(game);
  play_move(game, moves[index % moves.size()]);
  return position_fen(game);
}

std::string engine_entry(const std::string& name, const std::string& cmd, const std::string& args,
                         const std::string& extra = "") {
  return "[[engine]]\nname = \"" + name + "\"\ncmd = \"" + cmd + "\"\nargs = [" + args +
         "]\nst = 0.1\n" + extra;
}

class Datagen : public ::testing::Test {
 protected:
  fs::path write_spec(const std::string& gen_args, const std::string& head = "",
                      const std::string& gen_extra = "") {
    const fs::path spec = tmp_.path() / "spec.toml";
    std::ofstream(spec) << head
                        << engine_entry("Gen", VANTORELLE_TOOL_FAKE_ENGINE, gen_args, gen_extra)
                        << engine_entry("Other", VANTORELLE_TOOL_FAKE_ENGINE, "",
                                        "resource-memory-mb = 1\n");
    return spec;
  }
  DatagenRequest request(uint32_t count, uint64_t shards, const std::string& output = "pos.epd") {
    return {tmp_.path() / "spec.toml", "Gen", count, 0, shards, tmp_.path() / output, {}};
  }
  std::string error_of(const DatagenRequest& r) {
    auto made = generate_dataset(r);
    EXPECT_FALSE(made.has_value());
    return made ? "" : made.error().chain().back();
  }
  testing::TempDir tmp_;
};

TEST_F(Datagen, ShardsAreMergedInOrderWithoutRepeats) {
  write_spec("");
  auto made = generate_dataset(request(3, 2));
  ASSERT_TRUE(made.has_value()) << made.error().chain().front();
  // Shard 0 (seed 0) sends moves 0..9; shard 1 (seed 0x9E3779B97F4A7C15, 5 modulo 20) moves
  // 5..13: 14 distinct positions of 19.
  EXPECT_EQ(made->shards,
            (std::vector<DatagenShard>{{0, 0, 10, 10}, {1, 0x9E3779B97F4A7C15, 9, 9}}));
  EXPECT_EQ(made->duplicates_removed, 5U);
  EXPECT_EQ(made->excess_discarded, 11U);
  EXPECT_EQ(made->generated, 3U);
  EXPECT_EQ(made->requested, 3U);
  EXPECT_EQ(made->engine, "Gen");
  const std::string dataset =
      fen_after_move(0) + "\n" + fen_after_move(1) + "\n" + fen_after_move(2) + "\n";
  EXPECT_EQ(platform::read_file(tmp_.path() / "pos.epd"), dataset);
  EXPECT_EQ(made->dataset_fingerprint, fnv_fingerprint("data-v1-", dataset));
  EXPECT_EQ(made->manifest, (tmp_.path() / "pos.epd.manifest.json").string());
  EXPECT_EQ(platform::read_file(made->manifest), datagen_manifest_to_json(*made));
  EXPECT_EQ(render_datagen_text(*made),
            "Generated 3 unique positions with 2 shard(s)\ndataset: " + made->output +
                "\nmanifest: " + made->manifest + "\nfingerprint: " + made->dataset_fingerprint +
                "\nduplicates removed: 5 \u00b7 excess discarded: 11\n");

  // The positions passed through files of this run beside the output; none is left.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(tmp_.path())) {
    left.push_back(entry.path().filename().string());
  }
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{"pos.epd", "pos.epd.manifest.json", "spec.toml"}));

  // The same request again gives the same bytes; only the paths differ.
  auto again = generate_dataset(request(3, 2, "sets/again.epd"));
  ASSERT_TRUE(again.has_value()) << again.error().chain().front();
  EXPECT_EQ(again->dataset_fingerprint, made->dataset_fingerprint);
  EXPECT_EQ(platform::read_file(tmp_.path() / "sets" / "again.epd"), dataset);
  EXPECT_TRUE(fs::exists(tmp_.path() / "sets" / "again.epd.manifest.json"));
}

TEST_F(Datagen, RefusalsComeInTheirOrderAndWriteNothing) {
  struct Case {
    const char* name;
    uint32_t count;
    uint64_t shards;
    const char* engine;
    std::string head;  // top of the specification, before the engines
    std::string error;
  };
  const std::string total_message =
      "engine produced only 2 unique positions after requesting 21; choose another seed or "
      "generate fewer positions";
  const Case cases[] = {
      {"count_before_shards", 0, 0, "Gen", "", "datagen count must be positive"},
      {"more_shards_than_count", 5, 6, "Gen", "",
       "datagen shards must be between 1 and the requested count"},
      {"name_is_case_sensitive", 5, 1, "gen", "", "engine 'gen' is not in the config"},
      {"thread_limit", 3, 3, "Gen", "[resources]\nmax-threads = 8\n",
       "datagen shards require 12 engine threads, above resources.max-threads"},
      {"memory_limit", 2, 2, "Gen", "[resources]\nmax-memory-mb = 100\n",
       "datagen shards require 128 MiB, above resources.max-memory-mb"},
      {"too_few_unique", 5, 2, "Gen", "", total_message},
  };
  for (const Case& c : cases) {
    write_spec("\"--genfens-count\", \"1\"", c.head,
               "resource-threads = 4\nresource-memory-mb = 64\n");
    DatagenRequest r = request(c.count, c.shards);
    r.engine = c.engine;
    EXPECT_EQ(error_of(r), c.error) << c.name;
    EXPECT_FALSE(fs::exists(tmp_.path() / "pos.epd")) << c.name;
    EXPECT_FALSE(fs::exists(tmp_.path() / "pos.epd.manifest.json")) << c.name;
  }
}

TEST_F(Datagen, ExistingOutputOrManifestIsNeverReplaced) {
  // Refused before the specification is read: there is none.
  std::ofstream(tmp_.path() / "pos.epd") << "mine";
  EXPECT_EQ(error_of(request(3, 1)),
            "dataset output " + (tmp_.path() / "pos.epd").string() + " already exists");
  EXPECT_EQ(platform::read_file(tmp_.path() / "pos.epd"), "mine");
  fs::remove(tmp_.path() / "pos.epd");
  fs::create_symlink("nowhere", tmp_.path() / "pos.epd.manifest.json");
  EXPECT_EQ(error_of(request(3, 1)),
            "dataset manifest " + (tmp_.path() / "pos.epd.manifest.json").string() +
                " already exists; its dataset " + (tmp_.path() / "pos.epd").string() +
                " is missing, as a run stopped while publishing leaves it: remove the manifest "
                "to generate the dataset again");
  EXPECT_FALSE(fs::exists(tmp_.path() / "pos.epd"));
}

// The manifest takes its name before the dataset: a manifest that cannot be written leaves no
// dataset in sight, and a dataset that cannot take its name takes its manifest away again. The
// engine starts only once the gate file exists, which the test makes after the clash is in place,
// so the clash is there before either is published.
TEST_F(Datagen, NoDatasetIsEverSeenWithoutItsManifest) {
  const fs::path gate = tmp_.path() / "gate";
  write_spec("\"--wait-for\", \"" + gate.string() + "\"", "", "start-timeout = 600000\n");
  for (const char* clash : {"pos.epd.manifest.json", "pos.epd"}) {
    std::optional<AppResult<DatagenManifest>> made;
    std::jthread generating([&] { made = generate_dataset(request(3, 1)); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto spooling = [&] {
      for (const auto& entry : fs::directory_iterator(tmp_.path())) {
        if (entry.path().filename().string().starts_with("pos.epd.spool-")) return true;
      }
      return false;
    };
    while (!spooling() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ofstream(tmp_.path() / clash) << "mine";
    std::ofstream{gate};
    generating.join();
    fs::remove(gate);
    ASSERT_TRUE(made && !made->has_value()) << clash;
    EXPECT_TRUE(made->error().chain().back().ends_with(" already exists")) << clash;
    EXPECT_EQ(platform::read_file(tmp_.path() / clash), "mine");
    const std::string other =
        std::string_view(clash) == "pos.epd" ? "pos.epd.manifest.json" : "pos.epd";
    EXPECT_FALSE(fs::exists(tmp_.path() / other)) << clash;
    fs::remove(tmp_.path() / clash);
    // The finished dataset stays under its temporary name, never lost to the clash.
    for (const auto& entry : fs::directory_iterator(tmp_.path())) {
      if (entry.path().filename().string().starts_with("pos.epd.tmp-")) fs::remove(entry.path());
    }
  }
}

// A run killed after it spooled leaves its spool under its process id; the next run removes it,
// even the one refused because the dataset exists.
TEST_F(Datagen, ADeadRunsSpoolIsSweptByARefusedReRun) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  const fs::path spool = tmp_.path() / ("pos.epd.spool-" + std::to_string(pid));
  fs::create_directories(spool);
  std::ofstream(spool / "0") << "left";
  std::ofstream(tmp_.path() / "pos.epd") << "mine";
  EXPECT_EQ(error_of(request(3, 1)),
            "dataset output " + (tmp_.path() / "pos.epd").string() + " already exists");
  EXPECT_FALSE(fs::exists(spool));
}

// The engine reads "genfens N seed S book B" as words: a book that would reach it as another
// book is refused before anything is started or written.
TEST_F(Datagen, BooksTheRequestCannotCarryAreRefused) {
  write_spec("\"--genfens-expect\", \"genfens 19 seed 0 book books/main.bin\"");
  const struct {
    std::string book;
    std::string why;
  } refused[] = {
      {"my book.bin", "it holds white space"},
      {"tab\tbook", "it holds white space"},
      {"", "it is empty"},
      {"None", "it is the word for no book"},
  };
  for (const auto& c : refused) {
    DatagenRequest r = request(3, 1);
    r.book = c.book;
    const std::string error = error_of(r);
    EXPECT_TRUE(error.starts_with("genfens book ")) << error;
    EXPECT_NE(error.find(" cannot be sent: " + c.why +
                         ", and the engine reads the genfens request as words split at white "
                         "space, with \"None\" for no book"),
              std::string::npos)
        << error;
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path()), fs::directory_iterator()), 1)
        << c.book;
  }
  DatagenRequest r = request(3, 1);
  r.book = "books/main.bin";
  auto made = generate_dataset(r);
  EXPECT_TRUE(made.has_value()) << made.error().chain().back();
}

TEST_F(Datagen, EngineFailuresArePassedOn) {
  struct Case {
    const char* name;
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"no_fens", "\"--genfens-count\", \"0\"",
       "opening error: genfens: engine 'Gen' produced no FENs"},
      {"bad_fen", "\"--genfens-bad-at\", \"2\"", "opening error: genfens produced bad FEN: "},
  };
  for (const Case& c : cases) {
    write_spec(c.args);
    EXPECT_TRUE(error_of(request(3, 2)).starts_with(c.error)) << c.name;
    // Neither the dataset nor what its positions passed through.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path()), fs::directory_iterator()), 1)
        << c.name;
  }
}

// Shard 0 sends a bad position at once; shard 1's engine says nothing and ignores quit, so only
// being stopped ends it before its 30 s deadline.
TEST_F(Datagen, OneFailedShardStopsTheOthersAtOnce) {
  write_spec(
      "\"--genfens-expect\", \"genfens 10 seed 0 book None\", \"--genfens-bad-at\", \"1\", "
      "\"--ignore-quit\"");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(error_of(request(3, 2)).starts_with("opening error: genfens produced bad FEN: "));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_FALSE(fs::exists(tmp_.path() / "pos.epd"));
}

TEST_F(Datagen, StockfishWithoutGenfensProducesNoFens) {
  if (!fs::exists("/usr/games/stockfish")) GTEST_SKIP() << "stockfish is not installed";
  std::ofstream(tmp_.path() / "spec.toml")
      << engine_entry("sf", "/usr/games/stockfish", "")
      << engine_entry("Other", VANTORELLE_TOOL_FAKE_ENGINE, "");
  DatagenRequest r = request(2, 1);
  r.engine = "sf";
  EXPECT_EQ(error_of(r), "opening error: genfens: engine 'sf' produced no FENs");
}

}  // namespace
}  // namespace vantorelle
