// The error a command returns to main: a message with the chain of causes beneath it, outermost
// first. Context phrases ("loading {}") are added on the way up; a core error contributes the
// phrases it gathered and then its own text, which for an I/O failure is the operating-system
// error alone.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "chained_failure.hpp"
#include "error.hpp"

namespace vantorelle {

class AppError {
 public:
  explicit AppError(std::string message) : chain_{std::move(message)} {}
  static AppError from_core(const CoreError& error);
  static AppError from_chain(ChainedError error);

  // This error as the cause of a new outermost message.
  AppError with_context(std::string phrase) &&;

  // The outermost message first, then each cause.
  const std::vector<std::string>& chain() const { return chain_; }

 private:
  std::vector<std::string> chain_;
};

template <typename T>
using AppResult = std::expected<T, AppError>;

// The text after "Error: ": the outermost message, then a blank line, "Caused by:" and one line
// per cause (indented by four spaces when alone, else numbered from 0 in five columns and a colon);
// further lines of a cause stay under its first, and line breaks that end a message are dropped.
std::string format_error_report(const AppError& error);

// "loading {path}", the path as given (bytes that are not UTF-8 shown as U+FFFD).
std::string loading_phrase(const std::filesystem::path& path);

// The failure of loading the tournament specification at `path`, under the phrase "loading {path}".
template <typename T>
AppResult<T> context_loading_path(Result<T> result, const std::filesystem::path& path) {
  if (result) return std::move(*result);
  return std::unexpected(AppError::from_core(result.error()).with_context(loading_phrase(path)));
}

// "probing '{command}'", the engine command as given (bytes that are not UTF-8 shown as U+FFFD).
std::string probing_phrase(std::string_view command);

// The failure of probing the engine started by `command`, under the phrase "probing '{command}'".
template <typename T>
AppResult<T> context_probing_engine(Result<T> result, std::string_view command) {
  if (result) return std::move(*result);
  return std::unexpected(AppError::from_core(result.error()).with_context(probing_phrase(command)));
}

}  // namespace vantorelle
