#include "chained_failure.hpp"

namespace vantorelle {

// An operating-system failure is told once, in the system's own words, beneath what was being
// done when it came.
ChainedError ChainedError::from_core(const CoreError& error) {
  const IoError* io = error.io_error();
  ChainedError chained(io != nullptr ? io->system_text() : error.display());
  chained.chain_.insert(chained.chain_.begin(), error.contexts().begin(), error.contexts().end());
  return chained;
}

ChainedError ChainedError::with_context(std::string phrase) && {
  chain_.insert(chain_.begin(), std::move(phrase));
  return std::move(*this);
}

std::string ChainedError::one_line() const {
  std::string line;
  for (const std::string& part : chain_) {
    if (!line.empty()) line += ": ";
    line += part;
  }
  return line;
}

}  // namespace vantorelle
