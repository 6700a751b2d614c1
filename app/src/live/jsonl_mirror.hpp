// The JSON-lines mirror: a live copy of the run's event log at `output.jsonl` for outside tools,
// each line exactly as events.jsonl has it. When the mirror starts it is emptied and given every
// whole line the log already holds, so that after a resume, and after a crash that left the
// mirror ahead of or behind the log, it holds the whole log again. Handed to the operating system
// after every event but never synced (only events.jsonl is durable).
//
// A failed write never stops the run: the mirror stops instead, for good. Its file is cut back
// to the end of its last whole line (where the file system still allows it) and one warning says
// at which event the mirror stopped and why.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "error_chain.hpp"
#include "events/events.hpp"
#include "platform/io_result.hpp"
#include "util/channel.hpp"

namespace vantorelle {

// The file under the mirror: the real file, or in tests one that fills up.
class MirrorFile {
 public:
  virtual ~MirrorFile() = default;
  // Appends all of `bytes`; a failure may come after part of them was stored.
  virtual platform::IoResult<void> append(std::string_view bytes) = 0;
  virtual platform::IoResult<std::uint64_t> size() = 0;
  virtual platform::IoResult<void> cut(std::uint64_t length) = 0;
};

// Writes the mirror's lines into its file until the first failure, and reports that failure.
class JsonlMirrorWriter {
 public:
  // `shown` and `log_shown` name the file and the event log in the warning; `warn` takes the
  // warning's whole line.
  JsonlMirrorWriter(std::unique_ptr<MirrorFile> file, std::string shown, std::string log_shown,
                    std::function<void(std::string_view)> warn);

  // Appends whole lines, each ending in "\n" and starting as the log's lines start, with
  // {"seq":N. Nothing once the mirror has stopped.
  void write(std::string_view lines);
  bool stopped() const { return stopped_; }

 private:
  void stop(std::string_view lines, const IoError& error);

  std::unique_ptr<MirrorFile> file_;
  std::string shown_;
  std::string log_shown_;
  std::function<void(std::string_view)> warn_;
  std::uint64_t whole_ = 0;  // bytes of the whole lines written
  bool stopped_ = false;
};

// Creates the file's missing parent directories, creates or empties the file, copies into it the
// whole lines of the event log `log` (none when it does not exist) and starts the mirror thread,
// which ends when the subscription closes. The log must not grow meanwhile: call this before the
// event store is attached. A failure names the file: "opening JSON-lines mirror {path}" over the
// file system's text.
AppResult<std::jthread> start_jsonl_mirror(Receiver<SharedEvent> events,
                                           const std::filesystem::path& path,
                                           const std::filesystem::path& log,
                                           std::function<void(std::string_view)> warn);

}  // namespace vantorelle
