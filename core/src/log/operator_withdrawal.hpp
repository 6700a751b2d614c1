// The engines that resume carries over as withdrawn: read from the operator actions of a log.
#pragma once

#include <optional>
#include <string>

#include "events/events.hpp"

namespace vantorelle {

struct OperatorWithdrawal {
  std::string engine;
  std::string reason;
  friend bool operator==(const OperatorWithdrawal&, const OperatorWithdrawal&) = default;
};

// The engine and reason of an operator action "withdraw" or "disqualify" (exactly so); nothing
// for every other event. An action that names no engine may carry it in its reason as
// "{engine}:{reason}" (split at the first ":", both parts trimmed); without a ":", or with an
// empty engine, it gives nothing.
std::optional<OperatorWithdrawal> operator_withdrawal(const Event& event);

}  // namespace vantorelle
