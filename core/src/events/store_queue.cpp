/*
 * Publishers append to one mutex-guarded vector and signal the writer only when it must act;
 * take() swaps the whole vector into the writer's batch and counts it in in_writer_ until
 * written(). Room is queued plus in-writer events, so a blocked publisher resumes after written(),
 * not after take(). After fail() every push returns false; after close() take drains what is left,
 * then returns false.
 */
#include "events/store_queue.hpp"

#include <utility>

namespace vantorelle {

bool StoreQueue::push(SharedEvent event, Durability durability) {
  StoreItem item{std::move(event), durability == Durability::Durable};
  return push(std::span(&item, 1));
}

bool StoreQueue::push(std::span<StoreItem> items) {
  std::unique_lock lock(mutex_);
  // The writer is woken before this wait so that it drains the queue now instead of sleeping out
  // its interval.
  if (full_for(items.size()) && !failed_) {
    writer_wake_.notify_one();
    ++waiting_;
    publishers_wake_.wait(lock, [&] { return failed_ || !full_for(items.size()); });
    --waiting_;
  }
  // Checked after the wait too, so a failure during it rejects the events instead of queuing them
  // for no writer.
  if (failed_) return false;
  bool durable = false;
  for (StoreItem& item : items) {
    durable = durable || item.durable;
    items_.push_back(std::move(item));
  }
  durable_waiting_ = durable_waiting_ || durable;
  const bool wake = writer_idle_ || durable || full();
  lock.unlock();
  if (wake) writer_wake_.notify_one();
  return true;
}

bool StoreQueue::wait_synced(uint64_t seq) {
  std::unique_lock lock(mutex_);
  auto done = [&] { return synced_seq_ && *synced_seq_ >= seq; };
  ++waiting_;
  publishers_wake_.wait(lock, [&] { return failed_ || done(); });
  --waiting_;
  // Rechecked rather than failing outright, so a seq synced before a failure still returns true.
  return done();
}

void StoreQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  writer_wake_.notify_one();
}

bool StoreQueue::take(std::vector<StoreItem>& batch) {
  using SteadyClock = std::chrono::steady_clock;
  batch.clear();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (failed_ || (items_.empty() && closed_)) return false;
    if (items_.empty()) {
      writer_idle_ = true;
      writer_wake_.wait(lock, [&] { return !items_.empty() || closed_ || failed_; });
      writer_idle_ = false;
      // Whatever follows the first event within the interval goes with it.
      next_take_ = SteadyClock::now() + wake_interval_;
      continue;
    }
    if (durable_waiting_ || closed_ || full() || SteadyClock::now() >= next_take_) break;
    ++waiting_;
    // A durable push, a full queue or close() cuts this wait short; otherwise the deadline ends it
    // and the loop checks again.
    writer_wake_.wait_until(lock, next_take_);
    --waiting_;
  }
  batch.swap(items_);
  in_writer_ = batch.size();
  durable_waiting_ = false;
  next_take_ = SteadyClock::now() + wake_interval_;
  return true;
}

void StoreQueue::written() {
  {
    std::lock_guard lock(mutex_);
    in_writer_ = 0;
  }
  publishers_wake_.notify_all();
}

void StoreQueue::synced(uint64_t seq) {
  {
    std::lock_guard lock(mutex_);
    synced_seq_ = seq;
  }
  publishers_wake_.notify_all();
}

std::size_t StoreQueue::waiting() {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void StoreQueue::fail() {
  std::vector<StoreItem> dropped;
  {
    std::lock_guard lock(mutex_);
    failed_ = true;
    // The dropped events are destroyed when the function returns, after the mutex is released.
    dropped.swap(items_);
  }
  publishers_wake_.notify_all();
}

}  // namespace vantorelle
