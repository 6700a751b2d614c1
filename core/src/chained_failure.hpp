// ChainedError: a failure told as an outermost message and the causes beneath it, outermost
// first. It is the one error that carries a chain of causes: steps whose errors are kept as text
// (a Git call, a build, a worker exchange) return it, and every command returns it to main, where
// it is printed as a report. Context phrases ("loading {}") are added on the way up; a core error
// contributes the phrases it gathered and then its own text, which for an I/O failure is the
// operating system's own words alone, without the error number a person cannot act on.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "error.hpp"

namespace vantorelle {

class ChainedError {
 public:
  explicit ChainedError(std::string message) : chain_{std::move(message)} {}

  static ChainedError message(std::string text) { return ChainedError(std::move(text)); }
  // `phrase` over the operating system's error.
  static ChainedError context(std::string phrase, const IoError& cause) {
    return io(cause).with_context(std::move(phrase));
  }
  static ChainedError io(const IoError& error) { return ChainedError(error.system_text()); }
  // The phrases `error` gathered, then its text (the operating system's words alone for an I/O
  // failure).
  static ChainedError from_core(const CoreError& error);

  // This error as the cause of a new outermost message.
  ChainedError with_context(std::string phrase) &&;

  // The outermost message first, then each cause.
  const std::vector<std::string>& chain() const { return chain_; }

  // The message and its causes on one line, joined by ": ".
  std::string one_line() const;

 private:
  std::vector<std::string> chain_;
};

template <typename T>
using ChainedResult = std::expected<T, ChainedError>;

}  // namespace vantorelle
