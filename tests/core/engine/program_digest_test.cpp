// The digest of an engine's program, kept while its file is unchanged and taken again once
// another program took its place, whatever size and date the newcomer shows.
#include "engine/program_digest.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "../platform/temp_dir.hpp"
#include "util/sha256.hpp"

namespace vantorelle {
namespace {

std::string sha256_of(const std::string& data) {
  Sha256 digest;
  digest.update(data);
  return digest.finish_hex();
}

void write_program(const std::filesystem::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

struct stat stat_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info;
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Returns once the kernel's file clock has moved past `since`, so that a change made afterwards
// stamps a new status-change time: the clock advances in ticks of a few milliseconds.
void wait_for_file_clock(const std::filesystem::path& probe, const timespec& since) {
  for (;;) {
    ASSERT_EQ(::utimensat(AT_FDCWD, probe.c_str(), nullptr, 0), 0);
    const timespec now = stat_of(probe).st_ctim;
    if (now.tv_sec > since.tv_sec || (now.tv_sec == since.tv_sec && now.tv_nsec > since.tv_nsec)) {
      return;
    }
  }
}

EngineProfile profile_of(const std::filesystem::path& program) {
  EngineProfile profile;
  profile.name = "E";
  profile.cmd = program.string();
  return profile;
}

struct Replacement {
  const char* name;
  // Puts `data` at `program`, as a copy of another program would.
  std::function<void(const std::filesystem::path& program, const std::string& data)> put;

  friend void PrintTo(const Replacement& replacement, std::ostream* out) {
    *out << replacement.name;
  }
};

class ProgramDigestTest : public ::testing::TestWithParam<Replacement> {
 protected:
  testing::TempDir dir_;
};

// A program of the same size put in the engine's place and dated back to the engine's own
// modification time (`cp -p`), in place or as a new file renamed over it, is digested anew.
TEST_P(ProgramDigestTest, AProgramReplacedUnderTheSameSizeAndDateIsDigestedAgain) {
  const auto program = dir_.path() / "engine";
  const std::string before = "#!/bin/sh\necho engine 1\n";
  const std::string after = "#!/bin/sh\necho engine 2\n";
  write_program(program, before);
  EXPECT_EQ(engine_program_sha256(profile_of(program)), sha256_of(before));
  const struct stat original = stat_of(program);
  write_program(dir_.path() / "probe", "");
  wait_for_file_clock(dir_.path() / "probe", original.st_ctim);

  GetParam().put(program, after);
  const timespec dates[2] = {original.st_atim, original.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, program.c_str(), dates, 0), 0);
  const struct stat replaced = stat_of(program);
  ASSERT_EQ(replaced.st_size, original.st_size);
  ASSERT_TRUE(same_time(replaced.st_mtim, original.st_mtim));

  EXPECT_EQ(engine_program_sha256(profile_of(program)), sha256_of(after));
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, ProgramDigestTest,
    ::testing::Values(
        Replacement{"InPlace", [](const std::filesystem::path& program,
                                  const std::string& data) { write_program(program, data); }},
        Replacement{"RenamedOver",
                    [](const std::filesystem::path& program, const std::string& data) {
                      const auto staged = program.parent_path() / "staged";
                      write_program(staged, data);
                      std::filesystem::rename(staged, program);
                    }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A digest given up is no digest; one kept from before is still answered, since it costs no
// reading.
TEST(ProgramDigest, AStopEndsOnlyADigestThatMustBeRead) {
  testing::TempDir dir;
  const auto kept = dir.path() / "kept";
  const auto unread = dir.path() / "unread";
  write_program(kept, "#!/bin/sh\necho kept\n");
  write_program(unread, "#!/bin/sh\necho unread\n");
  ASSERT_TRUE(engine_program_sha256(profile_of(kept)));
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_EQ(engine_program_sha256(profile_of(kept), stopped.get_token()),
            sha256_of("#!/bin/sh\necho kept\n"));
  EXPECT_EQ(engine_program_sha256(profile_of(unread), stopped.get_token()), std::nullopt);
  EXPECT_EQ(engine_program_sha256(profile_of(unread)), sha256_of("#!/bin/sh\necho unread\n"));
}

}  // namespace
}  // namespace vantorelle
