#include "records/record_tail.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>
#include <vector>

#include "platform/fd.hpp"
#include "platform/file_io.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr std::size_t kChunk = 65536;

struct FileLine {
  std::uint64_t start = 0;  // offset of its first byte
  std::string_view text;    // without its line end
  bool ended = false;       // a line end follows it
};

using LineVisitor = std::function<void(const FileLine&)>;

// Hands out the lines of the file's bytes from `start` to `size` in order, reading it in chunks.
platform::IoResult<void> for_each_line(int fd, std::uint64_t start, std::uint64_t size,
                                       const LineVisitor& visit) {
  std::vector<char> chunk(kChunk);
  std::string pending;  // a line that runs on into the next chunk
  std::optional<std::uint64_t> pending_start;
  for (std::uint64_t offset = start; offset < size;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - offset));
    auto n = platform::read_at(fd, offset, std::span(chunk.data(), want));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    std::string_view bytes(chunk.data(), *n);
    for (std::size_t from = 0; from < bytes.size();) {
      const std::size_t nl = bytes.find('\n', from);
      const std::string_view piece =
          bytes.substr(from, nl == std::string_view::npos ? nl : nl - from);
      if (!pending_start) pending_start = offset + from;
      if (nl == std::string_view::npos) {
        pending.append(piece);
        break;
      }
      if (pending.empty()) {
        visit({*pending_start, piece, true});
      } else {
        pending.append(piece);
        visit({*pending_start, pending, true});
        pending.clear();
      }
      pending_start.reset();
      from = nl + 1;
    }
    offset += *n;
  }
  if (pending_start) visit({*pending_start, pending, false});
  return {};
}

bool is_result_token(std::string_view token) {
  return token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
}

std::string unescaped_tag_value(std::string_view line) {
  const std::size_t open = line.find('"');
  const std::size_t close = line.rfind('"');
  if (open == std::string_view::npos || close <= open) return {};
  std::string value;
  const std::string_view quoted = line.substr(open + 1, close - open - 1);
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
    value += quoted[i];
  }
  return value;
}

// Follows the games of a PGN file line by line: a line that starts with "[" outside a comment
// begins a game's tags, any other non-empty line is movetext. A game is complete once its movetext
// ends, outside any comment, with a result token.
class PgnScan {
 public:
  explicit PgnScan(const std::function<void(const PgnFileGame&)>& seen) : seen_(seen) {}

  void line(const FileLine& line) {
    const std::string_view text = trim_white_space(line.text);
    if (depth_ == 0 && text.starts_with('[')) {
      if (part_ != Part::Tags) begin_game(line.start);
      part_ = Part::Tags;
      take_tag(text);
    } else if (!text.empty() && !(depth_ == 0 && text.starts_with('%'))) {
      if (part_ == Part::None) begin_game(line.start);
      part_ = Part::Moves;
      take_movetext(text);
    }
  }

  // Where the torn last game begins, or nothing when the file ends with a complete game.
  std::optional<std::uint64_t> finish() {
    if (part_ == Part::None) return std::nullopt;
    if (!complete()) return game_start_;
    close_game();
    return std::nullopt;
  }

 private:
  enum class Part { None, Tags, Moves };

  bool complete() const {
    return part_ == Part::Moves && depth_ == 0 && is_result_token(last_token_);
  }

  void close_game() {
    if (complete() && number_) seen_(PgnFileGame{*number_, white_, black_});
  }

  void begin_game(std::uint64_t start) {
    if (part_ != Part::None) close_game();
    game_start_ = start;
    depth_ = 0;
    last_token_.clear();
    number_.reset();
    white_.clear();
    black_.clear();
  }

  void take_tag(std::string_view text) {
    std::string_view rest = text.substr(1);
    const std::string_view name = take_word(rest);
    if (name == "White") {
      white_ = unescaped_tag_value(text);
    } else if (name == "Black") {
      black_ = unescaped_tag_value(text);
    } else if (name == "GameNumber") {
      const std::string value = unescaped_tag_value(text);
      std::uint64_t number = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (error == std::errc() && end == value.data() + value.size()) number_ = number;
    }
  }

  void take_movetext(std::string_view text) {
    std::string token;
    const auto flush = [&] {
      if (!token.empty()) last_token_ = std::move(token);
      token.clear();
    };
    for (char c : text) {
      if (depth_ > 0) {
        if (c == '}') depth_ = 0;
        continue;
      }
      if (c == '{') {
        flush();
        depth_ = 1;
      } else if (c == ';') {
        break;  // a comment to the end of the line
      } else if (c == ' ' || c == '\t' || c == '\r') {
        flush();
      } else {
        token += c;
      }
    }
    flush();
  }

