// The event kinds whose fields have no typed record yet.
//
// Such an event keeps the members of its line as they were read (the envelope left out) and
// writes them back unchanged, so a log holding these kinds reads and passes through the store
// without losing anything. A kind leaves this list when it gets its own record and codec in
// events.cpp's kind table.
#pragma once

#include <cstddef>

#include "util/json.hpp"

namespace vantorelle {

template <size_t KindIndex>
struct UnmodelledEvent {
  json::Members fields;
  friend bool operator==(const UnmodelledEvent&, const UnmodelledEvent&) = default;
};

using TournamentStarted = UnmodelledEvent<0>;
using RunEnvironmentCaptured = UnmodelledEvent<1>;
using HumanPlayerRegistered = UnmodelledEvent<2>;
using HumanRoundGenerated = UnmodelledEvent<3>;
using HumanRoundPublished = UnmodelledEvent<4>;
using HumanAvailabilityChanged = UnmodelledEvent<5>;
using HumanResultRecorded = UnmodelledEvent<6>;
using HumanByeRecorded = UnmodelledEvent<7>;
using PairCompleted = UnmodelledEvent<12>;
using SprtUpdate = UnmodelledEvent<13>;
using ByeAwarded = UnmodelledEvent<14>;
using OperatorAction = UnmodelledEvent<15>;
using StandingsSnapshot = UnmodelledEvent<16>;
using TournamentFinished = UnmodelledEvent<17>;

}  // namespace vantorelle
