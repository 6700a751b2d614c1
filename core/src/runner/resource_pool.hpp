// ResourcePool: admission of games against a run's ResourcePlan.
//
// Before a game worker starts or reuses a game's engines it asks the pool for the game's
// reservation: both engines' search threads, their declared memory and, with CPU affinity on, one
// logical CPU per thread. The pool grants a ResourceLease only when the reservation fits next to
// the games already running; otherwise the worker waits until a lease comes back or the run is
// stopped. Waiters form no queue: each retests on every wake and the first that fits wins. A stop
// does not wake the pool, so waits are bounded at 100 ms to notice it promptly.
//
// A lease gives its reservation back exactly once, when it is destroyed, so no path can keep
// resources after letting go of the lease. The pool's lock is never held with a run-control lock:
// the stop flag is only read.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "config/enums.hpp"
#include "run_control/control.hpp"
#include "host/resource_plan.hpp"

namespace vantorelle {

// What one engine of a game reserves.
struct EngineDemand {
  std::optional<std::uint64_t> memory_mb;  // absent when the engine declares none
  std::uint32_t threads = 1;
};

class ResourceLease;

class ResourcePool {
 public:
  explicit ResourcePool(const ResourcePlan& plan);
  ResourcePool(const ResourcePool&) = delete;
  ResourcePool& operator=(const ResourcePool&) = delete;

  // How often an admission found that its game does not fit, so far: a test that sees the count
  // grow knows a waiting admission has looked again.
  std::uint64_t refusals();

 private:
  friend class ResourceLease;
  friend std::optional<ResourceLease> acquire_resources(const std::shared_ptr<ResourcePool>& pool,
                                                        EngineDemand white, EngineDemand black,
                                                        const StopFlag& stop);

  bool fits(std::uint32_t threads, std::uint64_t memory_mb) const;
  void release_resources(const ResourceLease& lease);

  const std::optional<std::uint64_t> memory_capacity_mb_;
  const std::optional<std::uint32_t> thread_capacity_;
  const AffinityMode affinity_;
  const std::vector<std::uint32_t> cpus_;  // slot i stands for cpus_[i]

  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<bool> slot_in_use_;
  std::uint64_t refusals_ = 0;
  std::uint64_t memory_in_use_mb_ = 0;
  std::uint32_t threads_in_use_ = 0;
};

// One admitted game's reservation, owned by its game worker; returned to the pool on destruction.
class ResourceLease {
 public:
  ResourceLease(ResourceLease&& other) noexcept = default;
  ResourceLease& operator=(ResourceLease&& other) noexcept;
  ResourceLease(const ResourceLease&) = delete;
  ResourceLease& operator=(const ResourceLease&) = delete;
  ~ResourceLease();

  // The logical CPUs and their slots, in the order they were chosen; empty with affinity off.
  std::span<const std::uint32_t> cpus() const { return cpus_; }
  std::span<const std::size_t> slots() const { return slots_; }
  std::uint64_t memory_mb() const { return memory_mb_; }
  std::uint32_t threads() const { return threads_; }

  // White is pinned to the first min(CPU count, White's threads) CPUs, Black to the rest; an
  // empty list leaves the engine where the operating system puts it.
  std::span<const std::uint32_t> white_cpus() const;
  std::span<const std::uint32_t> black_cpus() const;

 private:
  friend std::optional<ResourceLease> acquire_resources(const std::shared_ptr<ResourcePool>& pool,
                                                        EngineDemand white, EngineDemand black,
                                                        const StopFlag& stop);
  ResourceLease() = default;
  void release();

  std::vector<std::uint32_t> cpus_;
  std::vector<std::size_t> slots_;
  std::shared_ptr<ResourcePool> pool_;  // empty once released or moved from
  std::uint64_t memory_mb_ = 0;
  std::uint32_t threads_ = 0;
  std::uint32_t white_threads_ = 0;
};

std::shared_ptr<ResourcePool> new_resource_pool(const ResourcePlan& plan);

// Waits until the game of `white` and `black` fits the pool and returns its lease, or returns
// nothing once `stop` is set (seen within 100 ms).
std::optional<ResourceLease> acquire_resources(const std::shared_ptr<ResourcePool>& pool,
                                               EngineDemand white, EngineDemand black,
                                               const StopFlag& stop);

// Chooses `n` free slots (flag false) and marks them in use: the lowest ones for "compact",
// evenly spaced over the free ones for "spread", none when n is 0 or affinity is off. The caller
// has checked that at least n slots are free.
std::vector<std::size_t> pick_cpu_slots(std::vector<bool>& in_use, std::uint32_t n,
                                        AffinityMode mode);

// Entry floor(i * L / n) of the L free slots for i = 0 .. n-1.
std::vector<std::size_t> spread_cpu_slots(std::span<const std::size_t> free_slots, std::uint32_t n);

}  // namespace vantorelle