  const std::function<void(const PgnFileGame&)>& seen_;
  Part part_ = Part::None;
  std::uint64_t game_start_ = 0;
  int depth_ = 0;
  std::string last_token_;
  std::optional<std::uint64_t> number_;
  std::string white_;
  std::string black_;
};

struct OpenRecordFile {
  platform::UniqueFd fd;
  std::uint64_t size = 0;
};

// The file opened for reading and appending, or nothing when it does not exist.
Result<std::optional<OpenRecordFile>> open_existing(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  auto fd = platform::open_for_append(path);
  if (!fd) return std::unexpected(CoreError(std::move(fd).error()));
  auto size = platform::file_size(fd->get());
  if (!size) return std::unexpected(CoreError(std::move(size).error()));
  return OpenRecordFile{std::move(*fd), *size};
}

// The last `count` bytes before `end` (fewer at the start of the file).
platform::IoResult<std::string> bytes_before(int fd, std::uint64_t end, std::size_t count) {
  const std::uint64_t from = end - std::min<std::uint64_t>(end, count);
  std::string bytes(end - from, '\0');
  auto n = platform::read_at(fd, from, bytes);
  if (!n) return std::unexpected(n.error());
  bytes.resize(*n);
  return bytes;
}

// Cuts the file at `cut` when given, then appends line ends until the content ends with
// `line_ends` of them; a file that holds nothing from `from` on is left as it is.
platform::IoResult<void> settle_tail(int fd, std::uint64_t from, std::uint64_t size,
                                     std::optional<std::uint64_t> cut, std::size_t line_ends) {
  if (cut) {
    if (auto truncated = platform::truncate_file(fd, *cut); !truncated) return truncated;
    size = *cut;
  }
  if (size <= from) return {};
  auto tail = bytes_before(fd, size, line_ends);
  if (!tail) return std::unexpected(tail.error());
  std::size_t present = 0;
  while (present < tail->size() && (*tail)[tail->size() - 1 - present] == '\n') ++present;
  if (present >= line_ends) return {};
  return platform::write_all(fd, std::string(line_ends - present, '\n'));
}

template <typename Scan>
Result<TailRepair> repair_file(const std::filesystem::path& path, std::uint64_t from,
                               std::size_t line_ends, Scan&& scan) {
  const auto context = [&] { return fmt::format("repairing {}", utf8_lossy(path.native())); };
  auto file = open_existing(path);
  if (!file) return std::unexpected(std::move(file.error()).with_context(context()));
  if (!*file) return TailRepair{};
  const int fd = (*file)->fd.get();
  const std::uint64_t size = (*file)->size;
  // A file shorter than where the records began was replaced since: all of it is the run's.
  if (from > size) from = 0;
  std::optional<std::uint64_t> cut;
  auto read = for_each_line(fd, from, size, [&](const FileLine& line) { scan.line(line); });
  if (read) cut = scan.finish();
  platform::IoResult<void> settled =
      read ? settle_tail(fd, from, size, cut, line_ends) : std::unexpected(read.error());
  if (!settled) return std::unexpected(CoreError(settled.error()).with_context(context()));
  return TailRepair{cut.has_value()};
}

class EpdScan {
 public:
  explicit EpdScan(const std::function<void(std::string_view)>& seen) : seen_(seen) {}

  void line(const FileLine& line) {
    if (line.ended || trim_white_space(line.text).ends_with(';')) {
      seen_(line.text);
    } else {
      torn_ = line.start;
    }
  }
  std::optional<std::uint64_t> finish() const { return torn_; }

 private:
  const std::function<void(std::string_view)>& seen_;
  std::optional<std::uint64_t> torn_;
};

}  // namespace

Result<TailRepair> repair_pgn_file(const std::filesystem::path& path, std::uint64_t from,
                                   const std::function<void(const PgnFileGame&)>& seen) {
  return repair_file(path, from, 2, PgnScan(seen));
}

Result<TailRepair> repair_epd_file(const std::filesystem::path& path, std::uint64_t from,
                                   const std::function<void(std::string_view)>& seen) {
  return repair_file(path, from, 1, EpdScan(seen));
}

}  // namespace vantorelle
