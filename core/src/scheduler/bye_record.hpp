// ByeRecord: one bye awarded in a Swiss round. The scheduler queues them, the run loop scores and
// logs them, and the tie-break engine reads them back.
#pragma once

#include <cstdint>

namespace vantorelle {

struct ByeRecord {
  std::uint64_t participant = 0;  // index in participant order
  double points = 0.0;
  std::uint32_t round = 0;

  friend bool operator==(const ByeRecord&, const ByeRecord&) = default;
};

}  // namespace vantorelle
