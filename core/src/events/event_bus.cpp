/*
 * Numbers, stores and fans out each publication under the publish lock. A publisher stamps its
 * event and pushes it to the store queue when one is attached; a buffered event then goes to
 * subscribers at once, while a durable one is parked in held_ and its publisher waits for the sync
 * without the lock. Anything passed on while held_ is non-empty joins its back, and release_held
 * drains the front up to the first event still syncing, so subscribers see publication order. A
 * failed push detaches the store, and later publications see none.
 */
#include "events/event_bus.hpp"

#include <algorithm>
#include <optional>

namespace vantorelle {
namespace {

int64_t wall_clock_ms() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

}  // namespace

EventBus::EventBus(uint64_t first_seq)
    : created_(std::chrono::steady_clock::now()), next_seq_(first_seq) {}

SharedEvent EventBus::emit_event(Event event) {
  bool stored = false;
  return publish(std::move(event), stored);
}

bool EventBus::emit_confirmed_event(Event event) {
  bool stored = false;
  publish(std::move(event), stored);
  return stored;
}

void EventBus::emit_events(std::span<Event> events) {
  if (events.empty()) return;
  std::unique_lock lock(publish_mutex_);
  std::vector<StoreItem> items;
  std::vector<SharedEvent> published;
  std::optional<uint64_t> last_durable;
  for (Event& event : events) {
    const bool durable = is_durable(event.index());
    SharedEvent logged = stamp(std::move(event));
    if (durable) last_durable = logged->seq;
    items.push_back(StoreItem{logged, durable});
    published.push_back(std::move(logged));
  }
  bool stored = false;
  std::shared_ptr<StoreLink> store = current_store(stored);
  // push returns false once the writer has ended; detaching then makes later publications skip the
  // store and report stored as false.
  if (store && !store->queue->push(items)) {
    // As for one event: without the writer, the durable events are withheld.
    detach_store();
    for (const SharedEvent& event : published) {
      if (!is_durable(event->event.index())) pass_on(event);
    }
    return;
  }
  // Example: seqs 10 buffered, 11 durable, 12 buffered with nothing held: 10 goes out at once, 11
  // is held as Syncing and 12 as Ready behind it; the sync then releases 11 and 12 in that order.
  for (const SharedEvent& event : published) {
    if (store && is_durable(event->event.index())) {
      held_.push_back(Held{event, HeldState::Syncing});
    } else {
      pass_on(event);
    }
  }
  if (store && last_durable) {
    pass_on_when_synced(lock, *store, published.front()->seq, *last_durable);
  }
}

SharedEvent EventBus::stamp(Event event) {
  // Bumped under the publish lock, so seq order is publication order.
  uint64_t seq = next_seq_.fetch_add(1);
  auto elapsed = std::chrono::steady_clock::now() - created_;
  auto t_ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return std::make_shared<const LoggedEvent>(LoggedEvent{
      seq, static_cast<uint64_t>(std::max<int64_t>(t_ms, 0)), wall_clock_ms(), std::move(event)});
}

SharedEvent EventBus::publish(Event event, bool& stored) {
  std::unique_lock lock(publish_mutex_);
  bool durable = is_durable(event.index());
  SharedEvent logged = stamp(std::move(event));
  std::shared_ptr<StoreLink> store = current_store(stored);
  if (!store) {
    pass_on(logged);
    return logged;
  }
  if (!store->queue->push(logged, durable ? Durability::Durable : Durability::Buffered)) {
    // The writer has ended after a failure: the bus goes on without a store.
    detach_store();
    stored = false;
    if (!durable) pass_on(logged);
    return logged;
  }
  // A buffered event counts as stored once queued, and is passed on without waiting for the disk.
  if (!durable) {
    pass_on(logged);
    return logged;
  }
  // The sync is waited for without the publish lock, so the other publishers go on meanwhile;
  // what they publish is held back until this event has been passed on.
  held_.push_back(Held{logged, HeldState::Syncing});
  stored = pass_on_when_synced(lock, *store, logged->seq, logged->seq);
  return logged;
}

bool EventBus::pass_on_when_synced(std::unique_lock<std::mutex>& lock, StoreLink& store,
                                   uint64_t first, uint64_t last) {
  lock.unlock();
  // A writer that failed on these events never confirms them.
  const bool synced = store.queue->wait_synced(last);
  lock.lock();
  // Withheld events are later popped by release_held without any fan-out.
  for (Held& held : held_) {
    if (held.event->seq >= first && held.event->seq <= last && held.state == HeldState::Syncing) {
      held.state = synced ? HeldState::Ready : HeldState::Withheld;
    }
  }
  release_held();
  // An earlier durable event still syncing holds these back; its publisher passes them on.
  passed_on_.wait(lock, [&] { return held_.empty() || held_.front().event->seq > last; });
  return synced;
}

std::shared_ptr<EventBus::StoreLink> EventBus::current_store(bool& stored) {
  std::lock_guard slot(store_mutex_);
  stored = !store_lost_;
  return store_;
}

void EventBus::pass_on(const SharedEvent& event) {
  // Direct fan-out only when nothing is held keeps later events from overtaking held ones.
  if (held_.empty()) {
    fan_out_event(event);
  } else {
    held_.push_back(Held{event, HeldState::Ready});
  }
}

void EventBus::release_held() {
  bool released = false;
  while (!held_.empty() && held_.front().state != HeldState::Syncing) {
    if (held_.front().state == HeldState::Ready) fan_out_event(held_.front().event);
    held_.pop_front();
    released = true;
  }
  if (released) passed_on_.notify_all();
}

void EventBus::fan_out_event(const SharedEvent& event) {
  std::lock_guard lock(subscribers_mutex_);
  // A sender whose send returns false is removed and gets no later events.
  std::erase_if(subscribers_, [&](Sender<SharedEvent>& s) { return !s.send(event); });
}

Receiver<SharedEvent> EventBus::subscribe(std::optional<std::size_t> capacity) {
  auto [sender, receiver] = make_channel<SharedEvent>(capacity);
  std::lock_guard lock(subscribers_mutex_);
  subscribers_.push_back(std::move(sender));
  return std::move(receiver);
}

Receiver<SharedEvent> EventBus::subscribe_events(std::size_t capacity) {
  return subscribe(capacity);
}

Receiver<SharedEvent> EventBus::subscribe_unbounded_events() {
  return subscribe(std::nullopt);
}

std::shared_ptr<StoreQueue> EventBus::install_store() {
  std::lock_guard slot(store_mutex_);
  if (store_) return nullptr;
  auto queue = std::make_shared<StoreQueue>();
  store_ = std::make_shared<StoreLink>(queue);
  return queue;
}

void EventBus::detach_store() {
  std::lock_guard slot(store_mutex_);
  // store_lost_ is set only when a store was attached, so detaching with none keeps
  // emit_confirmed_event returning true.
  if (store_) store_lost_ = true;
  store_.reset();
}

std::size_t EventBus::store_waiting() {
  std::shared_ptr<StoreLink> store;
  {
    std::lock_guard slot(store_mutex_);
    store = store_;
  }
  // The queue is asked outside the slot lock, on the copied link.
  return store ? store->queue->waiting() : 0;
}

}  // namespace vantorelle
