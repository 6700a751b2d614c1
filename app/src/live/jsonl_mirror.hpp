// The JSON-lines mirror: a live copy of the run's events at `output.jsonl` for outside tools,
// each line exactly as events.jsonl has it. Emptied when the mirror starts, so it holds only what
// this process published; handed to the operating system after every event but never synced
// (only events.jsonl is durable). Write failures are ignored: the mirror never stops a run.
#pragma once

#include <filesystem>
#include <thread>

#include "error_chain.hpp"
#include "events/events.hpp"
#include "util/channel.hpp"

namespace vantorelle {

// Creates the file's missing parent directories, creates or empties the file and starts the
// mirror thread, which ends when the subscription closes. A failure names the file:
// "opening JSON-lines mirror {path}" over the file system's text.
AppResult<std::jthread> start_jsonl_mirror(Receiver<SharedEvent> events,
                                           const std::filesystem::path& path);

}  // namespace vantorelle
