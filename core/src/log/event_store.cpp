/*
 * Runs a run's event log on its own thread and keeps the shared record of what became durable.
 * attach_event_store installs the bus's store queue and starts one jthread on
 * run_event_log_writer, which takes batches from the queue and hands each to write_batch: append,
 * flush, and at most one sync per batch. A durable event is recorded in PersistenceHealth first,
 * then confirmed to the queue. On the first failure the writer records and reports it, requests a
 * stop, fails the queue and ends; EventStore's destructor detaches the store before joining so the
 * writer can end.
 */
#include "log/event_store.hpp"

#include <fmt/format.h>

#include <system_error>
#include <vector>

#include "log/output_dir.hpp"
#include "platform/path_text.hpp"
#include "platform/standard_error.hpp"
#include "platform/thread_name.hpp"

namespace vantorelle {
namespace {

// Moved whole into the writer thread, so the sink is used and destroyed only there; a
// FileEventSink flushes what is still buffered when it is destroyed.
struct WriterContext {
  std::shared_ptr<StoreQueue> queue;
  std::unique_ptr<EventSink> sink;
  std::filesystem::path log_path;
  std::shared_ptr<PersistenceHealth> health;
  std::shared_ptr<RunControl> control;
};

// Names the event whose step failed, which may be later than the last durable one.
struct WriteFailure {
  std::string text;
  uint64_t seq = 0;
};

// Writes the events the writer took together, in order, and syncs once after the last durable one
// among them, which makes it and every line before it durable; each durable one is confirmed
// then. The first failure, naming its event, when a step fails.
std::optional<WriteFailure> write_batch(EventSink& sink, PersistenceHealth& health,
                                        StoreQueue& queue, const std::vector<StoreItem>& batch,
                                        std::string& line) {
  const bool per_batch = sink.flushes_per_batch();
  // Ends at the index of the last durable event: durable flags F,T,F,T give sync_at = 3, and the
  // one sync there also makes the durable event at index 1 durable.
  std::size_t sync_at = batch.size();  // past the end: nothing to sync
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (batch[i].durable) sync_at = i;
  }
  // The first event appended and not yet flushed, when there is one.
  bool pending = false;
  // A failed flush is reported under this seq, the earliest event that flush was to carry.
  uint64_t unflushed = 0;
  auto flush = [&](uint64_t seq) -> std::optional<WriteFailure> {
    pending = false;
    if (auto r = sink.flush_event_sink(); !r) {
      return WriteFailure{fmt::format("flushing event {}: {}", seq, r.error()), seq};
    }
    return std::nullopt;
  };
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const LoggedEvent& e = *batch[i].event;
    line.clear();
    if (auto r = append_logged_event(line, e); !r) {
      return WriteFailure{fmt::format("serializing event {}: {}", e.seq, r.error().message), e.seq};
    }
    if (auto r = sink.append_event_line(line); !r) {
      return WriteFailure{fmt::format("writing event {}: {}", e.seq, r.error()), e.seq};
    }
    if (!pending) unflushed = e.seq;
    pending = true;
    // A per-batch sink only buffers lines until sync_at or the batch's end: with four events and
    // sync_at = 1, one flush (under index 0's seq) comes before the sync, and indexes 2 and 3 are
    // flushed together after the loop. Any other sink is flushed after every line.
    if (per_batch && i != sync_at) continue;
    if (auto failed = flush(unflushed)) return failed;
    if (i != sync_at) continue;
    if (auto r = sink.sync_event_sink(); !r) {
      return WriteFailure{fmt::format("syncing event {}: {}", e.seq, r.error()), e.seq};
    }
    // Health is updated before the queue releases the publisher, so last_durable_seq already
    // covers this event by then.
    health.record_durable(e.seq);
    queue.synced(e.seq);
  }
  if (pending) return flush(unflushed);
  return std::nullopt;
}

