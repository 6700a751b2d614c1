// The names of transcript files: readable, and one file per engine.
#include "engine/transcript_name.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vantorelle {
namespace {

TEST(SanitizeFileName, KeepsLettersDigitsAndDashesOfAnyScript) {
  EXPECT_EQ(sanitize_file_name("My Engine 2.0"), "My_Engine_2_0");
  EXPECT_EQ(sanitize_file_name("Größe-Δ7/x"), "Größe-Δ7_x");
  EXPECT_EQ(sanitize_file_name("a\xff"
                               "b"),
            "a_b");
}

// Names that sanitize alike get their engine's index; the others keep their readable name, and
// no stem, with any worker number, names another engine's file.
TEST(TranscriptStems, EveryEngineGetsAFileOfItsOwn) {
  const std::vector<std::string> names = {"x y", "Stockfish 16", "x_y", "a.b", "x/y", "x_y.0"};
  std::vector<EngineProfile> engines;
  for (const std::string& name : names) {
    EngineProfile engine;
    engine.name = name;
    engines.push_back(engine);
  }
  EXPECT_EQ(transcript_stems(engines),
            (std::vector<std::string>{"x_y.0", "Stockfish_16", "x_y.2", "a_b", "x_y.4", "x_y_0"}));
  std::vector<std::string> files;
  for (const std::string& stem : transcript_stems(engines)) {
    for (std::uint64_t worker : {0, 1, 10}) files.push_back(transcript_file_name(stem, worker));
  }
  std::ranges::sort(files);
  EXPECT_EQ(std::ranges::adjacent_find(files), files.end());
  EXPECT_EQ(transcript_file_name("Stockfish_16", 3), "Stockfish_16-worker3.log");
}

}  // namespace
}  // namespace vantorelle
