// An engine's answer to a genfens request, one line at a time.
#include "engine/genfens.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  const EngineProfile profile{.name = "engine", .cmd = "engine"};
  const std::string_view text = fuzz::as_text(data, size);
  // Counts the openings read so far; each line is read with this count, and the checks below
  // require any opening it yields to carry it.
  std::size_t index = 0;
  fuzz::for_each_line(text, [&](std::string_view line) {
    // Only a line that is read and yields an opening advances the count; a refused line, or one
    // read without an opening, leaves it unchanged.
    if (auto opening = read_genfens_line(line, profile, index); opening && *opening) {
      fuzz::require((*opening)->index == index, "openings are numbered in order");
      fuzz::require((*opening)->fen.has_value(), "a genfens opening has its FEN");
      ++index;
    }
  });
  return 0;
}
