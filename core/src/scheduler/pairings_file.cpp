// The `scheduled` format: every game read from the pairings file, one line each, as one batch.
//
// A game line is "round white black [opening]" (white-space separated, further fields ignored);
// blank lines and lines starting with "#" are skipped. Engines are named by 1-based participant
// number or by display name. The first bad line fails the whole file.
#include <fmt/format.h>

#include <algorithm>

#include "log/number_text.hpp"
#include "scheduler/scheduler.hpp"
#include "util/text_file.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

std::unexpected<CoreError> line_error(const std::filesystem::path& path, std::size_t line_index,
                                      std::string_view problem) {
  return std::unexpected(
      CoreError::config(fmt::format("{}:{}: {}", path.string(), line_index + 1, problem)));
}

std::vector<std::string_view> line_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::string_view word = take_word(line); !word.empty(); word = take_word(line)) {
    fields.push_back(word);
  }
  return fields;
}

}  // namespace

// A number in range names a participant, so a participant whose name is such a number can only be
// reached by its number.
Result<std::uint64_t> Scheduler::resolve_pairings_file_engine(std::string_view field,
                                                              const std::filesystem::path& path,
                                                              std::size_t line_index) const {
  const auto number = parse_u64_text(field);
  if (number && *number >= 1 && *number <= participant_count()) return *number - 1;
  const auto named = std::find(participants_.begin(), participants_.end(), field);
  if (named != participants_.end()) return named - participants_.begin();
  return line_error(path, line_index, fmt::format("unknown engine '{}'", field));
}

// A fourth field picks an opening by number in the suite's loaded order and leaves the suite's
// own order where it is; without it the line takes the suite's next opening.
Result<Opening> Scheduler::pairings_file_opening(std::span<const std::string_view> fields,
                                                 const std::filesystem::path& path,
                                                 std::size_t line_index) {
  if (!suite_) return Opening{};
  if (fields.size() == 3) return next_suite_opening();
  const auto index = parse_u64_text(fields[3]);
  if (!index) return line_error(path, line_index, "bad opening index");
  auto opening = suite_->opening_by_index(*index);
  if (!opening) return line_error(path, line_index, "opening index must be 1 or more");
  return std::move(*opening);
}

Result<std::optional<GameJob>> Scheduler::pairings_file_job(std::string_view line,
                                                            const std::filesystem::path& path,
                                                            std::size_t line_index) {
  line = trim_white_space(line);
  if (line.empty() || line.starts_with('#')) return std::nullopt;
  const std::vector<std::string_view> fields = line_fields(line);
  if (fields.size() < 3)
    return line_error(path, line_index, "expected 'round white black [opening]'");
  const auto round = parse_u32_text(fields[0]);
  if (!round) return line_error(path, line_index, "bad round");
  const auto white = resolve_pairings_file_engine(fields[1], path, line_index);
  if (!white) return std::unexpected(white.error());
  const auto black = resolve_pairings_file_engine(fields[2], path, line_index);
  if (!black) return std::unexpected(black.error());
  if (*white == *black) return line_error(path, line_index, "an engine cannot play itself");
  auto opening = pairings_file_opening(fields, path, line_index);
  if (!opening) return std::unexpected(std::move(opening).error());
  ++game_counter_;
  ++pair_counter_;
  return GameJob{
      .opening = SharedOpening(std::move(*opening)),
      .game = game_counter_,
      .pair = pair_counter_,
      .white = *white,
      .black = *black,
      .round = *round,
      .kind = JobKind::Regular,
  };
}

Result<Batch> Scheduler::scheduled_batch() {
  if (!config_.pairings_file) {
    return std::unexpected(CoreError::config("scheduled format requires pairings-file"));
  }
  const std::filesystem::path& path = *config_.pairings_file;
  auto text = read_utf8_file(path);
  if (!text) {
    return std::unexpected(CoreError(std::move(text).error())
                               .with_context(fmt::format("reading {}", utf8_lossy(path.native()))));
  }
  Batch batch;
  std::string_view rest = *text;
  for (std::size_t line_index = 0; !rest.empty(); ++line_index) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto job = pairings_file_job(line, path, line_index);
    if (!job) return std::unexpected(std::move(job).error());
    if (*job) batch.push_back(std::move(**job));
  }
  if (batch.empty()) {
    return std::unexpected(
        CoreError::config(fmt::format("no pairings found in '{}'", path.string())));
  }
  return batch;
}

}  // namespace vantorelle
