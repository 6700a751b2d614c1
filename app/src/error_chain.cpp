#include "error_chain.hpp"

#include <fmt/format.h>

#include "platform/path_text.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {

// An operating-system failure is told once, in the system's own words, beneath what was being
// done when it came.
AppError AppError::from_core(const CoreError& error) {
  const IoError* io = error.io_error();
  AppError app(io != nullptr ? io->display() : error.display());
  app.chain_.insert(app.chain_.begin(), error.contexts().begin(), error.contexts().end());
  return app;
}

AppError AppError::from_chain(ChainedError error) {
  AppError app(std::move(error.chain.back()));
  for (auto it = error.chain.rbegin() + 1; it != error.chain.rend(); ++it) {
    app = std::move(app).with_context(std::move(*it));
  }
  return app;
}

AppError AppError::with_context(std::string phrase) && {
  chain_.insert(chain_.begin(), std::move(phrase));
  return std::move(*this);
}

namespace {

// A message that ends in a line break (a tool's output, a reader's excerpt) would leave a blank
// line in the report.
std::string_view without_trailing_breaks(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string format_error_report(const AppError& error) {
  const auto& chain = error.chain();
  std::string text(without_trailing_breaks(chain.front()));
  if (chain.size() == 1) return text;
  text += "\n\nCaused by:";
  if (chain.size() == 2) {
    return text + "\n    " + indent_continuation(without_trailing_breaks(chain[1]), 4);
  }
  for (std::size_t i = 1; i < chain.size(); ++i) {
    text += fmt::format("\n{:>5}: {}", i - 1,
                        indent_continuation(without_trailing_breaks(chain[i]), 7));
  }
  return text;
}

std::string loading_phrase(const std::filesystem::path& path) {
  return fmt::format("loading {}", path_display(path));
}

std::string probing_phrase(std::string_view command) {
  return fmt::format("probing '{}'", utf8_lossy(command));
}

}  // namespace vantorelle
