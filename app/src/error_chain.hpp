// The error a command returns to main (the core's ChainedError), how main reports it, and the
// context phrases commands put above the failures of loading and probing.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "chained_failure.hpp"
#include "error.hpp"

namespace vantorelle {

// A command's error is the one chained error of the core.
using AppError = ChainedError;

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
