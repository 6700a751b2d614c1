// Engine-generated openings against the scripted fake engine, which answers "genfens N seed S
// book B" with positions after one move from the start, the first chosen by the seed.
#include "engine/genfens.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../platform/temp_dir.hpp"
#include "chess/chess_game.hpp"
#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

// The FEN after the `index`th legal move of the initial position.
std::string fen_after_move(std::size_t index) {
  auto game = game_from_startpos();
  auto moves = legal_moves(game);
  play_move(game, moves[index % moves.size()]);
  return position_fen(game);
}

TEST(Genfens, CollectsTheFensInOrderAsOpenings) {
  auto profile = testing::fake_profile({"--genfens-expect", "genfens 3 seed 42 book None"});
  auto openings = generate_engine_fens(profile, 3, 42, std::nullopt);
  ASSERT_TRUE(openings) << openings.error().display();
  ASSERT_EQ(openings->size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    auto fen = fen_after_move(42 + i);
    EXPECT_EQ((*openings)[i], (Opening{"genfens:fake", fen, {}, i, {}, fen}));
  }
  auto booked = testing::fake_profile({"--genfens-expect", "genfens 1 seed 7 book my.bin"});
  auto with_book = generate_engine_fens(booked, 1, 7, "my.bin");
  ASSERT_TRUE(with_book) << with_book.error().display();
  EXPECT_EQ(with_book->size(), 1u);
}

TEST(Genfens, CountsBadFensAndEmptyAnswers) {
  struct Case {
    std::vector<std::string> args;
    std::uint32_t count;
    std::optional<std::string> book;
    std::size_t got;    // openings returned when `error` is empty
    std::string error;  // the display text, or its beginning
  };
  const Case cases[] = {
      // Fewer FENs than asked, then the engine exits: accepted.
      {{"--genfens-count", "5"}, 7, {}, 5, ""},
      // More than asked: exactly the count.
      {{"--genfens-count", "9"}, 4, {}, 4, ""},
      {{"--cecp", "--genfens-count", "2"}, 2, {}, 2, ""},
      // Count 0 ends at the first line.
      {{"--genfens-count", "3"}, 0, {}, 1, ""},
      {{"--genfens-count", "0"},
       3,
       {},
       0,
       "opening error: genfens: engine 'fake' produced no FENs"},
      {{"--genfens-bad-at", "2"},
       3,
       {},
       0,
       "opening error: genfens produced bad FEN: chess error: bad FEN '"},
      {{},
       1,
       "a.bin\nquit",
       0,
       "opening error: genfens book \"a.bin\\nquit\" contains a line break"},
  };
  for (const auto& c : cases) {
    auto openings = generate_engine_fens(testing::fake_profile(c.args), c.count, 1, c.book);
    auto label = ::testing::PrintToString(c.args);
    if (c.error.empty()) {
      ASSERT_TRUE(openings) << label << openings.error().display();
      EXPECT_EQ(openings->size(), c.got) << label;
      EXPECT_EQ(openings->back().index, c.got - 1) << label;
    } else {
      ASSERT_FALSE(openings) << label;
      EXPECT_EQ(openings.error().kind(), CoreError::Kind::Opening) << label;
      EXPECT_TRUE(openings.error().display().starts_with(c.error)) << openings.error().display();
    }
  }
  auto missing = testing::fake_profile();
  missing.cmd = "/nonexistent/engine";
  auto spawn = generate_engine_fens(missing, 1, 1, std::nullopt);
  ASSERT_FALSE(spawn);
  EXPECT_TRUE(spawn.error().display().starts_with("engine 'fake': spawn '/nonexistent/engine': "));
}

// The spool is a file of the program's own, named nowhere in the specification: a failure to
// write it (a full disk, here a file size limit; a directory that went away) names the spool and
// its directory.
TEST(Genfens, AFailingSpoolIsNamedWithItsDirectory) {
  testing::TempDir tmp;
  auto profile = testing::fake_profile({"--genfens-expect", "genfens 3 seed 42 book None"});
  const struct {
    const char* name;
    std::filesystem::path spool;
    rlim_t size_limit;  // RLIM_INFINITY: none
    std::string cause;
  } cases[] = {
      {"no room", tmp.path() / ".genfens-1", 10, "File too large (os error 27)"},
      {"no directory", tmp.path() / "gone" / ".genfens-1", RLIM_INFINITY,
       "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit limit = old_limit;
    limit.rlim_cur = c.size_limit;
    auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    auto spooled = spool_engine_fens(profile, 3, 42, std::nullopt, nullptr, c.spool);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(spooled);
    EXPECT_EQ(spooled.error().contexts(),
              std::vector<std::string>{"writing the generated positions to the spool " +
                                       c.spool.string() + " in the directory " +
                                       c.spool.parent_path().string()});
    EXPECT_EQ(spooled.error().display(), "io error: " + c.cause);
  }
}

// The kept list is read only from a regular file of its own name: a link planted there (here to
// a valid list elsewhere) is refused by the open itself, never followed, and reads as no list, as
// do a FIFO (without waiting for a writer), a directory and nothing at all.
TEST(Genfens, AKeptListIsReadOnlyFromARegularFileAtItsName) {
  namespace fs = std::filesystem;
  const std::string fen = "4k3/8/8/8/8/8/8/4K3 w - - 0 1";
  const struct {
    const char* name;
    void (*plant)(const fs::path& kept, const fs::path& elsewhere);
    bool read;
  } cases[] = {
      {"regular file",
       [](const fs::path& kept, const fs::path& elsewhere) { fs::copy_file(elsewhere, kept); },
       true},
      {"link to a list",
       [](const fs::path& kept, const fs::path& elsewhere) { fs::create_symlink(elsewhere, kept); },
       false},
      {"dangling link",
       [](const fs::path& kept, const fs::path& elsewhere) {
         fs::create_symlink(elsewhere.parent_path() / "gone", kept);
       },
       false},
      {"FIFO", [](const fs::path& kept, const fs::path&) { ::mkfifo(kept.c_str(), 0644); }, false},
      {"directory", [](const fs::path& kept, const fs::path&) { fs::create_directory(kept); },
       false},
      {"nothing", [](const fs::path&, const fs::path&) {}, false},
  };
  const EngineProfile profile = testing::fake_profile({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir run_dir;
    testing::TempDir other_dir;
    const fs::path elsewhere = other_dir.path() / "list.epd";
    std::ofstream(elsewhere) << fen << "\n";
    const fs::path kept = run_dir.path() / ".genfens-list-0123456789abcdef.epd";
    c.plant(kept, elsewhere);
    auto list = kept_engine_openings(profile, VariantKind::Standard, kept);
    ASSERT_TRUE(list) << list.error().display();
    ASSERT_EQ(list->has_value(), c.read);
    if (c.read) {
      ASSERT_EQ((**list)->size(), 1u);
      auto opening = (**list)->at(0);
      ASSERT_TRUE(opening) << opening.error().display();
      EXPECT_EQ((*opening)->fen, fen);
      EXPECT_EQ((*opening)->label, "genfens:fake");
    }
  }
}

// Waits out the 30 s an engine always has.
TEST(SlowGenfens, AnEngineThatNeverFinishesTimesOut) {
  auto profile = testing::fake_profile({"--genfens-count", "2", "--ignore-quit"});
  auto openings = generate_engine_fens(profile, 5, 1, std::nullopt);
  ASSERT_FALSE(openings);
  EXPECT_EQ(openings.error().display(),
            "opening error: genfens: engine 'fake' produced 2/5 FENs before timing out");
}

}  // namespace
}  // namespace vantorelle
