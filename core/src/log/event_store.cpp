#include "log/event_store.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <system_error>

#include "log/output_dir.hpp"
#include "platform/thread_name.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

struct WriterContext {
  Receiver<StoreMessage> messages;
  std::unique_ptr<EventSink> sink;
  std::filesystem::path log_path;
  std::shared_ptr<PersistenceHealth> health;
  std::shared_ptr<RunControl> control;
};

// Writes one message; the failure text when a step fails.
std::optional<std::string> write_message(EventSink& sink, PersistenceHealth& health,
                                         StoreMessage& message, std::string& line) {
  const LoggedEvent& e = *message.event;
  line.clear();
  if (auto r = append_logged_event(line, e); !r) {
    return fmt::format("serializing event {}: {}", e.seq, r.error().message);
  }
  if (auto r = sink.append_event_line(line); !r) {
    return fmt::format("writing event {}: {}", e.seq, r.error());
  }
  if (auto r = sink.flush_event_sink(); !r) {
    return fmt::format("flushing event {}: {}", e.seq, r.error());
  }
  if (!message.ack) return std::nullopt;
  if (auto r = sink.sync_event_sink(); !r) {
    return fmt::format("syncing event {}: {}", e.seq, r.error());
  }
  health.record_durable(e.seq);
  message.ack->send(EventAck{});
  return std::nullopt;
}

void run_event_log_writer(WriterContext context) {
  platform::set_current_thread_name("event-log");
  std::string line;
  line.reserve(128);
  while (auto message = context.messages.recv()) {
    auto failure = write_message(*context.sink, *context.health, *message, line);
    if (!failure) continue;
    uint64_t seq = message->event->seq;
    context.health->record_failure(context.log_path, *failure, seq);
    fmt::print(stderr, "error: event-store failure at {} sequence {}: {}; stopping safely\n",
               context.log_path.string(), seq, *failure);
    std::fflush(stderr);
    context.control->request_stop(kPersistenceFailureCause);
    // The channel is closed (dropping whatever is still queued) before this message's
    // acknowledgement goes unsent, so the publisher it wakes already finds the writer gone.
    { Receiver<StoreMessage> closing = std::move(context.messages); }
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
  if (failure_) return;
  failure_ = PersistenceFailure{last_durable_seq_, std::move(path), std::move(message), sequence};
}

EventStore::~EventStore() {
  if (!writer_.joinable()) return;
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
        std::move(sink.error())
            .with_context(fmt::format("opening {}", utf8_lossy(log_path.native()))));
  }
  return attach_event_store(bus, std::move(*sink), std::move(log_path), std::move(control));
}

Result<EventStore> attach_event_store(const std::shared_ptr<EventBus>& bus,
                                      std::unique_ptr<EventSink> sink,
                                      std::filesystem::path log_path,
                                      std::shared_ptr<RunControl> control) {
  auto messages = bus->install_store();
  if (!messages) return std::unexpected(CoreError::config("an event store is already attached"));
  auto health = std::make_shared<PersistenceHealth>();
  WriterContext context{std::move(*messages), std::move(sink), std::move(log_path), health,
                        std::move(control)};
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
