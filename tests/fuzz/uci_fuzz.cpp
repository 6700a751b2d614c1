// What a UCI engine writes: each line an "option" declaration and an "info" line of a search.
#include "engine/uci_option.hpp"
#include "engine/uci_text.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  const std::string_view text = fuzz::as_text(data, size);
  RunningEval eval;
  fuzz::for_each_line(text, [&](std::string_view line) {
    if (auto option = parse_uci_option(line)) {
      fuzz::require(!option->name.empty(), "an option has a name");
    }
    eval.update(line);
  });
  (void)eval.result();
  return 0;
}
