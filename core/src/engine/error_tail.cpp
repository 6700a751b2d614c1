#include "engine/error_tail.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/protocol_signs.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr std::string_view kErrorOutput = "; on its standard error it wrote ";
constexpr std::string_view kOnOutput = " on its standard output";

}  // namespace

void ErrorTail::add(std::string_view raw) {
  // A line longer than is quoted is decoded no further than needed.
  std::string text;
  append_utf8_lossy(text, raw.substr(0, 4 * kLineBytes));
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return;
  ring_[total_ % kLines] = cut_long_text(trimmed, kLineBytes);
  ++total_;
}

std::vector<std::string> ErrorTail::lines() const {
  std::vector<std::string> kept;
  const std::size_t first = total_ > kLines ? total_ - kLines : 0;
  for (std::size_t i = first; i < total_; ++i) kept.push_back(ring_[i % kLines]);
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
