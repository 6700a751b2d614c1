/*
 * Exercises resource admission: build_resource_plan_on takes a ResourcePolicy, the engine
 * profiles, a concurrency, the host profile and an explicit list of affinity CPUs, and either
 * returns a plan or refuses with a config error. The table test builds its engines with engines()
 * and its CPU lists with cpus(). It then checks each accepted plan's thread and memory capacity,
 * affinity CPUs, concurrency, hardware fingerprint and participants. The last test calls
 * build_resource_plan, which takes no CPU list and reads the process's own affinity mask instead.
 */
#include "host/resources.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/hardware_probe.hpp"

namespace vantorelle {
namespace {

// One engine's request: a thread count and an optional memory figure, where nullopt means the
// engine declares no memory at all.
struct Reservation {
  uint32_t threads;
  std::optional<uint64_t> memory_mb;
};

// Names the engines 'a', 'b', 'c' by their position, so an error naming engine 'b' points at the
// second reservation of its case.
std::vector<EngineProfile> engines(const std::vector<Reservation>& reservations) {
  std::vector<EngineProfile> out;
  for (size_t i = 0; i < reservations.size(); ++i) {
    EngineProfile p;
    p.name = std::string(1, static_cast<char>('a' + i));
    p.threads = reservations[i].threads;
    p.memory_mb = reservations[i].memory_mb;
    out.push_back(p);
  }
  return out;
}

// A contiguous mask of n CPUs numbered from zero; for example, cpus(8) is {0, 1, ..., 7}.
std::vector<uint64_t> cpus(uint64_t n) {
  std::vector<uint64_t> out;
  for (uint64_t i = 0; i < n; ++i) out.push_back(i);
  return out;
}

// Shared host profile; of its contents, the tests compare only its fingerprint with each plan's.
const HardwareProfile kHost = make_hardware_profile("linux", "x86_64", 8, 16384, std::nullopt);

// A nonempty error means the plan must be refused with exactly that text after the "config error:
// " prefix; otherwise capacity is the expected thread_capacity, with nullopt for no thread cap.
struct PlanCase {
  const char* name;
  ResourcePolicy policy;
  std::vector<Reservation> reservations;
  std::vector<uint64_t> affinity_cpus;
  std::optional<uint32_t> capacity;  // when accepted
  std::string error;                 // when refused
};

TEST(ResourcePlan, AdmissionChecks) {
  // The largest uint32_t, used to push the two-reservation sum past 32 bits.
  const uint32_t kMax32 = 4294967295u;
  // Worked cases: "spread fits" needs 4 + 4 = 8 threads from its two largest engines, equal to the
  // 8 CPUs. "spread too many threads" needs 5 + 4 = 9. "sparse mask" gets capacity 3, which is the
  // count of {2, 3, 40} and not its highest index. "saturating sum" reports 4294967295 rather than
  // the wrapped value 0, so the sum stops at the uint32_t maximum. "memory fits" needs 2048 + 2048
  // = 4096, the exact budget. In "memory undeclared", 'b' is the first engine without a figure and
  // is the one named.
  const std::vector<PlanCase> cases = {
      {"no limits", {}, {{64, std::nullopt}, {64, std::nullopt}}, {}, std::nullopt, ""},
      {"compact beyond cpus",
       {12, std::nullopt, AffinityMode::Compact},
       {{1, {}}, {1, {}}},
       cpus(8),
       {},
       "resources.max-threads (12) exceeds the 8 logical CPUs available to this process for "
       "affinity"},
      {"spread fits",
       {std::nullopt, std::nullopt, AffinityMode::Spread},
       {{4, {}}, {4, {}}, {2, {}}},
       cpus(8),
       8,
       ""},
      {"spread too many threads",
       {std::nullopt, std::nullopt, AffinityMode::Spread},
       {{5, {}}, {4, {}}, {1, {}}},
       cpus(8),
       {},
       "the two largest engine reservations require 9 threads, exceeding the game admission "
       "capacity of 8"},
      {"sparse mask",
       {std::nullopt, std::nullopt, AffinityMode::Compact},
       {{1, {}}, {1, {}}},
       {2, 3, 40},
       3,
       ""},
      {"empty mask",
       {std::nullopt, std::nullopt, AffinityMode::Compact},
       {{1, {}}},
       {},
       {},
       "the operating system reported no CPUs available for affinity"},
      {"single engine", {2, std::nullopt}, {{2, {}}}, {}, 2, ""},
      {"saturating sum",
       {kMax32 - 1, std::nullopt},
       {{kMax32, {}}, {1, {}}},
       {},
       {},
       "the two largest engine reservations require 4294967295 threads, exceeding the game "
       "admission capacity of 4294967294"},
      {"memory fits", {std::nullopt, 4096}, {{1, 2048}, {1, 1024}, {1, 2048}}, {}, {}, ""},
      {"memory too much",
       {std::nullopt, 4096},
       {{1, 3000}, {1, 2000}},
       {},
       {},
       "the two largest engine reservations require 5000 MiB, exceeding "
       "resources.max-memory-mb (4096)"},
      {"memory undeclared",
       {std::nullopt, 4096},
       {{1, 10}, {1, std::nullopt}, {1, std::nullopt}},
       {},
       {},
       "engine 'b': resource-memory-mb is required by the configured memory budget"},
  };
  for (const PlanCase& c : cases) {
    auto profiles = engines(c.reservations);
    // Concurrency 3 is passed for every case and checked below.
    auto plan = build_resource_plan_on(c.policy, profiles, 3, kHost, c.affinity_cpus);
    if (!c.error.empty()) {
      ASSERT_FALSE(plan.has_value()) << c.name;
      EXPECT_EQ(plan.error().display(), "config error: " + c.error) << c.name;
      continue;
    }
    // gtest evaluates the streamed message only on failure, so plan.error() is read only when
    // there is no plan.
    ASSERT_TRUE(plan.has_value()) << c.name << ": " << plan.error().display();
    EXPECT_EQ(plan->thread_capacity, c.capacity) << c.name;
    EXPECT_EQ(plan->memory_capacity_mb, c.policy.max_memory_mb) << c.name;
    // With affinity Off the plan holds no CPUs even when a mask was given; in the other modes it
    // keeps the mask unchanged.
    EXPECT_EQ(plan->affinity_cpus,
              c.policy.affinity == AffinityMode::Off ? std::vector<uint64_t>{} : c.affinity_cpus)
        << c.name;
    EXPECT_EQ(plan->concurrency, 3u);
    EXPECT_EQ(plan->hardware_fingerprint, kHost.fingerprint);
    ASSERT_EQ(plan->participants.size(), profiles.size());
    // Only the last participant is compared field by field; the size check above covers the rest.
    EXPECT_EQ(plan->participants.back().name, profiles.back().name);
    EXPECT_EQ(plan->participants.back().memory_mb, profiles.back().memory_mb);
  }
}

// The real mask is unknown to the test, so it only checks that the mask is nonempty, that it sets
// the capacity and that it comes back sorted.
TEST(ResourcePlan, AffinityReadsTheProcessMask) {
  auto profiles = engines({{1, {}}, {1, {}}});
  auto plan =
      build_resource_plan({std::nullopt, std::nullopt, AffinityMode::Spread}, profiles, 1, kHost);
  ASSERT_TRUE(plan.has_value()) << plan.error().display();
  EXPECT_FALSE(plan->affinity_cpus.empty());
  EXPECT_EQ(plan->thread_capacity, plan->affinity_cpus.size());
  EXPECT_TRUE(std::ranges::is_sorted(plan->affinity_cpus));
}

}  // namespace
}  // namespace vantorelle
