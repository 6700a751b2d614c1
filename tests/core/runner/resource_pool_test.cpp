// Game admission by the resource pool: capacities, waiting and waking, stops, CPU slots and how a
// lease's CPUs split between White and Black. A wait is shown by an admission that is still
// pending after it looked at the pool again, or until a stop ends it with nothing; deadlines only
// catch hangs.
#include "runner/resource_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace vantorelle {
namespace {

using namespace std::chrono_literals;

constexpr auto kHangDeadline = 60s;

// One admission on its own thread with its own stop flag.
class PendingAdmission {
 public:
  PendingAdmission(std::shared_ptr<ResourcePool> pool, EngineDemand white, EngineDemand black)
      : pool_(pool),
        stop_(std::make_shared<StopFlag>(false)),
        result_(std::async(std::launch::async, [=, stop = stop_] {
          return acquire_resources(pool, white, black, *stop);
        })) {}
  ~PendingAdmission() { stop_->store(true); }

  // Whether the admission is still pending once it has looked at the pool again after this call
  // began (it must be the only admission waiting on its pool).
  bool still_waiting() {
    const std::uint64_t seen = pool_->refusals();
    const auto done = [&] { return result_.wait_for(0s) == std::future_status::ready; };
    const auto deadline = std::chrono::steady_clock::now() + kHangDeadline;
    while (pool_->refusals() <= seen && !done()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << "admission never looked again";
        break;
      }
      std::this_thread::yield();
    }
    return !done();
  }

  std::optional<ResourceLease> result() {
    if (result_.wait_for(kHangDeadline) != std::future_status::ready) {
      stop_->store(true);
      ADD_FAILURE() << "admission hangs";
    }
    return result_.get();
  }

  // Ends the wait and checks that it ends without a lease.
  void stop_and_expect_nothing() {
    stop_->store(true);
    EXPECT_FALSE(result());
  }

 private:
  std::shared_ptr<ResourcePool> pool_;
  std::shared_ptr<StopFlag> stop_;
  std::future<std::optional<ResourceLease>> result_;
};

ResourcePlan plan(std::optional<uint32_t> threads, std::optional<uint64_t> memory_mb,
                  AffinityMode affinity = AffinityMode::Off, std::vector<uint64_t> cpus = {}) {
  ResourcePlan p;
  p.thread_capacity = threads;
  p.memory_capacity_mb = memory_mb;
  p.affinity = affinity;
  p.affinity_cpus = std::move(cpus);
  return p;
}

// Admits a game that must fit at once.
std::optional<ResourceLease> admit(const std::shared_ptr<ResourcePool>& pool, EngineDemand white,
                                   EngineDemand black) {
  PendingAdmission admission(pool, white, black);
  std::optional<ResourceLease> lease = admission.result();
  EXPECT_TRUE(lease) << "not admitted";
  return lease;
}

TEST(ResourcePool, WithoutCapacitiesEveryGameIsAdmittedAtOnceAndUnpinned) {
  auto pool = new_resource_pool(plan(std::nullopt, std::nullopt));
  std::vector<ResourceLease> leases;
  for (int i = 0; i < 3; ++i) {
    auto lease = admit(pool, {4096, std::numeric_limits<uint32_t>::max()}, {std::nullopt, 8});
    ASSERT_TRUE(lease);
    leases.push_back(std::move(*lease));
  }
  EXPECT_TRUE(leases[0].cpus().empty());
  EXPECT_TRUE(leases[0].white_cpus().empty());
  EXPECT_TRUE(leases[0].black_cpus().empty());
  EXPECT_EQ(leases[0].threads(), std::numeric_limits<uint32_t>::max());
  // Memory counts only when both engines declare it.
  EXPECT_EQ(leases[0].memory_mb(), 0u);
}

TEST(ResourcePool, AGameWaitsForThreadsUntilARunningGameReturnsItsLease) {
  auto pool = new_resource_pool(plan(8, std::nullopt));
  std::optional<ResourceLease> running = admit(pool, {std::nullopt, 3}, {std::nullopt, 3});
  ASSERT_TRUE(running);
  PendingAdmission waiting(pool, {std::nullopt, 2}, {std::nullopt, 2});
  EXPECT_TRUE(waiting.still_waiting());
  // A smaller game fits beside the running one and passes the waiting one.
  std::optional<ResourceLease> small = admit(pool, {std::nullopt, 1}, {std::nullopt, 1});
  small.reset();
  EXPECT_TRUE(waiting.still_waiting());
  running.reset();
  std::optional<ResourceLease> admitted = waiting.result();
  ASSERT_TRUE(admitted);
  EXPECT_EQ(admitted->threads(), 4u);
}

TEST(ResourcePool, AGameWaitsForMemoryOnlyWhenItDoesNotFit) {
  auto pool = new_resource_pool(plan(std::nullopt, 4096));
  std::optional<ResourceLease> running = admit(pool, {1500, 1}, {1500, 1});
  ASSERT_TRUE(running);
  EXPECT_EQ(running->memory_mb(), 3000u);
  PendingAdmission too_big(pool, {1000, 1}, {1000, 1});
  EXPECT_TRUE(too_big.still_waiting());
  std::optional<ResourceLease> fits = admit(pool, {500, 1}, {500, 1});
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->memory_mb(), 1000u);
  too_big.stop_and_expect_nothing();
}

