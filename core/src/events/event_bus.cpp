#include "events/event_bus.hpp"

#include <algorithm>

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

SharedEvent EventBus::publish(Event event, bool& stored) {
  std::lock_guard publish(publish_mutex_);
  bool durable = is_durable(event.index());
  uint64_t seq = next_seq_.fetch_add(1);
  auto elapsed = std::chrono::steady_clock::now() - created_;
  auto t_ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  auto logged = std::make_shared<const LoggedEvent>(LoggedEvent{
      seq, static_cast<uint64_t>(std::max<int64_t>(t_ms, 0)), wall_clock_ms(), std::move(event)});
  if (feed_store(logged, durable, stored)) fan_out_event(logged);
  return logged;
}

bool EventBus::feed_store(const SharedEvent& event, bool durable, bool& stored) {
  std::shared_ptr<StoreLink> store;
  {
    std::lock_guard slot(store_mutex_);
    store = store_;
    stored = !store_lost_;
  }
  if (!store) return true;
  if (!store->queue->push(event, durable)) {
    // The writer has ended after a failure: the bus goes on without a store.
    detach_store();
    stored = false;
    return !durable;
  }
  // A writer that failed on this event never confirms it.
  stored = !durable || store->queue->wait_synced(event->seq);
  return stored;
}

void EventBus::fan_out_event(const SharedEvent& event) {
  std::lock_guard lock(subscribers_mutex_);
  std::erase_if(subscribers_, [&](Sender<SharedEvent>& s) { return !s.send(event); });
}

Receiver<SharedEvent> EventBus::subscribe_events() {
  auto [sender, receiver] = make_unbounded_channel<SharedEvent>();
  std::lock_guard lock(subscribers_mutex_);
  subscribers_.push_back(std::move(sender));
  return std::move(receiver);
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
  if (store_) store_lost_ = true;
  store_.reset();
}

}  // namespace vantorelle
