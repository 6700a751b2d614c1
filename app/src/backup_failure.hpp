// The backup commands' failures as the program reports them.
#pragma once

#include "backup/backup_error.hpp"
#include "error_chain.hpp"

namespace vantorelle {

// The message, with the operating-system error beneath it when there is one.
inline AppError backup_failure(const BackupError& error) {
  if (!error.cause) return AppError(error.message);
  return AppError::io(*error.cause).with_context(error.message);
}

// A core error under a phrase: an I/O failure shows only its own text (the lock's "another
// Vantorelle process ..." message), every other error its display and causes.
inline AppError under_phrase(std::string phrase, const CoreError& error) {
  const IoError* io = error.io_error();
  AppError cause = io ? AppError::io(*io) : AppError::from_core(error);
  return std::move(cause).with_context(std::move(phrase));
}

}  // namespace vantorelle
