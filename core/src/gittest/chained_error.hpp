// The failure of a git revision test step: an outermost message and the causes beneath it.
#pragma once

#include <expected>

#include "chained_failure.hpp"

namespace vantorelle {

template <typename T>
using GitResult = std::expected<T, ChainedError>;

}  // namespace vantorelle
