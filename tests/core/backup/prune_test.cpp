// Pruning archived event logs: which archives go, what is printed, and compression that never
// loses the original.
#include "backup/prune.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <map>
#include <sstream>

#include "../platform/temp_dir.hpp"
#include "platform/process_id.hpp"
#include "platform/read_file.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// Six archives, oldest first: the clash counters order as numbers (2 before 10).
const std::vector<std::string> kArchives = {
    "events-20260101-090000.jsonl",    "events-20260101-090000-2.jsonl",
    "events-20260101-090000-10.jsonl", "events-20260102-000000.jsonl.gz",
    "events-20260103-000000.jsonl",    "events-20260104-000000.jsonl"};

// Two hundred JSON lines tagged with the archive's index. Each index is one digit, so all six
// texts have the same length but different bytes; the "copy of other data" case below can
// therefore only be caught by comparing content.
std::string archive_text(size_t i) {
  std::string text;
  for (int line = 0; line < 200; ++line) {
    text += "{\"seq\":" + std::to_string(line) + ",\"archive\":" + std::to_string(i) + "}\n";
  }
  return text;
}

// Besides the six archives, this writes the live events.jsonl and config.toml. Pruning must never
// count or touch either, and either one marks the directory as a run's directory.
void fill(const fs::path& dir) {
  for (size_t i = 0; i < kArchives.size(); ++i) {
    // Binary mode keeps the bytes on disk equal to archive_text(i), whose sizes the expected lines
    // are computed from. The ".gz" archive gets plain text too; the gzip test relies on this to
    // show it is left untouched.
    std::ofstream(dir / kArchives[i], std::ios::binary) << archive_text(i);
  }
  std::ofstream(dir / "events.jsonl") << "live";
  std::ofstream(dir / "config.toml") << "kept";
}

// Maps each entry's name to its content, with "?" for an entry that cannot be read, such as a
// directory. Comparing two snapshots therefore catches any file created, removed or changed.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename().string()] = platform::read_file(entry.path()).value_or("?");
  }
  return files;
}

struct Pruned {
  BackupResult<void> result;
  std::vector<std::string> lines;
};

// Collects every line prune_archives prints, in order, next to its result.
Pruned prune(const fs::path& dir, PruneRequest request) {
  Pruned out;
  out.result =
      prune_archives(dir, request, [&](std::string_view line) { out.lines.emplace_back(line); });
  return out;
}

// windowBits 15 + 16 makes zlib accept only the gzip wrapper. A single Z_FINISH call is enough
// because each archive text is far smaller than the 1 MiB buffer, and total_out trims the buffer
// to the data.
std::string gunzip(const std::string& bytes) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  std::string out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

// The size text prune prints for archive i.
std::string size_of(size_t i) {
  return format_archive_size(archive_text(i).size());
}

