// A failure told as an outermost message and the causes beneath it, for the steps whose errors
// are kept as text (a Git call, a build, a worker exchange) rather than returned to main.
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

  // The message and its causes on one line, joined by ": ".
  std::string one_line() const {
    std::string line;
    for (const std::string& part : chain) {
      if (!line.empty()) line += ": ";
      line += part;
    }
    return line;
  }
};

template <typename T>
using ChainedResult = std::expected<T, ChainedError>;

}  // namespace vantorelle
