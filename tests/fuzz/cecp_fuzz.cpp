// What a CECP engine writes: "feature" lines (with the options they declare) and thinking lines.
#include <optional>
#include <string>

#include "engine/cecp_text.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  const std::string_view text = fuzz::as_text(data, size);
  std::optional<std::string> pv;
  fuzz::for_each_line(text, [&](std::string_view line) {
    for (const FeaturePair& pair : parse_feature_line(line)) {
      fuzz::require(!pair.key.empty(), "a feature has a key");
      if (pair.key == "option") (void)parse_option_feature(pair.value);
    }
    (void)parse_option_feature(line);
    if (auto eval = parse_thinking_line(line, pv)) pv = eval->pv;
  });
  return 0;
}
