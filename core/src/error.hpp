// CoreError: the one error value of the core library.
//
// Every fallible core operation returns std::expected<T, CoreError>. The display text of each
// variant is fixed because it reaches users unchanged; only Io carries a cause (the I/O error).
// Phrases naming what was being done, and on which file, may be added on the way up; they are
// shown above the error in its chain and leave its display text alone.
#pragma once

#include <fmt/format.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace vantorelle {

// How the structural form of an error is laid out: on one line, or each field on its own
// indented line.
enum class DebugLayout { Compact, Pretty };

// An operating-system I/O failure: either an errno value, shown with the system's own text and
// its code, or a fixed message of a kind the OS does not name (invalid UTF-8, for example). A
// failure that knows which of several steps failed carries that step ("working directory
// '/engines'"), and is then shown as the step and the system's text alone.
class IoError {
 public:
  enum class Kind {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    WouldBlock,
    InvalidInput,
    InvalidData,
    TimedOut,
    WriteZero,
    Interrupted,
    Unsupported,
    UnexpectedEof,
    OutOfMemory,
    BrokenPipe,
    Other,
  };

  static IoError from_errno(int code);
  static IoError from_error_code(const std::error_code& ec);
  static IoError custom(Kind kind, std::string message);
  // The error of the calling thread's errno.
  static IoError last_os_error();

  // This failure as the failure of `step`, what was being tried when the system refused.
  IoError in_step(std::string step) &&;

  std::optional<int> os_code() const { return os_code_; }
  Kind kind() const { return kind_; }
  // "No such file or directory (os error 2)" or the custom message; with a step,
  // "working directory '/engines': No such file or directory".
  std::string display() const;
  // What the operating system said, without its error number, as a person is shown it: "No such
  // file or directory", or with a step "working directory '/engines': No such file or directory".
  std::string system_text() const;
  // Structural form: Os { code: 2, kind: NotFound, message: "..." } or Custom { kind: .., error:
  // ".." }.
  std::string debug(DebugLayout layout = DebugLayout::Compact) const;

  friend bool operator==(const IoError&, const IoError&) = default;

 private:
  IoError(std::optional<int> code, Kind kind, std::string message)
      : os_code_(code), kind_(kind), message_(std::move(message)) {}

  std::optional<int> os_code_;
  Kind kind_;
  std::string message_;
  std::string step_;
};

std::string_view io_error_kind_name(IoError::Kind kind);

class CoreError {
 public:
  enum class Kind { Config, Io, Engine, Chess, Opening, Log };

  static CoreError config(std::string text) { return CoreError(Kind::Config, std::move(text)); }
  static CoreError chess(std::string text) { return CoreError(Kind::Chess, std::move(text)); }
  static CoreError opening(std::string text) { return CoreError(Kind::Opening, std::move(text)); }
  static CoreError log(std::string text) { return CoreError(Kind::Log, std::move(text)); }
  static CoreError engine(std::string engine_name, std::string detail);
  // An OS failure passes up unchanged.
  CoreError(IoError io) : payload_(std::move(io)) {}  // NOLINT: implicit on purpose
  static CoreError from_errno(int code) { return CoreError(IoError::from_errno(code)); }
  static CoreError last_os_error() { return CoreError(IoError::last_os_error()); }
  static CoreError from_error_code(const std::error_code& ec) {
    return CoreError(IoError::from_error_code(ec));
  }

  Kind kind() const { return kind_; }
  // The text payload of Config, Chess, Opening and Log; the detail of Engine; empty for Io.
  const std::string& text() const;
  // Engine only: the engine's display name (empty otherwise).
  const std::string& engine_name() const;
  // Io only.
  const IoError* io_error() const { return std::get_if<IoError>(&payload_); }
  // The cause in an error chain: the I/O error for Io, nothing for every other variant.
  const IoError* source() const { return io_error(); }

  // This error under `phrase` ("creating output directory out"), which becomes the outermost
  // of its contexts.
  CoreError with_context(std::string phrase) &&;
  // The phrases added on the way up, outermost first.
  const std::vector<std::string>& contexts() const { return contexts_; }

  std::string display() const;
  std::string debug(DebugLayout layout = DebugLayout::Compact) const;

  friend bool operator==(const CoreError&, const CoreError&) = default;

 private:
  struct EnginePayload {
    std::string engine;
    std::string detail;
    friend bool operator==(const EnginePayload&, const EnginePayload&) = default;
  };
  CoreError(Kind kind, std::string text) : kind_(kind), payload_(std::move(text)) {}

  Kind kind_ = Kind::Io;
  std::variant<std::string, IoError, EnginePayload> payload_;
  std::vector<std::string> contexts_;
};

// An Engine error holding copies of the engine's name and the failure's text.
CoreError new_engine_error(std::string_view engine, std::string_view detail);

template <typename T>
using Result = std::expected<T, CoreError>;

}  // namespace vantorelle

template <>
struct fmt::formatter<vantorelle::CoreError> : fmt::formatter<std::string_view> {
  auto format(const vantorelle::CoreError& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.display(), ctx);
  }
};

template <>
struct fmt::formatter<vantorelle::IoError> : fmt::formatter<std::string_view> {
  auto format(const vantorelle::IoError& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.display(), ctx);
  }
};