TEST(ResourcePool, AStopEndsAWaitingAdmissionAndRefusesNewOnes) {
  auto pool = new_resource_pool(plan(2, std::nullopt));
  std::optional<ResourceLease> running = admit(pool, {std::nullopt, 1}, {std::nullopt, 1});
  ASSERT_TRUE(running);
  PendingAdmission waiting(pool, {std::nullopt, 1}, {std::nullopt, 1});
  EXPECT_TRUE(waiting.still_waiting());
  waiting.stop_and_expect_nothing();

  StopFlag stopped{true};
  auto idle = new_resource_pool(plan(std::nullopt, std::nullopt));
  EXPECT_FALSE(acquire_resources(idle, {std::nullopt, 1}, {std::nullopt, 1}, stopped));
}

TEST(ResourcePool, CompactAffinityPinsWhiteToItsShareAndBlackToTheRest) {
  auto pool =
      new_resource_pool(plan(std::nullopt, std::nullopt, AffinityMode::Compact, {2, 3, 40, 41}));
  std::optional<ResourceLease> first = admit(pool, {std::nullopt, 1}, {std::nullopt, 2});
  ASSERT_TRUE(first);
  ResourceLease lease = std::move(*first);
  EXPECT_EQ(std::vector(lease.slots().begin(), lease.slots().end()),
            (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(std::vector(lease.cpus().begin(), lease.cpus().end()),
            (std::vector<uint32_t>{2, 3, 40}));
  EXPECT_EQ(std::vector(lease.white_cpus().begin(), lease.white_cpus().end()),
            (std::vector<uint32_t>{2}));
  EXPECT_EQ(std::vector(lease.black_cpus().begin(), lease.black_cpus().end()),
            (std::vector<uint32_t>{3, 40}));

  // One CPU is left: a two-thread game waits for CPUs even without a thread capacity.
  PendingAdmission waiting(pool, {std::nullopt, 1}, {std::nullopt, 1});
  EXPECT_TRUE(waiting.still_waiting());
  std::optional<ResourceLease> last = admit(pool, {std::nullopt, 1}, {std::nullopt, 0});
  ASSERT_TRUE(last);
  lease = std::move(*last);
  EXPECT_EQ(std::vector(lease.cpus().begin(), lease.cpus().end()), (std::vector<uint32_t>{41}));
  // Replacing the lease returned the first one's CPUs.
  std::optional<ResourceLease> admitted = waiting.result();
  ASSERT_TRUE(admitted);
  EXPECT_EQ(std::vector(admitted->cpus().begin(), admitted->cpus().end()),
            (std::vector<uint32_t>{2, 3}));
}

TEST(ResourcePool, AMovedLeaseIsReturnedOnceByItsLastOwner) {
  auto pool = new_resource_pool(plan(4, std::nullopt, AffinityMode::Spread, {0, 1, 2, 3}));
  std::optional<ResourceLease> first = admit(pool, {std::nullopt, 2}, {std::nullopt, 2});
  ASSERT_TRUE(first);
  std::optional<ResourceLease> moved = std::move(*first);
  first.reset();
  PendingAdmission waiting(pool, {std::nullopt, 2}, {std::nullopt, 2});
  EXPECT_TRUE(waiting.still_waiting());
  moved.reset();
  std::optional<ResourceLease> admitted = waiting.result();
  ASSERT_TRUE(admitted);
  EXPECT_EQ(std::vector(admitted->cpus().begin(), admitted->cpus().end()),
            (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST(CpuSlots, CompactTakesTheLowestFreeSlotsAndSpreadSpacesThemEvenly) {
  struct Case {
    AffinityMode mode;
    std::vector<std::size_t> busy;
    uint32_t n;
    std::vector<std::size_t> chosen;
  };
  const std::vector<Case> cases = {
      {AffinityMode::Spread, {}, 2, {0, 4}},
      {AffinityMode::Spread, {}, 3, {0, 2, 5}},
      {AffinityMode::Spread, {}, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
      {AffinityMode::Compact, {}, 2, {0, 1}},
      {AffinityMode::Spread, {0, 4}, 2, {1, 5}},
      {AffinityMode::Compact, {0, 1, 3}, 2, {2, 4}},
      {AffinityMode::Compact, {}, 0, {}},
      {AffinityMode::Off, {}, 2, {}},
  };
  for (const Case& c : cases) {
    std::vector<bool> in_use(8, false);
    for (std::size_t slot : c.busy) in_use[slot] = true;
    EXPECT_EQ(pick_cpu_slots(in_use, c.n, c.mode), c.chosen) << debug_name(c.mode) << " n=" << c.n;
    for (std::size_t slot : c.chosen) EXPECT_TRUE(in_use[slot]);
    EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(in_use, true)),
              c.busy.size() + c.chosen.size());
  }
}

}  // namespace
}  // namespace vantorelle
