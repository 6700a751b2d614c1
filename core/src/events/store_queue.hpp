// StoreQueue: the hand-over of published events to the event-log writer.
//
// Publishers queue events without waking the writer, except for a durable event (its publisher
// waits for it to be synced), a full queue, the end of the queue, and the first event that finds
// the writer idle. The writer, once woken, takes what has gathered at most every kWakeInterval
// while events keep coming, so a busy run costs one wake-up per interval instead of one per event.
// The interval only bounds how long a buffered event (a move, a game's start) waits before it
// reaches the file; nothing waits on that, as durable events wake the writer at once. A wake-up
// costs the writer two waits and a write, and under load each one a context switch: at 2 ms they
// were a tenth of the manager's CPU in fast games. 20 ms is still far below what a person or a
// tool following the file notices.
//
// Events leave in the order they were queued, and the writer takes them all at once. At most
// kCapacity + 1 events are queued or in the writer's hands and not yet written: beyond that the
// publisher waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "events/events.hpp"

namespace vantorelle {

struct StoreItem {
  SharedEvent event;
  bool durable = false;
};

class StoreQueue {
 public:
  static constexpr std::size_t kCapacity = 4096;
  static constexpr auto kWakeInterval = std::chrono::milliseconds(20);

  explicit StoreQueue(std::chrono::steady_clock::duration wake_interval = kWakeInterval)
      : wake_interval_(wake_interval),
        next_take_(std::chrono::steady_clock::now() + wake_interval) {}

  // Publisher side.
  // Queues the event, waiting while the queue is full; false once the writer has failed.
  bool push(SharedEvent event, Durability durability);
  // Queues the events at once, so that the writer takes them together (a few: the queue must have
  // room for all of them beyond the one it may overfill by).
  bool push(std::span<StoreItem> items);
  // Waits until the writer has synced the durable event `seq`; false when it failed first.
  bool wait_synced(uint64_t seq);
  // No more events come: the writer takes what is queued and then ends.
  void close();

  // Writer side.
  // Waits for the next events and moves them, oldest first, into `batch` (cleared first); false
  // once the queue is closed and empty.
  bool take(std::vector<StoreItem>& batch);
  // The events of the last batch are written: their room is free again.
  void written();
  // The durable event `seq` is on disk.
  void synced(uint64_t seq);
  // The writer has ended after a failure: what is queued is dropped, and every publisher waiting
  // or coming later is told so.
  void fail();

  // How many threads wait on the queue with work before them: publishers for room or for a sync,
  // the writer for its interval (an idle writer is not counted). For a test that has to know a
  // thread got as far as waiting.
  std::size_t waiting();

 private:
  bool full() const { return items_.size() + in_writer_ > kCapacity; }
  // Whether `count` more events would take more than the room left.
  bool full_for(std::size_t count) const { return items_.size() + in_writer_ + count > kCapacity + 1; }

  const std::chrono::steady_clock::duration wake_interval_;
  std::mutex mutex_;
  std::condition_variable writer_wake_;
  std::condition_variable publishers_wake_;
  std::vector<StoreItem> items_;
  std::size_t in_writer_ = 0;  // taken and not yet written
  std::size_t waiting_ = 0;
  std::optional<uint64_t> synced_seq_;
  std::chrono::steady_clock::time_point next_take_;
  bool durable_waiting_ = false;
  bool writer_idle_ = false;  // waits with no deadline: the next event must wake it
  bool closed_ = false;
  bool failed_ = false;
};

}  // namespace vantorelle
