// One event-log line: the plain scanner and the full reader agree on it (the same event or the
// same failure, message and place), and a decoded event, written again and decoded, is the same
// event.
#include "events/events.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  std::string_view text = fuzz::as_text(data, size);
  auto tree = decode_logged_event_via_tree(text);
  auto event = decode_logged_event(text);
  fuzz::require(event.has_value() == tree.has_value(), "the scanner and the tree agree to read");
  if (auto scanned = scan_logged_event(text)) {
    fuzz::require(tree.has_value(), "the scanner takes only lines the tree reads");
    fuzz::require(*scanned == *tree, "the scanner reads the same event as the tree");
  }
  if (!event) {
    fuzz::require(event.error() == tree.error(), "a refused line gives the tree's failure");
    return 0;
  }
  fuzz::require(*event == *tree, "a decoded line is the tree's event");
  auto line = serialize_logged_event(*event);
  fuzz::require(line.has_value(), "a decoded event can be written");
  auto again = decode_logged_event(*line);
  fuzz::require(again.has_value(), "a written event line decodes");
  fuzz::require(*again == *event, "a written event line decodes to the same event");
  return 0;
}
