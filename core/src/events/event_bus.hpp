// EventBus: the one publisher of a run.
//
// Publishing numbers and stamps an event, hands it to the attached event store, and then to
// every subscriber. The publish lock covers the numbering, the hand-over to the store and the
// hand-over to subscribers, so the log file and every subscriber see the events in the same
// order. A durable event reaches no subscriber before the store has put it on disk: its
// publisher waits for that without the lock, and the events published meanwhile are held back
// (their publishers do not wait) until it has been passed on. While the store queue is full, all
// publishers wait.
//
// Lock order: the publish lock first; inside it the store-slot lock and then the subscriber lock,
// each taken and released in turn, never both at once.
//
// The bus is shared (std::shared_ptr) by the run loop, the game workers and the game loop. When
// the last holder lets go, the store queue and every subscriber channel end after the events
// already queued on them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "events/events.hpp"
#include "events/store_queue.hpp"
#include "util/channel.hpp"

namespace vantorelle {

class EventBus {
 public:
  // How many events wait for the store, beyond the one it is writing, before publishers wait.
  static constexpr size_t kStoreCapacity = StoreQueue::kCapacity;

  // `first_seq` is 0 for a new log and the number of events already logged for a run that
  // appends to one, so that one file holds one unbroken sequence.
  explicit EventBus(uint64_t first_seq = 0);

  // Publishes `event` and returns the shared record. May wait for the store (see above); never
  // fails.
  SharedEvent emit_event(Event event);

  // Publishes the events in order, as emit_event would one after the other, except that the store
  // takes them together: the durable ones among them share one sync.
  void emit_events(std::span<Event> events);

  // Publishes like emit_event and tells whether the event reached the store: false for a durable
  // event the store could not make durable, and for any event once the store is gone. True
  // when no store was ever attached.
  bool emit_confirmed_event(Event event);

  // How many events a subscription holds unless its subscriber asks for another bound. A few
  // hundred bytes an event: a few hundred KiB at most per subscriber, and many bursts' worth at
  // the highest rates a run publishes.
  static constexpr std::size_t kSubscriberCapacity = 1024;

  // A channel that receives every event whose fan-out begins after this call, holding at most
  // `capacity` of them. While it is full the publishers wait (holding the publish lock), so a
  // subscriber that falls behind holds the run back instead of piling events up in memory. Its
  // subscriber must therefore keep taking events: never wait for a publisher, nor for anything
  // slower than the run (a reader of the console) while it is not taking them.
  Receiver<SharedEvent> subscribe_events(std::size_t capacity = kSubscriberCapacity);

  // The same without a bound, for a subscriber that stops taking events for a long while (and
  // must not hold the run back meanwhile) and then takes up everything that piled up; or one
  // that reads only after the publishers are done.
  Receiver<SharedEvent> subscribe_unbounded_events();

  // Creates the store queue and installs it; nothing when a store is already attached.
  std::shared_ptr<StoreQueue> install_store();

  // Empties the store slot, so the store's queue ends once no publication holds it. For a store
  // that is dropped while the bus lives on.
  void detach_store();

  // StoreQueue::waiting of the attached store's queue (0 without one).
  std::size_t store_waiting();

 private:
  struct StoreLink;
  // The whole publication; `stored` tells whether the store took the event.
  SharedEvent publish(Event event, bool& stored);
  // Under the publish lock: the event numbered and stamped.
  SharedEvent stamp(Event event);
  // Called with the publish lock held by `lock`, after the events numbered `first` to `last` were
  // queued for the store: waits without the lock until the durable event `last` is synced, then
  // passes them on; false when it never was.
  bool pass_on_when_synced(std::unique_lock<std::mutex>& lock, StoreLink& store, uint64_t first,
                           uint64_t last);
  // The attached store, if any; `stored` set to whether an event can still reach one (true
  // when no store was ever attached, false once an attached one is gone).
  std::shared_ptr<StoreLink> current_store(bool& stored);
  // Under the publish lock: to every subscriber now, or after the held events.
  void pass_on(const SharedEvent& event);
  // Under the publish lock: passes on the held events up to the first durable one still syncing.
  void release_held();
  void fan_out_event(const SharedEvent& event);
  Receiver<SharedEvent> subscribe(std::optional<std::size_t> capacity);

  const std::chrono::steady_clock::time_point created_;
  std::mutex subscribers_mutex_;
  std::vector<Sender<SharedEvent>> subscribers_;
  // Closes the queue once the bus and every publication that holds it have let go.
  struct StoreLink {
    std::shared_ptr<StoreQueue> queue;
    explicit StoreLink(std::shared_ptr<StoreQueue> q) : queue(std::move(q)) {}
    StoreLink(const StoreLink&) = delete;
    StoreLink& operator=(const StoreLink&) = delete;
    ~StoreLink() { queue->close(); }
  };

  std::mutex store_mutex_;
  std::shared_ptr<StoreLink> store_;
  bool store_lost_ = false;  // a store was attached and is gone
  std::atomic<uint64_t> next_seq_;
  std::mutex publish_mutex_;
  // Events waiting to be passed on behind a durable event that is still syncing, in order of
  // publication; guarded by the publish lock.
  enum class HeldState { Syncing, Ready, Withheld };
  struct Held {
    SharedEvent event;
    HeldState state;
  };
  std::deque<Held> held_;
  std::condition_variable passed_on_;
};

}  // namespace vantorelle