TEST(ArchiveSize, DecimalUnitsWithOneDecimal) {
  // Decimal units of 1000 with one decimal place. 999999 bytes is 999.999 KB, which rounds to
  // "1000.0 KB" and is not promoted to MB, so the unit is chosen before rounding.
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 B"},          {999, "999 B"},         {1000, "1.0 KB"},    {999999, "1000.0 KB"},
      {1500000, "1.5 MB"}, {2000000000, "2.0 GB"}, {1000000, "1.0 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_archive_size(bytes), text) << bytes;
}

TEST(PruneArchives, KeepDeletesTheOldestBeyondTheCount) {
  struct Case {
    const char* name;
    uint64_t keep;
    size_t deleted;  // the oldest this many go
  };
  // Each case deletes max(0, 6 - keep) archives. With keep 0 all six go, including the one already
  // compressed.
  const Case cases[] = {
      {"keep_two", 2, 4}, {"keep_all", 6, 0}, {"keep_more", 9, 0}, {"keep_none", 0, 6}};
  for (const Case& c : cases) {
    testing::TempDir tmp;
    fill(tmp.path());
    Pruned run = prune(tmp.path(), {.keep = c.keep});
    ASSERT_TRUE(run.result.has_value()) << c.name;
    std::vector<std::string> expected;
    uint64_t total = 0;
    uint64_t gone = 0;
    for (size_t i = 0; i < kArchives.size(); ++i) {
      total += archive_text(i).size();
      if (i < c.deleted) {
        // Two spaces separate the verb, the name and the parenthesised size.
        expected.push_back("delete  " + kArchives[i] + "  (" + size_of(i) + ")");
        gone += archive_text(i).size();
      }
      // kArchives is oldest first, with the "-10" clash counter after "-2". An archive must
      // survive exactly when its index is at least the number deleted, so ordering the counters as
      // text would keep or delete the wrong ones.
      EXPECT_EQ(fs::exists(tmp.path() / kArchives[i]), i >= c.deleted) << c.name << " " << i;
    }
    // The summary gives the total archived size before pruning and after it.
    expected.push_back(tmp.path().string() + ": " + format_archive_size(total) + " archived -> " +
                       format_archive_size(total - gone));
    EXPECT_EQ(run.lines, expected) << c.name;
    EXPECT_TRUE(fs::exists(tmp.path() / "events.jsonl"));
    EXPECT_TRUE(fs::exists(tmp.path() / "config.toml"));
  }
}

// A user's file named like "events-*.gz" is no archive: it neither sorts as the newest nor goes.
TEST(PruneArchives, FilesOfOtherNamesAreNeitherCountedNorDeleted) {
  testing::TempDir tmp;
  fill(tmp.path());
  // This name does not match the archive pattern. Were it counted, with keep 1 it would sort as
  // the newest and be the one kept, and the real newest archive would be deleted.
  std::ofstream(tmp.path() / "events-report-2024.tar.gz") << "the user's";
  Pruned run = prune(tmp.path(), {.keep = 1});
  ASSERT_TRUE(run.result.has_value());
  // With keep 1 there are five delete lines and the summary, which together equal the six
  // archives.
  EXPECT_EQ(run.lines.size(), kArchives.size());  // five delete lines and the summary
  EXPECT_TRUE(fs::exists(tmp.path() / kArchives.back()));
  EXPECT_EQ(platform::read_file(tmp.path() / "events-report-2024.tar.gz"), "the user's");
}

TEST(PruneArchives, DryRunReportsAndChangesNothing) {
  testing::TempDir tmp;
  fill(tmp.path());
  const auto before = snapshot(tmp.path());
  // Keep 3 would delete indexes 0 to 2. Of the three kept, index 3 already ends in .gz, so only
  // indexes 4 and 5 would be compressed. "gzip" is padded to the width of "delete".
  Pruned run = prune(tmp.path(), {.keep = 3, .gzip = true, .dry_run = true});
  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(snapshot(tmp.path()), before);
  uint64_t total = 0;
  for (size_t i = 0; i < kArchives.size(); ++i) total += archive_text(i).size();
  const uint64_t doomed = archive_text(0).size() + archive_text(1).size() + archive_text(2).size();
  EXPECT_EQ(run.lines,
            (std::vector<std::string>{"would delete  " + kArchives[0] + "  (" + size_of(0) + ")",
                                      "would delete  " + kArchives[1] + "  (" + size_of(1) + ")",
                                      "would delete  " + kArchives[2] + "  (" + size_of(2) + ")",
                                      "would gzip    " + kArchives[4] + "  (" + size_of(4) + ")",
                                      "would gzip    " + kArchives[5] + "  (" + size_of(5) + ")",
                                      tmp.path().string() + ": " + format_archive_size(total) +
                                          " archived, " + format_archive_size(doomed) +
                                          " would be deleted; the rest would be compressed"}));

  // A default request neither deletes nor compresses, so only the summary is printed: "0 B would
  // be deleted" with no clause about compression.
  Pruned plain = prune(tmp.path(), {.dry_run = true});
  EXPECT_EQ(plain.lines,
            std::vector<std::string>{tmp.path().string() + ": " + format_archive_size(total) +
                                     " archived, 0 B would be deleted"});
}

TEST(PruneArchives, GzipReplacesEachUncompressedArchiveByItsExactBytes) {
  testing::TempDir tmp;
  fill(tmp.path());
  Pruned run = prune(tmp.path(), {.gzip = true});
  ASSERT_TRUE(run.result.has_value()) << run.result.error().message;
  for (size_t i = 0; i < kArchives.size(); ++i) {
    // The .gz archive still holds fill's plain text, so reading back exactly that shows it was
    // neither recompressed nor rewritten.
    if (kArchives[i].ends_with(".gz")) {
      EXPECT_EQ(platform::read_file(tmp.path() / kArchives[i]), archive_text(i));
      continue;
    }
    EXPECT_FALSE(fs::exists(tmp.path() / kArchives[i])) << kArchives[i];
    auto compressed = platform::read_file(tmp.path() / (kArchives[i] + ".gz"));
    ASSERT_TRUE(compressed.has_value()) << kArchives[i];
    EXPECT_EQ(gunzip(*compressed), archive_text(i)) << kArchives[i];
    // No file name and a zero modification time in the header.
    EXPECT_EQ(static_cast<unsigned char>((*compressed)[3]), 0);
    EXPECT_EQ(compressed->substr(4, 4), std::string(4, '\0'));
  }
  // Five gzip lines, one per uncompressed archive, then the summary.
  ASSERT_EQ(run.lines.size(), 6U);
  EXPECT_TRUE(run.lines[0].starts_with("gzip    " + kArchives[0] + " -> " + kArchives[0] +
                                       ".gz  (" + size_of(0) + " -> "))
      << run.lines[0];
  // Nothing but the compressed archives and the untouched files is left.
  EXPECT_EQ(snapshot(tmp.path()).size(), kArchives.size() + 2);
}

// A prune killed between moving a compressed copy into place and deleting the plain archive
// leaves one archive under two names. The next prune finishes that compression before counting,
// so `--keep` never deletes a kept archive for its twin; a compressed file that is not a complete
// copy of its twin is refused and both stay.
TEST(PruneArchives, InterruptedCompressionIsFinishedBeforeCounting) {
  const std::string older = "events-20260101-000000.jsonl";
  const std::string twin = "events-20260102-000000.jsonl";
  const std::string newest = "events-20260103-000000.jsonl";
  const struct {
    const char* name;
    bool dry_run;
    // How the compressed twin differs from a complete copy: cut to this many bytes, or a byte
    // changed in what it holds (0: neither).
    size_t cut_to;
    bool other_data;
  } cases[] = {
      {"complete copy", false, 0, false},
      {"complete copy, dry run", true, 0, false},
      {"torn copy", false, 40, false},
      {"copy of other data", false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir tmp;
    const fs::path dir = tmp.path();
    std::ofstream(dir / twin, std::ios::binary) << archive_text(1);
    // The fields are, in order, keep, gzip and dry_run. This run compresses the twin into twin.gz
    // and removes the plain file; the next line writes the plain file back to recreate an
    // interrupted prune.
    ASSERT_TRUE(prune(dir, {std::nullopt, true, false}).result.has_value());
    std::ofstream(dir / twin, std::ios::binary)
        << (c.other_data ? archive_text(2) : archive_text(1));
    // Cutting the compressed file to 40 bytes makes a torn copy whose decompressed data cannot
    // equal the twin's.
    if (c.cut_to != 0) fs::resize_file(dir / (twin + ".gz"), c.cut_to);
    std::ofstream(dir / older, std::ios::binary) << archive_text(0);
    std::ofstream(dir / newest, std::ios::binary) << archive_text(3);
    const auto before = snapshot(dir);

    // The archives are older, twin and newest. Once the interrupted compression is finished there
    // are three, so keep 2 deletes only older.
    Pruned run = prune(dir, {2, false, c.dry_run});
    // For a mismatched pair the prune fails before any change, so even the deletion of older,
    // which is independent of the pair, does not happen.
    if (c.cut_to != 0 || c.other_data) {
      ASSERT_FALSE(run.result.has_value());
      EXPECT_EQ(run.result.error().message,
                (dir / twin).string() + " and " + (dir / twin).string() +
                    ".gz are one archive but hold different data: keep the right one, remove "
                    "the other and prune again");
      EXPECT_EQ(snapshot(dir), before);
      continue;
    }
    ASSERT_TRUE(run.result.has_value()) << run.result.error().message;
    const std::string would = c.dry_run ? "would " : "";
    // Finish line, delete line and summary.
    ASSERT_EQ(run.lines.size(), 3u);
    EXPECT_EQ(run.lines[0],
              would + "finish  " + twin + " -> " + twin + ".gz  (an interrupted compression)");
    EXPECT_EQ(run.lines[1], would + "delete  " + older + "  (" + size_of(0) + ")");
    if (c.dry_run) {
      EXPECT_EQ(snapshot(dir), before);
      continue;
    }
    // Only the compressed twin, unchanged from before, and the newest archive remain;
    // decompressing the kept twin gives the twin's original data.
    EXPECT_EQ(snapshot(dir),
              (std::map<std::string, std::string>{{twin + ".gz", before.at(twin + ".gz")},
                                                  {newest, archive_text(3)}}));
    EXPECT_EQ(gunzip(before.at(twin + ".gz")), archive_text(1));
  }
}

TEST(PruneArchives, FailedCompressionLeavesTheArchiveAndNoPartialFile) {
  testing::TempDir tmp;
  const fs::path archive = tmp.path() / "events-20260101-000000.jsonl";
  std::ofstream(archive) << archive_text(0);
  // The temporary name is taken, as a leftover of the same process id would be.
  fs::create_directory(tmp.path() / (".events-20260101-000000.jsonl.gz.partial-" +
                                     std::to_string(platform::current_process_id())));
  Pruned run = prune(tmp.path(), {.gzip = true});
  ASSERT_FALSE(run.result.has_value());
  // The error names the archive, nothing is printed, the archive keeps its bytes and no .gz
  // appears.
  EXPECT_EQ(run.result.error().message, "compressing " + archive.string());
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(platform::read_file(archive), archive_text(0));
  EXPECT_FALSE(fs::exists(archive.string() + ".gz"));
}

TEST(PruneArchives, CompressionInAReadOnlyDirectoryFailsCleanly) {
  // The superuser can write into a directory without write permission, so the refusal could not
  // happen.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only directories";
  testing::TempDir tmp;
  const fs::path dir = tmp.path() / "ro";
  fs::create_directory(dir);
  std::ofstream(dir / "events-20260101-000000.jsonl") << archive_text(0);
  // Read and execute only: the directory can still be listed and the archive read, but no file can
  // be created in it.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  Pruned run = prune(dir, {std::nullopt, true, false});
  // Write permission is restored before the first ASSERT, which can return early, so the temporary
  // directory can still be removed.
  fs::permissions(dir, fs::perms::owner_all);
  ASSERT_FALSE(run.result.has_value());
  EXPECT_EQ(run.result.error().message,
            "compressing " + (dir / "events-20260101-000000.jsonl").string());
  // The error carries the underlying cause in addition to its message.
  ASSERT_TRUE(run.result.error().cause.has_value());
  EXPECT_EQ(platform::read_file(dir / "events-20260101-000000.jsonl"), archive_text(0));
  EXPECT_EQ(snapshot(dir).size(), 1U);
}

TEST(PruneArchives, NothingToPruneAndNoDirectory) {
  testing::TempDir tmp;
  std::ofstream(tmp.path() / "events.jsonl") << "live";
  // A run directory with only the live log has no archives, so even keep 0 with gzip just reports
  // that.
  Pruned empty = prune(tmp.path(), {.keep = 0, .gzip = true});
  ASSERT_TRUE(empty.result.has_value());
  EXPECT_EQ(empty.lines,
            std::vector<std::string>{tmp.path().string() + ": no archived event logs"});
  // A regular file and a missing path are both refused as not a directory.
  for (const fs::path& bad : {tmp.path() / "events.jsonl", tmp.path() / "missing"}) {
    Pruned run = prune(bad, {});
    ASSERT_FALSE(run.result.has_value()) << bad;
    EXPECT_EQ(run.result.error().message, bad.string() + " is not a directory");
  }
}

// A directory no run wrote into (a mistyped path, a home directory) is refused before anything
// in it is touched, leftovers of a compression's name included.
TEST(PruneArchives, ADirectoryThatHoldsNoRunIsRefused) {
  testing::TempDir tmp;
  std::ofstream(tmp.path() / "notes.txt") << "the user's";
  const std::string partial = ".events-20260101-000000.jsonl.gz.partial-999999999";
  std::ofstream(tmp.path() / partial) << "the user's too";
  for (bool dry_run : {false, true}) {
    // Both the real run and the dry run are refused, and neither prints a line.
    Pruned run = prune(tmp.path(), {.keep = 0, .gzip = true, .dry_run = dry_run});
    ASSERT_FALSE(run.result.has_value());
    EXPECT_EQ(run.result.error().message,
              tmp.path().string() +
                  " is not a run directory: it holds no config.toml, events.jsonl or archived "
                  "event log");
    EXPECT_TRUE(run.lines.empty());
  }
  // Both files remain: the name that looks like a compression leftover is not cleaned up either.
  EXPECT_EQ(snapshot(tmp.path()).size(), 2U);
  // Its specification alone makes it a run's directory, with nothing to prune yet.
  std::ofstream(tmp.path() / "config.toml") << "games = 2";
  // With config.toml present the directory is accepted, and the leftover-looking file is not
  // counted as an archive.
  Pruned run = prune(tmp.path(), {.keep = 0});
  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(run.lines, std::vector<std::string>{tmp.path().string() + ": no archived event logs"});
}

}  // namespace
}  // namespace vantorelle
