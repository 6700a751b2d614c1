// One event-log line: decoded into an event, written again and decoded, it is the same event.
#include "events/events.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  auto event = decode_logged_event(fuzz::as_text(data, size));
  if (!event) return 0;
  auto line = serialize_logged_event(*event);
  fuzz::require(line.has_value(), "a decoded event can be written");
  auto again = decode_logged_event(*line);
  fuzz::require(again.has_value(), "a written event line decodes");
  fuzz::require(*again == *event, "a written event line decodes to the same event");
  return 0;
}
