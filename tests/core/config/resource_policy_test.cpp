/*
 * Checks how the [resources] table is read through the shared case table, comparing the parsed
 * resources member or the last line of the failure.
 */
#include "config/resource_policy.hpp"

#include <gtest/gtest.h>

#include "read_cases.hpp"

namespace vantorelle::config_test {
namespace {

TEST(ResourcePolicy, ReadsEveryKeyAndRefusesWhatDoesNotFit) {
  // Zero limits are kept as written. max-threads takes 32-bit values and max-memory-mb takes
  // 64-bit ones, and affinity and priority accept only the listed lower-case names. The positional
  // form takes up to four values in declaration order; the last two have defaults but the second
  // does not, so a lone [4] reports length 1.
  const ReadCase<ResourcePolicy> cases[] = {
      {"", ResourcePolicy{}},
      {"[resources]\n", ResourcePolicy{}},
      {"[resources]\nmax-threads = 0\nmax-memory-mb = 0\n",
       ResourcePolicy{.max_threads = 0, .max_memory_mb = 0}},
      {"[resources]\npriority = \"below-normal\"\naffinity = \"spread\"\nmax-memory-mb = "
       "18446744073709551615\nmax-threads = 8\n",
       ResourcePolicy{.max_threads = 8,
                      .max_memory_mb = 18446744073709551615u,
                      .affinity = AffinityMode::Spread,
                      .priority = ProcessPriority::BelowNormal}},
      {"[resources]\nmax-threads = 8\nspeed = 1\n",
       "unknown field `speed`, expected one of `max-threads`, `max-memory-mb`, `affinity`, "
       "`priority`"},
      {"[resources]\nmax-threads = 4294967296\n",
       "invalid value: integer `4294967296`, expected a whole number from 0 to 4294967295"},
      {"[resources]\nmax-memory-mb = -1\n", "invalid value: integer `-1`, expected a whole number from 0 to 18446744073709551615"},
      {"[resources]\naffinity = \"on\"\n",
       "unknown variant `on`, expected one of `off`, `compact`, `spread`"},
      {"[resources]\npriority = \"realtime\"\n",
       "unknown variant `realtime`, expected one of `idle`, `below-normal`, `normal`, "
       "`above-normal`, `high`"},
      {"resources = \"all\"\n", "invalid type: string \"all\", expected a table"},
      {"resources = [4]\n", "invalid length 1, expected a table, or an array of 4 values"},
      {"resources = [4, 1024]\n", ResourcePolicy{.max_threads = 4, .max_memory_mb = 1024}},
      {"resources = [4, 1024, \"compact\", \"idle\"]\n",
       ResourcePolicy{.max_threads = 4,
                      .max_memory_mb = 1024,
                      .affinity = AffinityMode::Compact,
                      .priority = ProcessPriority::Idle}},
  };
  // Only the resources member of the parsed specification is compared.
  expect_reads<ResourcePolicy>(cases, [](const TournamentConfig& c) { return c.resources; });
}

}  // namespace
}  // namespace vantorelle::config_test
