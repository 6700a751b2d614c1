// What a UCI engine writes: each line an "option" declaration, an "info" line of a search or a
// "bestmove" line the compliance test checks; the whole text as a benchmark's printout.
#include "diagnostics/benchmark_figures.hpp"
#include "diagnostics/compliance.hpp"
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
    (void)check_bestmove_legal(line);
  });
  (void)eval.result();
  (void)find_benchmark_number(text, kNodesLabels);
  (void)find_benchmark_number(text, kNpsLabels);
  return 0;
}
