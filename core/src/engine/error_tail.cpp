#include "engine/error_tail.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "engine/protocol_signs.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr std::string_view kErrorOutput = "; on its standard error it wrote ";
constexpr std::string_view kOnOutput = " on its standard output";

}  // namespace

void ErrorTail::write(std::string_view bytes) {
  for (auto newline = bytes.find('\n'); newline != std::string_view::npos;
       newline = bytes.find('\n')) {
    append(bytes.substr(0, newline));
    end_line();
    bytes.remove_prefix(newline + 1);
  }
  append(bytes);
}

void ErrorTail::add(std::string_view line) {
  append(line);
  end_line();
}

void ErrorTail::append(std::string_view piece) {
  size_ += piece.size();
  const std::size_t to_start = std::min(piece.size(), kKeptBytes - start_.size());
  start_.append(piece.substr(0, to_start));
  end_.append(piece.substr(to_start));
  // Dropped in batches, so that a long line written a byte at a time costs no more than one
  // written at once.
  if (end_.size() > 2 * kKeptBytes) end_.erase(0, end_.size() - kKeptBytes);
}

void ErrorTail::end_line() {
  if (auto line = open_line()) ring_[total_++ % kLines] = std::move(*line);
  start_.clear();
  end_.clear();
  size_ = 0;
}

std::optional<std::string> ErrorTail::open_line() const {
  const std::size_t missing = size_ - start_.size() - end_.size();
  std::string line;
  if (missing == 0) {
    append_utf8_lossy(line, start_);
    append_utf8_lossy(line, end_);
    const std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) return std::nullopt;
    return cut_long_text(trimmed, kLineBytes);
  }
  // Cut at arbitrary bytes, each end decodes with a U+FFFD where a character was split, which
  // lies in the part not shown. White space is left out at the line's two ends only.
  const std::string start = utf8_lossy(start_);
  const std::string end = utf8_lossy(end_);
  const std::string_view head = trim_leading_white_space(start);
  const std::string_view tail = trim_trailing_white_space(end);
  if (head.empty() && tail.empty()) return std::nullopt;
  return cut_long_text(head, missing, tail, kLineBytes);
}

std::vector<std::string> ErrorTail::lines() const {
  std::vector<std::string> kept;
  const std::size_t first = total_ > kLines ? total_ - kLines : 0;
  for (std::size_t i = first; i < total_; ++i) kept.push_back(ring_[i % kLines]);
  if (auto open = open_line()) {
    if (kept.size() == kLines) kept.erase(kept.begin());
    kept.push_back(std::move(*open));
  }
  return kept;
}

std::string with_error_output(std::string detail, const ErrorTail& tail) {
  if (tail.total() == 0) return detail;
  // What the engine wrote is said of its standard output, where it answers.
  for (std::size_t at = detail.find(kWroteNothing); at != std::string::npos;
       at = detail.find(kWroteNothing, at + 1)) {
    const std::size_t end = at + kWroteNothing.size();
    if (!std::string_view(detail).substr(end).starts_with(kOnOutput)) detail.insert(end, kOnOutput);
  }
  std::vector<std::string> quoted;
  for (const std::string& line : tail.lines()) {
    quoted.push_back(fmt::format("\"{}\"", escape_control_characters(line)));
  }
  detail += kErrorOutput;
  if (tail.total() > ErrorTail::kLines) {
    detail += fmt::format("{} lines, the last {}", tail.total(), fmt::join(quoted, ", "));
  } else {
    detail += fmt::format("{}", fmt::join(quoted, ", "));
  }
  return detail;
}

std::size_t error_output_start(std::string_view detail) {
  return detail.find(kErrorOutput);
}

}  // namespace vantorelle
