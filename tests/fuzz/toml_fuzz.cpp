// The TOML reader, and the rendering of its failures with the offending line and carets.
#include "fuzz_support.hpp"
#include "util/toml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  const std::string_view text = fuzz::as_text(data, size);
  auto document = toml::parse(text);
  if (!document) {
    const std::string rendered = toml::render_error(text, document.error());
    fuzz::require(!rendered.empty() && rendered.back() == '\n', "rendered failure ends a line");
    return 0;
  }
  fuzz::require(document->is_table() && !document->span, "the root is a table without a span");
  return 0;
}
