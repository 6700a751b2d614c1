// EPD and FEN suites: one position per line, with counters or EPD operations.
#include "fuzz_support.hpp"
#include "openings/epd_suite.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  (void)read_epd_suite(fuzz::write_scratch("suite.epd", fuzz::as_text(data, size)));
  return 0;
}
