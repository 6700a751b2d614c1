// BackupError: the failure of backup, verification and pruning work, as the user reads it.
//
// Most failures are one message. Some put a phrase naming what was being done ("copying {}",
// "backup file is missing: {}") above the operating-system error that caused it, and some pass
// the operating-system error up alone.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "error.hpp"

namespace vantorelle {

struct BackupError {
  std::string message;
  std::optional<IoError> cause{};

  // The operating-system error alone: its own text is the message.
  static BackupError io(const IoError& error) { return BackupError{error.system_text()}; }
  static BackupError context(std::string phrase, IoError error) {
    return BackupError{std::move(phrase), std::move(error)};
  }

  friend bool operator==(const BackupError&, const BackupError&) = default;
};

template <typename T>
using BackupResult = std::expected<T, BackupError>;

}  // namespace vantorelle
