// EventStore: makes a run's events durable.
//
// Attached once to the run's bus, it receives every published event through the bus's store
// queue on one thread, "event-log", which takes the events gathered since its last wake-up,
// appends their lines to events.jsonl in order and flushes them; a durable kind is synced to disk
// (with every line before it) and then acknowledged to its waiting publisher at once. Durable
// events taken together share one sync, after the last of them. The first failure is recorded,
// reported on standard error and turned into a stop of the run with the cause
// "persistence-failure"; the writer then ends, and what was still queued is dropped (durable
// publishers get no acknowledgement, so those events never reach a live consumer).
//
// Order of a run: subscribe the live consumers, attach the store, run, release the bus (the
// writer drains what is queued and ends), join the consumers, join_event_log_writer, and fail the
// command with format_persistence_failure when a failure was recorded. The writer cannot end
// while the bus lives, so joining before releasing the bus would wait forever; a store dropped
// without being joined therefore detaches itself from the bus first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "error.hpp"
#include "events/event_bus.hpp"
#include "log/event_sink.hpp"
#include "run_control/control.hpp"

namespace vantorelle {

struct PersistenceFailure {
  std::optional<uint64_t> last_durable_seq;  // at the moment of the failure
  std::filesystem::path path;                // of the log
  std::string message;                       // "writing event {seq}: {error}" and the like
  uint64_t sequence = 0;                     // of the event that failed
  friend bool operator==(const PersistenceFailure&, const PersistenceFailure&) = default;
};

// Shared by the writer and the store's owner.
class PersistenceHealth {
 public:
  // The seq of the last durable event synced to disk.
  std::optional<uint64_t> last_durable_seq() const;
  std::optional<PersistenceFailure> failure() const;

  void record_durable(uint64_t seq);
  // Keeps only the first failure; the last durable seq is taken at this moment.
  void record_failure(std::filesystem::path path, std::string message, uint64_t sequence);

 private:
  mutable std::mutex mutex_;
  std::optional<uint64_t> last_durable_seq_;
  std::optional<PersistenceFailure> failure_;
};

class EventStore {
 public:
  EventStore(std::weak_ptr<EventBus> bus, std::shared_ptr<PersistenceHealth> health,
             std::jthread writer)
      : bus_(std::move(bus)), health_(std::move(health)), writer_(std::move(writer)) {}
  EventStore(EventStore&&) noexcept = default;
  EventStore& operator=(EventStore&&) = delete;
  ~EventStore();

  // Waits until the writer has ended: once the bus is released and the queue drained, or right
  // after a failure.
  std::shared_ptr<const PersistenceHealth> join_event_log_writer();

 private:
  std::weak_ptr<EventBus> bus_;
  std::shared_ptr<PersistenceHealth> health_;
  std::jthread writer_;
};

// Creates `dir` when missing, opens its "events.jsonl" (see open_event_log_sink) and starts the
// writer. Fails with the I/O error of those steps, or with the configuration error "an event
// store is already attached".
Result<EventStore> attach_event_store(const std::shared_ptr<EventBus>& bus,
                                      const std::filesystem::path& dir,
                                      std::shared_ptr<RunControl> control);

// The same over any sink; `log_path` names the log in failure reports.
Result<EventStore> attach_event_store(const std::shared_ptr<EventBus>& bus,
                                      std::unique_ptr<EventSink> sink,
                                      std::filesystem::path log_path,
                                      std::shared_ptr<RunControl> control);

std::optional<PersistenceFailure> persistence_failure(const PersistenceHealth& health);

// What the command fails with after a store failure.
std::string format_persistence_failure(const PersistenceFailure& failure);

}  // namespace vantorelle
