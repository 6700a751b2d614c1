/*
 * Takes the withdrawn or disqualified engine from an OperatorAction, using its engine field when
 * present and otherwise a name before a colon in the reason.
 */
#include "log/operator_withdrawal.hpp"

#include <string_view>

#include "util/unicode.hpp"

namespace vantorelle {

std::optional<OperatorWithdrawal> operator_withdrawal(const Event& event) {
  const auto* action = std::get_if<OperatorAction>(&event);
  if (action == nullptr || (action->action != "withdraw" && action->action != "disqualify")) {
    return std::nullopt;
  }
  if (action->engine) return OperatorWithdrawal{*action->engine, action->reason};
  std::string_view reason = action->reason;
  // Split at the first colon: "alpha: lost on time: twice" gives the engine "alpha" and the reason
  // "lost on time: twice".
  size_t colon = reason.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view engine = trim_white_space(reason.substr(0, colon));
  if (engine.empty()) return std::nullopt;
  return OperatorWithdrawal{std::string(engine),
                            std::string(trim_white_space(reason.substr(colon + 1)))};
}

}  // namespace vantorelle