void run_event_log_writer(WriterContext context) {
  platform::set_current_thread_name("event-log");
  std::string line;
  line.reserve(256);
  std::vector<StoreItem> batch;
  // take returns false once the store is detached and the queue drained, which ends the thread
  // normally.
  while (context.queue->take(batch)) {
    auto failure = write_batch(*context.sink, *context.health, *context.queue, batch, line);
    if (!failure) {
      context.queue->written();
      continue;
    }
    context.health->record_failure(context.log_path, failure->text, failure->seq);
    platform::write_standard_error(
        fmt::format("error: event-store failure at {} sequence {}: {}; stopping safely\n",
                    context.log_path.string(), failure->seq, failure->text));
    context.control->request_stop(kPersistenceFailureCause);
    // Publishers learn of the failure only now, after the report, and what is still queued is
    // dropped.
    context.queue->fail();
    return;
  }
}

}  // namespace

std::optional<uint64_t> PersistenceHealth::last_durable_seq() const {
  std::lock_guard lock(mutex_);
  return last_durable_seq_;
}

std::optional<PersistenceFailure> PersistenceHealth::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void PersistenceHealth::record_durable(uint64_t seq) {
  std::lock_guard lock(mutex_);
  last_durable_seq_ = seq;
}

void PersistenceHealth::record_failure(std::filesystem::path path, std::string message,
                                       uint64_t sequence) {
  std::lock_guard lock(mutex_);
  // Only the first failure is kept; it takes last_durable_seq_ under the same lock as
  // record_durable, so the two agree.
  if (failure_) return;
  failure_ = PersistenceFailure{last_durable_seq_, std::move(path), std::move(message), sequence};
}

EventStore::~EventStore() {
  // A store that was joined or moved from has no writer to stop.
  if (!writer_.joinable()) return;
  // Without the detach, the writer would keep waiting in take while the bus lives, and the join
  // below would never return; a bus that is already gone needs no detach.
  if (auto bus = bus_.lock()) bus->detach_store();
  writer_.join();
}

std::shared_ptr<const PersistenceHealth> EventStore::join_event_log_writer() {
  if (writer_.joinable()) writer_.join();
  return health_;
}

Result<EventStore> attach_event_store(const std::shared_ptr<EventBus>& bus,
                                      const std::filesystem::path& dir,
                                      std::shared_ptr<RunControl> control) {
  if (auto created = create_output_dir(dir); !created) return std::unexpected(created.error());
  std::filesystem::path log_path = dir / kEventLogFileName;
  auto sink = open_event_log_sink(log_path);
  if (!sink) {
    return std::unexpected(
        std::move(sink.error()).with_context(fmt::format("opening {}", path_display(log_path))));
  }
  return attach_event_store(bus, std::move(*sink), std::move(log_path), std::move(control));
}

Result<EventStore> attach_event_store(const std::shared_ptr<EventBus>& bus,
                                      std::unique_ptr<EventSink> sink,
                                      std::filesystem::path log_path,
                                      std::shared_ptr<RunControl> control) {
  auto queue = bus->install_store();
  // install_store gives nothing while another store is attached.
  if (!queue) return std::unexpected(CoreError::config("an event store is already attached"));
  auto health = std::make_shared<PersistenceHealth>();
  WriterContext context{std::move(queue), std::move(sink), std::move(log_path), health,
                        std::move(control)};
  // Starting the thread may throw std::system_error; the installed queue is then detached again,
  // so a later attach can succeed.
  try {
    std::jthread writer(run_event_log_writer, std::move(context));
    return EventStore(bus, std::move(health), std::move(writer));
  } catch (const std::system_error& e) {
    bus->detach_store();
    return std::unexpected(CoreError::from_error_code(e.code()));
  }
}

std::optional<PersistenceFailure> persistence_failure(const PersistenceHealth& health) {
  return health.failure();
}

std::string format_persistence_failure(const PersistenceFailure& failure) {
  std::string last_durable =
      failure.last_durable_seq ? std::to_string(*failure.last_durable_seq) : "none";
  return fmt::format(
      "event-store failure at {} (sequence {}; last durable sequence {}): {}. The run stopped and "
      "must be resumed from the durable event log.",
      failure.path.string(), failure.sequence, last_durable, failure.message);
}

}  // namespace vantorelle
