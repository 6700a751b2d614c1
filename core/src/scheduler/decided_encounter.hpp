// DecidedEncounter: one encounter of a knockout whose winner is known, the only result a knockout
// adds to the scores: who went through and who went out.
#pragma once

#include <cstdint>

namespace vantorelle {

struct DecidedEncounter {
  std::uint32_t round = 0;    // the knockout round the encounter belongs to, from 1
  std::uint64_t through = 0;  // participant indexes
  std::uint64_t out = 0;

  friend bool operator==(const DecidedEncounter&, const DecidedEncounter&) = default;
};

}  // namespace vantorelle
