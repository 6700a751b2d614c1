// The strict JSON reader; what it accepts, written compactly and read again, is the same tree.
#include <string>

#include "fuzz_support.hpp"
#include "util/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  auto value = json::parse(fuzz::as_text(data, size));
  if (!value) {
    (void)value.error().to_string();
    return 0;
  }
  for (json::Style style : {json::Style::Compact, json::Style::Pretty}) {
    std::string text;
    json::Writer(text, style).value(*value);
    auto again = json::parse(text);
    fuzz::require(again.has_value(), "written JSON reads back");
    fuzz::require(*again == *value, "written JSON reads back equal");
  }
  return 0;
}
