#include "error_chain.hpp"

#include <fmt/format.h>

#include "platform/path_text.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {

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
