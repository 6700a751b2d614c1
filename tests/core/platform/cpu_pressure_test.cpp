#include "platform/cpu_pressure.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantorelle::platform {
namespace {

using namespace std::chrono_literals;

// The total of the "some" line, whichever line comes first; a text without it, or with a total
// that is no number, holds none.
TEST(CpuPressure, ReadsTheTotalOfTheSomeLine) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> expected;
  };
  const std::vector<Case> cases = {
      {"some avg10=94.33 avg60=65.38 avg300=22.38 total=81845636\n"
       "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n",
       81845636},
      {"full avg10=1.00 avg60=0.00 avg300=0.00 total=7\n"
       "some avg10=0.00 avg60=0.00 avg300=0.00 total=18446744073709551615",
       18446744073709551615ULL},
      {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 0},
      {"full avg10=0.00 avg60=0.00 avg300=0.00 total=12\n", std::nullopt},
      {"some avg10=0.00 avg60=0.00 avg300=0.00 total=\n", std::nullopt},
      {"some avg10=0.00 avg60=0.00 avg300=0.00\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_cpu_pressure(c.text), c.expected);
  }
}

// Two threads that share one CPU wait for it in turn: the machine's total grows while they do.
TEST(CpuPressure, GrowsWhileWorkWaitsForACpu) {
  const std::optional<std::uint64_t> before = cpu_pressure_us();
  if (!before) GTEST_SKIP() << "this system reports no CPU pressure";
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(static_cast<int>(sched_getcpu()), &one);
  std::vector<std::jthread> spinners;
  for (int i = 0; i < 2; ++i) {
    spinners.emplace_back([&one] {
      ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
      const auto until = std::chrono::steady_clock::now() + 300ms;
      while (std::chrono::steady_clock::now() < until) {
      }
    });
  }
  spinners.clear();
  const std::optional<std::uint64_t> after = cpu_pressure_us();
  ASSERT_TRUE(after);
  EXPECT_GT(*after, *before);
}

}  // namespace
}  // namespace vantorelle::platform
