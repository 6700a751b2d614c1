/*
 * Tests parse_worker_spec, which reads a TOML worker description into a spec with defaults. It
 * refuses unknown or repeated keys, out-of-range numbers, and retry settings whose counts or total
 * pause pass fixed bounds. load_worker_spec_file wraps read and parse failures in an error chain
 * whose first entry names the path.
 */
#include "distributed/worker_spec.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "../platform/temp_dir.hpp"

namespace vantorelle {
namespace {

// With only the two required keys, there are no args, no dir and no timeout, and retries and
// retry_delay_ms take their defaults of 1 and 250.
TEST(WorkerSpec, OnlyNameAndCmdGiveTheDefaults) {
  auto spec = parse_worker_spec("name = \"w\"\ncmd = \"vantorelle\"\n");
  ASSERT_TRUE(spec) << spec.error();
  EXPECT_EQ(spec->name, "w");
  EXPECT_EQ(spec->cmd, "vantorelle");
  EXPECT_TRUE(spec->args.empty());
  EXPECT_FALSE(spec->dir);
  EXPECT_EQ(spec->retries, 1u);
  EXPECT_EQ(spec->retry_delay_ms, 250u);
  EXPECT_FALSE(spec->timeout_seconds);
}

// Values are kept as written: an empty name is allowed, dir is not checked on disk, 1000 is the
// highest retries value the cases below accept, and a delay of 0 is allowed.
TEST(WorkerSpec, EveryKeyReadAsWritten) {
  auto spec = parse_worker_spec(
      "name = \"\"\ncmd = \"ssh\"\nargs = [\"-o\", \"BatchMode=yes\", \"host\", \"a b\"]\n"
      "dir = \"/no/such/dir\"\nretries = 1000\nretry_delay_ms = 0\ntimeout_seconds = 60\n");
  ASSERT_TRUE(spec) << spec.error();
  EXPECT_EQ(spec->name, "");
  EXPECT_EQ(spec->args, (std::vector<std::string>{"-o", "BatchMode=yes", "host", "a b"}));
  EXPECT_EQ(spec->dir, std::filesystem::path("/no/such/dir"));
  EXPECT_EQ(spec->retries, 1000u);
  EXPECT_EQ(spec->retry_delay_ms, 0u);
  EXPECT_EQ(spec->timeout_seconds, 60u);
}

// The bound is on retries times delay: 2 × 43200000 = 86400000 ms is exactly one day and passes.
// With 0 retries the product is 0, so even the largest u64 delay passes.
TEST(WorkerSpec, PausesUpToADayInAllAreAccepted) {
  for (const char* pauses : {"retries = 2\nretry_delay_ms = 43200000\n",
                             "retries = 0\nretry_delay_ms = 18446744073709551615\n"}) {
    auto spec = parse_worker_spec(std::string("name = \"w\"\ncmd = \"c\"\n") + pauses);
    EXPECT_TRUE(spec) << pauses << spec.error();
  }
}

struct WorkerSpecRefusal {
  const char* name;
  const char* text;
  const char* names;  // what the message must mention
  friend void PrintTo(const WorkerSpecRefusal& c, std::ostream* os) { *os << c.name; }
};

class WorkerSpecRefused : public ::testing::TestWithParam<WorkerSpecRefusal> {};

// Only a substring of the message is checked, so the wording around it can change.
TEST_P(WorkerSpecRefused, NamesTheFirstFault) {
  auto spec = parse_worker_spec(GetParam().text);
  ASSERT_FALSE(spec);
  EXPECT_NE(spec.error().find(GetParam().names), std::string::npos) << spec.error();
}

// Worked bounds: 4294967295 × 250 ms is far more than 86400000, and 2 × 43200001 = 86400002 is
// just over it. With retries = 1001 and a delay of 1, the pause is 1001 ms, well under a day, but
// the count passes the limit of 1000. With a delay of 0, retries = 4294967295 is refused for its
// count alone.
INSTANTIATE_TEST_SUITE_P(
    Faults, WorkerSpecRefused,
    ::testing::Values(
        WorkerSpecRefusal{"empty_file", "", "missing field `name`"},
        WorkerSpecRefusal{"no_cmd", "name = \"w\"\n", "missing field `cmd`"},
        WorkerSpecRefusal{"env_key", "name = \"w\"\ncmd = \"c\"\nenv = {}\n",
                          "unknown field `env`"},
        WorkerSpecRefusal{"timeout_key", "name = \"w\"\ncmd = \"c\"\ntimeout = 5\n",
                          "unknown field `timeout`"},
        WorkerSpecRefusal{"timeout_of_no_time", "name = \"w\"\ncmd = \"c\"\ntimeout_seconds = 0\n",
                          "`timeout_seconds` must be at least 1; leave it out for no limit"},
        WorkerSpecRefusal{"capital_name", "Name = \"w\"\ncmd = \"c\"\n", "unknown field `Name`"},
        WorkerSpecRefusal{"section", "name = \"w\"\ncmd = \"c\"\n[w]\nx = 1\n",
                          "unknown field `w`"},
        WorkerSpecRefusal{"negative_retries", "name = \"w\"\ncmd = \"c\"\nretries = -1\n",
                          "retries"},
        WorkerSpecRefusal{"retries_too_big", "name = \"w\"\ncmd = \"c\"\nretries = 4294967296\n",
                          "retries"},
        WorkerSpecRefusal{"fractional_delay", "name = \"w\"\ncmd = \"c\"\nretry_delay_ms = 1.5\n",
                          "retry_delay_ms"},
        WorkerSpecRefusal{"args_as_string", "name = \"w\"\ncmd = \"c\"\nargs = \"x\"\n", "args"},
        WorkerSpecRefusal{"args_with_number", "name = \"w\"\ncmd = \"c\"\nargs = [\"x\", 1]\n",
                          "args"},
        WorkerSpecRefusal{"name_number", "name = 1\ncmd = \"c\"\n", "name"},
        WorkerSpecRefusal{"twice", "name = \"w\"\nname = \"v\"\ncmd = \"c\"\n", "name"},
        WorkerSpecRefusal{"not_toml", "name = \n", "line 1"},
        // Pauses no user means: the dispatch would wait for years without a word.
        WorkerSpecRefusal{
            "retries_that_pause_for_years", "name = \"w\"\ncmd = \"c\"\nretries = 4294967295\n",
            "`retries` = 4294967295 with `retry_delay_ms` = 250 would pause for more than "
            "a day between attempts (at most 86400000 ms in all); lower either"},
        WorkerSpecRefusal{"a_delay_of_the_largest_integer",
                          "name = \"w\"\ncmd = \"c\"\nretry_delay_ms = 18446744073709551615\n",
                          "more than a day"},
        // Retries no user means: without a pause the dispatch would retry for good.
        WorkerSpecRefusal{
            "retries_without_end",
            "name = \"w\"\ncmd = \"c\"\nretries = 4294967295\nretry_delay_ms = 0\n",
            "`retries` = 4294967295 would try the worker again almost without end (at "
            "most 1000); lower it"},
        WorkerSpecRefusal{"a_retry_past_the_most",
                          "name = \"w\"\ncmd = \"c\"\nretries = 1001\nretry_delay_ms = 1\n",
                          "`retries` = 1001 would try the worker again"},
        WorkerSpecRefusal{"pauses_a_millisecond_past_a_day",
                          "name = \"w\"\ncmd = \"c\"\nretries = 2\nretry_delay_ms = 43200001\n",
                          "more than a day"}),
    [](const auto& test) { return std::string(test.param.name); });

// Each failure is a chain whose first entry gives the step and path and whose second holds the
// cause. A missing file fails at "reading", a file with a missing key fails at "parsing", and
// bytes that are not UTF-8 fail at "reading", not at parsing.
TEST(WorkerSpecFile, ReadingAndParsingFailuresNameThePath) {
  testing::TempDir dir;
  const auto missing = dir.path() / "missing.toml";
  auto absent = load_worker_spec_file(missing);
  ASSERT_FALSE(absent);
  ASSERT_EQ(absent.error().chain().size(), 2u);
  EXPECT_EQ(absent.error().chain()[0], "reading " + missing.string());

  const auto bad = dir.path() / "bad.toml";
  // The temporary ofstream is destroyed at the end of this statement, which closes the file and
  // writes its bytes to disk before the file is loaded.
  std::ofstream(bad) << "name = \"w\"\n";
  auto unparsable = load_worker_spec_file(bad);
  ASSERT_FALSE(unparsable);
  EXPECT_EQ(unparsable.error().chain()[0], "parsing " + bad.string());
  EXPECT_NE(unparsable.error().chain()[1].find("missing field `cmd`"), std::string::npos);

  const auto latin1 = dir.path() / "latin1.toml";
  std::ofstream(latin1) << "name = \"caf\xe9\"\ncmd = \"c\"\n";
  auto not_utf8 = load_worker_spec_file(latin1);
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().chain()[0], "reading " + latin1.string());
}

}  // namespace
}  // namespace vantorelle
