// `tc` texts. A session control written as its PGN value is itself a `tc` text that reads back
// to the same periods, as long as its times stay below 2^50 ms (about 35,000 years): seconds are
// read through a double, which beyond that no longer holds every millisecond.
#include <algorithm>

#include "clock/time_control.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  auto tc = parse_time_control(fuzz::as_text(data, size));
  if (!tc) return 0;
  const std::string text = format_time_control(*tc);
  (void)scale_time_control(*tc, 0.5);
  if (!tc->session()) return 0;
  constexpr std::uint64_t kExactMs = std::uint64_t{1} << 50;
  if (std::ranges::any_of(tc->session()->periods, [](const TimeControlPeriod& p) {
        return p.base_ms >= kExactMs || p.increment_ms >= kExactMs;
      })) {
    return 0;
  }
  auto again = parse_time_control(text);
  fuzz::require(again.has_value(), "a written session control reads back");
  fuzz::require(*again == *tc, "a written session control reads back equal");
  return 0;
}
