/*
 * Maps OS error numbers to IoError kinds and renders IoError and CoreError in two forms. display()
 * gives a one-line message, and debug() gives a structural form, compact or indented according to
 * DebugLayout. IoError holds an optional OS code, a kind, a message and an optional step.
 * CoreError holds a kind, a payload that is plain text or an engine name with a detail, and a list
 * of context phrases.
 */
#include "error.hpp"

#include <cerrno>
#include <cstring>

#include "util/text.hpp"

namespace vantorelle {
namespace {

// InvalidData, WriteZero and UnexpectedEof never come from an errno here; every unlisted errno
// gives Other.
IoError::Kind kind_of_errno(int code) {
  switch (code) {
    case ENOENT: return IoError::Kind::NotFound;
    case EACCES:
    case EPERM: return IoError::Kind::PermissionDenied;
    case EEXIST: return IoError::Kind::AlreadyExists;
    case EAGAIN: return IoError::Kind::WouldBlock;
    case EINVAL: return IoError::Kind::InvalidInput;
    case ETIMEDOUT: return IoError::Kind::TimedOut;
    case EINTR: return IoError::Kind::Interrupted;
    case ENOSYS:
    case EOPNOTSUPP: return IoError::Kind::Unsupported;
    case ENOMEM: return IoError::Kind::OutOfMemory;
    case EPIPE: return IoError::Kind::BrokenPipe;
    default: return IoError::Kind::Other;
  }
}

std::string os_message(int code) {
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not be in buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  // The text is copied into the returned string before buf goes out of scope.
  return text;
}

// One payload in the structural form: Name(payload), or on several lines when pretty.
std::string tuple_debug(std::string_view name, const std::string& payload, DebugLayout layout) {
  if (layout == DebugLayout::Compact) return fmt::format("{}({})", name, payload);
  // Compact gives Name(payload) on one line. Pretty puts the payload on its own line after a
  // four-space indent, followed by a comma, with the closing parenthesis on a line of its own.
  return fmt::format("{}(\n    {},\n)", name, indent_continuation(payload, 4));
}

}  // namespace

std::string_view io_error_kind_name(IoError::Kind kind) {
  switch (kind) {
    case IoError::Kind::NotFound: return "NotFound";
    case IoError::Kind::PermissionDenied: return "PermissionDenied";
    case IoError::Kind::AlreadyExists: return "AlreadyExists";
    case IoError::Kind::WouldBlock: return "WouldBlock";
    case IoError::Kind::InvalidInput: return "InvalidInput";
    case IoError::Kind::InvalidData: return "InvalidData";
    case IoError::Kind::TimedOut: return "TimedOut";
    case IoError::Kind::WriteZero: return "WriteZero";
    case IoError::Kind::Interrupted: return "Interrupted";
    case IoError::Kind::Unsupported: return "Unsupported";
    case IoError::Kind::UnexpectedEof: return "UnexpectedEof";
    case IoError::Kind::OutOfMemory: return "OutOfMemory";
    case IoError::Kind::BrokenPipe: return "BrokenPipe";
    case IoError::Kind::Other: return "Other";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "Other";
}

// Keeps the OS code together with the mapped kind and the OS's message.
IoError IoError::from_errno(int code) { return IoError(code, kind_of_errno(code), os_message(code)); }

IoError IoError::from_error_code(const std::error_code& ec) {
  // Only the system and generic categories carry errno values. Codes of any other category keep
  // their message, with kind Other and no OS code.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    return from_errno(ec.value());
  }
  return custom(Kind::Other, ec.message());
}

IoError IoError::custom(Kind kind, std::string message) {
  return IoError(std::nullopt, kind, std::move(message));
}

// Must be called right after the failing call, before anything else can overwrite errno.
IoError IoError::last_os_error() { return from_errno(errno); }

// Callable only on an rvalue; a second step replaces the first rather than adding to it.
IoError IoError::in_step(std::string step) && {
  step_ = std::move(step);
  return std::move(*this);
}

std::string IoError::display() const {
  // A step hides the OS code. Step "read" with message "m" gives "read: m", while with no step an
  // OS code 5 gives "m (os error 5)".
  if (!step_.empty()) return fmt::format("{}: {}", step_, message_);
  if (os_code_) return fmt::format("{} (os error {})", message_, *os_code_);
  return message_;
}

// Same as display(), except that the OS code is never shown.
std::string IoError::system_text() const {
  if (!step_.empty()) return fmt::format("{}: {}", step_, message_);
  return message_;
}

std::string IoError::debug(DebugLayout layout) const {
  const bool pretty = layout == DebugLayout::Pretty;
  auto kind = io_error_kind_name(kind_);
  if (os_code_) {
    if (pretty) {
      // The braces are doubled because fmt reads single braces as replacement fields.
      return fmt::format("Os {{\n    code: {},\n    kind: {},\n    message: {},\n}}", *os_code_,
                         kind, debug_quote(message_));
    }
    return fmt::format("Os {{ code: {}, kind: {}, message: {} }}", *os_code_, kind,
                       debug_quote(message_));
  }
  if (pretty) {
    return fmt::format("Custom {{\n    kind: {},\n    error: {},\n}}", kind, debug_quote(message_));
  }
  return fmt::format("Custom {{ kind: {}, error: {} }}", kind, debug_quote(message_));
}

CoreError CoreError::engine(std::string engine_name, std::string detail) {
  // The empty text passed to the constructor is replaced at once by the engine payload, so text()
  // returns the detail.
  CoreError e(Kind::Engine, std::string());
  e.payload_ = EnginePayload{std::move(engine_name), std::move(detail)};
  return e;
}

const std::string& CoreError::text() const {
  // A function-local static lets the accessor return a reference even when the payload lacks the
  // field.
  static const std::string kEmpty;
  if (auto* s = std::get_if<std::string>(&payload_)) return *s;
  if (auto* e = std::get_if<EnginePayload>(&payload_)) return e->detail;
  return kEmpty;
}

const std::string& CoreError::engine_name() const {
  static const std::string kEmpty;
  if (auto* e = std::get_if<EnginePayload>(&payload_)) return e->engine;
  return kEmpty;
}

CoreError CoreError::with_context(std::string phrase) && {
  // Each phrase goes to the front, so the context added last comes first.
  contexts_.insert(contexts_.begin(), std::move(phrase));
  return std::move(*this);
}

std::string CoreError::display() const {
  switch (kind_) {
    case Kind::Config: return fmt::format("config error: {}", text());
    case Kind::Io: return fmt::format("io error: {}", io_error()->display());
    case Kind::Engine: return fmt::format("engine '{}': {}", engine_name(), text());
    case Kind::Chess: return fmt::format("chess error: {}", text());
    case Kind::Opening: return fmt::format("opening error: {}", text());
    case Kind::Log: return fmt::format("log error: {}", text());
  }
  // Reached only for a kind outside the enumerators.
  return {};
}

std::string CoreError::debug(DebugLayout layout) const {
  switch (kind_) {
    case Kind::Config: return tuple_debug("Config", debug_quote(text()), layout);
    case Kind::Io: return tuple_debug("Io", io_error()->debug(layout), layout);
    case Kind::Engine:
      if (layout == DebugLayout::Pretty) {
        return fmt::format("Engine {{\n    engine: {},\n    detail: {},\n}}",
                           debug_quote(engine_name()), debug_quote(text()));
      }
      return fmt::format("Engine {{ engine: {}, detail: {} }}", debug_quote(engine_name()),
                         debug_quote(text()));
    case Kind::Chess: return tuple_debug("Chess", debug_quote(text()), layout);
    case Kind::Opening: return tuple_debug("Opening", debug_quote(text()), layout);
    case Kind::Log: return tuple_debug("Log", debug_quote(text()), layout);
  }
  return {};
}

// Copies both views into owned strings for the engine payload.
CoreError new_engine_error(std::string_view engine, std::string_view detail) {
  return CoreError::engine(std::string(engine), std::string(detail));
}

}  // namespace vantorelle
