/*
 * Admits games against fixed thread, memory and CPU-slot capacities taken from a ResourcePlan.
 * acquire_resources holds the pool's mutex and waits on its condition variable until fits accepts
 * the game's combined demand. It then adds that demand to the counters, marks CPU slots through
 * pick_cpu_slots, and hands everything out as a ResourceLease that keeps the pool alive through a
 * shared_ptr. Releasing a lease, from its destructor or from move assignment, goes through
 * release_resources, which subtracts the same amounts, frees the slots and wakes every waiter. The
 * counters and slot flags are touched only under the pool's mutex.
 */
#include "runner/resource_pool.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "util/saturating.hpp"

namespace vantorelle {
namespace {

// Long enough not to spin, short enough that a stop, which does not wake the pool, is seen soon.
constexpr auto kAdmissionWait = std::chrono::milliseconds(100);

// Slot i of the pool stands for the i-th CPU of the plan. With affinity off the list is empty, so
// the pool has no slots at all.
std::vector<std::uint32_t> plan_cpus(const ResourcePlan& plan) {
  std::vector<std::uint32_t> cpus;
  if (plan.affinity == AffinityMode::Off) return cpus;
  // A number too large for a CPU set stays too large, so that placing an engine on it fails.
  for (std::uint64_t cpu : plan.affinity_cpus) {
    cpus.push_back(static_cast<std::uint32_t>(
        std::min<std::uint64_t>(cpu, std::numeric_limits<std::uint32_t>::max())));
  }
  return cpus;
}

}  // namespace

ResourcePool::ResourcePool(const ResourcePlan& plan)
    : memory_capacity_mb_(plan.memory_capacity_mb),
      thread_capacity_(plan.thread_capacity),
      affinity_(plan.affinity),
      cpus_(plan_cpus(plan)),
      slot_in_use_(cpus_.size(), false) {}

std::shared_ptr<ResourcePool> new_resource_pool(const ResourcePlan& plan) {
  return std::make_shared<ResourcePool>(plan);
}

// An absent capacity sets no limit. With affinity on, each thread needs its own free slot: 3 free
// slots admit a game of 2+1 threads but not one of 2+2.
bool ResourcePool::fits(std::uint32_t threads, std::uint64_t memory_mb) const {
  if (thread_capacity_ && saturating_add(threads_in_use_, threads) > *thread_capacity_) {
    return false;
  }
  if (memory_capacity_mb_ && saturating_add(memory_in_use_mb_, memory_mb) > *memory_capacity_mb_) {
    return false;
  }
  if (affinity_ == AffinityMode::Off) return true;
  const auto free_slots = std::ranges::count(slot_in_use_, false);
  return static_cast<std::uint64_t>(free_slots) >= threads;
}

std::optional<ResourceLease> acquire_resources(const std::shared_ptr<ResourcePool>& pool,
                                               EngineDemand white, EngineDemand black,
                                               const StopFlag& stop) {
  const std::uint32_t threads = saturating_add(white.threads, black.threads);
  // Memory is charged only when both engines declare some. If either is absent the game reserves 0
  // MB and passes any memory cap.
  const std::uint64_t memory_mb =
      white.memory_mb && black.memory_mb ? saturating_add(*white.memory_mb, *black.memory_mb) : 0;
  std::unique_lock lock(pool->mutex_);
  // The stop flag is read again after every wait, so a stopped run returns within one wait step
  // even while the game never fits.
  while (!stop.load(std::memory_order_acquire)) {
    if (pool->fits(threads, memory_mb)) {
      pool->threads_in_use_ = saturating_add(pool->threads_in_use_, threads);
      pool->memory_in_use_mb_ = saturating_add(pool->memory_in_use_mb_, memory_mb);
      ResourceLease lease;
      // fits has just confirmed that at least `threads` slots are free, which pick_cpu_slots
      // requires.
      lease.slots_ = pick_cpu_slots(pool->slot_in_use_, threads, pool->affinity_);
      for (std::size_t slot : lease.slots_) lease.cpus_.push_back(pool->cpus_[slot]);
      lease.pool_ = pool;
      lease.memory_mb_ = memory_mb;
      lease.threads_ = threads;
      lease.white_threads_ = white.threads;
      return lease;
    }
    // Each failed test counts, including retests after a wake, so the count grows once per look.
    ++pool->refusals_;
    pool->released_.wait_for(lock, kAdmissionWait);
  }
  return std::nullopt;
}

std::uint64_t ResourcePool::refusals() {
  std::lock_guard lock(mutex_);
  return refusals_;
}

void ResourcePool::release_resources(const ResourceLease& lease) {
  std::lock_guard lock(mutex_);
  // Subtraction saturates at zero, so the counters cannot wrap below zero.
  threads_in_use_ = saturating_sub(threads_in_use_, lease.threads());
  memory_in_use_mb_ = saturating_sub(memory_in_use_mb_, lease.memory_mb());
  for (std::size_t slot : lease.slots()) {
    if (slot < slot_in_use_.size()) slot_in_use_[slot] = false;
  }
  // All waiters are woken because the freed amounts may fit a game other than the one a single
  // notify would pick.
  released_.notify_all();
}

// The lease's own reservation goes back first, then it takes the other's fields. The moved-from
// shared_ptr is left empty, so the other lease's destructor returns nothing.
ResourceLease& ResourceLease::operator=(ResourceLease&& other) noexcept {
  if (this != &other) {
    release();
    cpus_ = std::move(other.cpus_);
    slots_ = std::move(other.slots_);
    pool_ = std::move(other.pool_);
    memory_mb_ = other.memory_mb_;
    threads_ = other.threads_;
    white_threads_ = other.white_threads_;
  }
  return *this;
}

ResourceLease::~ResourceLease() {
  release();
}

void ResourceLease::release() {
  // An empty pool_ makes a second release, or the release of a moved-from lease, do nothing.
  if (!pool_) return;
  pool_->release_resources(*this);
  pool_.reset();
}

std::span<const std::uint32_t> ResourceLease::white_cpus() const {
  // With cpus {4,5,6} and White on 2 threads, White gets {4,5} and Black gets {6}.
  return std::span(cpus_).first(std::min<std::size_t>(cpus_.size(), white_threads_));
}

std::span<const std::uint32_t> ResourceLease::black_cpus() const {
  return std::span(cpus_).subspan(white_cpus().size());
}

std::vector<std::size_t> pick_cpu_slots(std::vector<bool>& in_use, std::uint32_t n,
                                        AffinityMode mode) {
  if (n == 0 || mode == AffinityMode::Off) return {};
  std::vector<std::size_t> free_slots;
  for (std::size_t slot = 0; slot < in_use.size(); ++slot) {
    if (!in_use[slot]) free_slots.push_back(slot);
  }
  std::vector<std::size_t> chosen;
  if (mode == AffinityMode::Spread) {
    chosen = spread_cpu_slots(free_slots, n);
  } else {
    // Compact keeps the lowest free slots: with flags {true,false,false,false} and n = 2 it picks
    // slots 1 and 2.
    free_slots.resize(std::min<std::size_t>(free_slots.size(), n));
    chosen = std::move(free_slots);
  }
  for (std::size_t slot : chosen) in_use[slot] = true;
  return chosen;
}

std::vector<std::size_t> spread_cpu_slots(std::span<const std::size_t> free_slots,
                                          std::uint32_t n) {
  std::vector<std::size_t> chosen;
  if (n == 0 || free_slots.empty()) return chosen;
  const std::uint64_t count = free_slots.size();
  chosen.reserve(n);
  // With 8 free slots and n = 3, i = 0, 1, 2 gives indices 0, 8/3 = 2 and 16/3 = 5.
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(i, count, &product))
      product = std::numeric_limits<std::uint64_t>::max();
    chosen.push_back(free_slots[std::min<std::uint64_t>(product / n, count - 1)]);
  }
  return chosen;
}

}  // namespace vantorelle
