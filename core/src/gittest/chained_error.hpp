// The failure of a git revision test step: an outermost message and the causes beneath it.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "error.hpp"

namespace vantorelle {

struct ChainedError {
  std::vector<std::string> chain;  // outermost first

  static ChainedError message(std::string text) { return {{std::move(text)}}; }
  // `phrase` over the operating system's error.
  static ChainedError context(std::string phrase, const IoError& cause) {
    return {{std::move(phrase), cause.display()}};
  }
  static ChainedError io(const IoError& error) { return {{error.display()}}; }
};

template <typename T>
using GitResult = std::expected<T, ChainedError>;

}  // namespace vantorelle
