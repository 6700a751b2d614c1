#include "engine/transcript.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/temp_dir.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

std::string transcript_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> file_lines(const fs::path& path) {
  std::istringstream text(transcript_text(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// Without the time of day that starts every timed entry.
std::string untimed(const std::string& line) {
  return line.size() > 13 ? line.substr(13) : line;
}

std::shared_ptr<Transcript> open_transcript(const fs::path& path, std::uint64_t limit) {
  auto transcript = Transcript::open(path, limit);
  EXPECT_TRUE(transcript) << transcript.error().display();
  return transcript ? *transcript : nullptr;
}

constexpr std::uint64_t kLimit = 300;
const std::string kCutNote =
    "-- transcript cut here: it reached its limit of 300 bytes, later entries are not written";

// A flooding engine: the entries up to the limit stay whole and in order, a note marks the cut,
// and neither this writer nor the next process's writer adds anything after it.
TEST(TranscriptLimit, CutsTheFileOnceWithANoteAndWritesNothingAfter) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "engine.log";
  auto transcript = open_transcript(path, kLimit);
  ASSERT_TRUE(transcript);
  transcript->write_header("engine");
  for (int i = 0; i < 100; ++i) {
    transcript->write_line(TranscriptDirection::Stdout, "info depth " + std::to_string(i));
  }
  transcript->write_line(TranscriptDirection::Sent, "quit");
  transcript->write_note("a later note");

  const std::vector<std::string> lines = file_lines(path);
  ASSERT_GE(lines.size(), 3u) << transcript_text(path);
  EXPECT_TRUE(lines.front().starts_with("=== engine started ")) << lines.front();
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(untimed(lines[i]), "<< info depth " + std::to_string(i - 1));
  }
  EXPECT_EQ(untimed(lines.back()), kCutNote);
  const std::uintmax_t cut_size = fs::file_size(path);
  const std::uintmax_t before_note = cut_size - (lines.back().size() + 1);
  EXPECT_LE(before_note, kLimit);
  // The cut comes at the first entry that would pass the limit, not earlier.
  const std::string next_entry = "00:00:00.000 << info depth " + std::to_string(lines.size() - 2);
  EXPECT_GT(before_note + next_entry.size() + 1, kLimit);

  transcript.reset();
  auto restarted = open_transcript(path, kLimit);
  ASSERT_TRUE(restarted);
  restarted->write_header("engine");
  restarted->write_line(TranscriptDirection::Stderr, "started again");
  EXPECT_EQ(fs::file_size(path), cut_size) << transcript_text(path);
}

// A file below the limit keeps filling across starts; what it held counts towards the limit.
TEST(TranscriptLimit, CountsWhatTheFileAlreadyHolds) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "engine.log";
  std::ofstream(path) << std::string(kLimit - 40, 'x') << '\n';
  auto transcript = open_transcript(path, kLimit);
  ASSERT_TRUE(transcript);
  transcript->write_line(TranscriptDirection::Sent, "uci");
  transcript->write_line(TranscriptDirection::Stdout, "id name a rather long engine name");
  const std::vector<std::string> lines = file_lines(path);
  ASSERT_EQ(lines.size(), 3u) << transcript_text(path);
  EXPECT_EQ(untimed(lines[1]), ">> uci");
  EXPECT_EQ(untimed(lines[2]), kCutNote);
}

// A link planted where the run keeps its transcripts, at the file or at the directory, is
// refused with a message naming it; what the link points to is never written.
TEST(TranscriptFiles, APlantedLinkIsRefusedNotWrittenThrough) {
  testing::TempDir dir;
  const fs::path run = dir.path() / "run";
  const fs::path victim = dir.path() / "victim.txt";
  const fs::path elsewhere = dir.path() / "elsewhere";
  const struct {
    const char* name;
    bool directory_link;
  } cases[] = {{"link at the file", false}, {"link at the directory", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(run);
    fs::remove_all(elsewhere);
    fs::create_directories(run);
    fs::create_directories(elsewhere);
    std::ofstream(victim, std::ios::trunc) << "precious\n";
    const fs::path planted = c.directory_link ? run / "transcripts" : run / "transcripts" / "A.log";
    if (c.directory_link) {
      fs::create_directory_symlink(elsewhere, planted);
    } else {
      fs::create_directories(run / "transcripts");
      fs::create_symlink(victim, planted);
    }
    auto transcript = Transcript::open(run / "transcripts" / "A.log", kLimit);
    ASSERT_FALSE(transcript);
    EXPECT_EQ(transcript.error().display(),
              "io error: '" + planted.string() +
                  "' is a symbolic link: the run writes transcripts only into its own directory "
                  "and files; remove the link");
    EXPECT_EQ(transcript_text(victim), "precious\n");
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
  // Without a link the directory is made and the file written.
  fs::remove_all(run);
  auto made = open_transcript(run / "transcripts" / "A.log", kLimit);
  ASSERT_TRUE(made);
  made->write_line(TranscriptDirection::Sent, "uci");
  EXPECT_EQ(untimed(transcript_text(run / "transcripts" / "A.log")), ">> uci\n");
}

}  // namespace
}  // namespace vantorelle
