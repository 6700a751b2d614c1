// A whole events.jsonl: the reader, the state scan from its end, and the repair of a torn last
// line when the log is opened for appending. Repair keeps every event the reader accepted.
#include <filesystem>

#include "fuzz_support.hpp"
#include "log/event_log_reader.hpp"
#include "log/event_sink.hpp"
#include "log/output_dir.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  const auto path = fuzz::write_scratch(kEventLogFileName, fuzz::as_text(data, size));
  const auto dir = path.parent_path();
  const auto ignore = [](std::string_view) {};
  auto before = read_event_log(dir, ignore);
  auto state = event_log_state(dir);
  fuzz::require(state.has_value(), "the state of a readable file is known");
  if (before) {
    const bool finished =
        !before->empty() && std::holds_alternative<TournamentFinished>(before->back().event);
    fuzz::require((*state == LogState::Finished) == finished,
                  "the state scan agrees with the reader on a finished log");
  }
  { auto sink = open_event_log_sink(path); }
  auto after = read_event_log(dir, ignore);
  if (before) {
    fuzz::require(after.has_value(), "repair keeps a readable log readable");
    fuzz::require(*after == *before, "repair keeps every event");
  }
  return 0;
}
