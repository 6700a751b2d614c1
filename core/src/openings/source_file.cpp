/*
 * Opens opening files, streams their lines, and, when a reader has failed or found nothing,
 * guesses from the first bytes what kind of file it really is. look_at_opening_file reads at most
 * the first 4096 bytes, and look_at_opening_bytes sorts them into a look: a gzip header first,
 * then binary against text, and for text the first line that is neither blank nor a comment.
 * wrong_opening_file_error compares that look with the format the caller read the file as. When
 * misleads says the two differ, it builds one message from describe_look, kind_name and fix_for.
 * The line readers drop the byte-order mark from the first line and stop at the first line that is
 * not valid UTF-8.
 */
#include "openings/source_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "chess/variant.hpp"
#include "platform/file_io.hpp"
#include "platform/path_text.hpp"
#include "platform/text_file.hpp"
#include "util/file_name.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// Dropped only at the very start of a file: look_at_text removes it before the first line, and
// for_each_source_line removes it only from a line that starts at byte 0.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Only this many leading bytes are read to judge a file, so a longer file is judged by its
// beginning, and is_text must allow for a multi-byte character cut off at this limit.
constexpr std::size_t kHeadBytes = 4096;
// Binary content whose total size is not a multiple of this is called Binary rather than Polyglot.
constexpr std::uint64_t kPolyglotEntryBytes = 16;
// How much of the deciding line a message quotes.
constexpr std::size_t kQuotedSourceLineBytes = 60;

// Tab, newline, carriage return and form feed count as blanks, while every other byte below 0x20,
// and DEL, marks binary content; bytes from 0x80 up are left to the UTF-8 check.
bool is_control(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7f;
}

// No control byte but blanks, and UTF-8 but for a character cut off by the end of the head.
bool is_text(std::string_view head, bool whole_file) {
  for (unsigned char c : head) {
    if (is_control(c)) return false;
  }
  const std::size_t bad = first_invalid_utf8(head);
  if (bad == std::string_view::npos) return true;
  // An invalid sequence is forgiven only when the head is not the whole file, the sequence starts
  // fewer than 4 bytes before its end, and its first byte is 0xC2 or higher, so it could open a
  // multi-byte character. For example, a 4096-byte head that ends in the first two bytes of a
  // three-byte character gives bad = 4094, and 4096 - 4094 = 2 < 4.
  return !whole_file && head.size() - bad < 4 && static_cast<unsigned char>(head[bad]) >= 0xC2;
}

bool is_bare_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

// "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w …": eight ranks of FEN piece letters and digits.
bool starts_with_fen_board(std::string_view line) {
  // Only the first field, up to a space or tab, is checked: exactly seven slashes and nothing but
  // piece letters and digits 1 to 8, so rank widths are not checked.
  std::string_view board = line.substr(0, line.find_first_of(" \t"));
  std::size_t slashes = 0;
  for (char c : board) {
    if (c == '/') {
      ++slashes;
    } else if (std::string_view("pnbrqkPNBRQK12345678").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return slashes == 7;
}

// `[Event "…"]`: a PGN tag, a name and a quoted value.
bool is_pgn_tag(std::string_view line) {
  if (!line.starts_with('[')) return false;
  std::size_t end = 1;
  while (end < line.size() && is_bare_key_char(line[end])) ++end;
  // A '[' with no name characters after it, such as "[]" or "[ x", is not a tag.
  if (end == 1) return false;
  // Blanks between the name and the quote are allowed, and the closing bracket is not checked.
  auto rest = trim_white_space(line.substr(end));
  return rest.starts_with('"');
}

// "[openings]", "[[engine]]", "games = 4".
bool is_toml_line(std::string_view line) {
  // A table header needs a non-empty name before the first ']'. Spaces and quotes are allowed
  // inside, so a PGN tag such as [Event "x"] passes here too, and nothing after the bracket is
  // checked.
  if (line.starts_with('[')) {
    auto inner = line.substr(line.starts_with("[[") ? 2 : 1);
    auto close = inner.find(']');
    if (close == std::string_view::npos || close == 0) return false;
    for (char c : inner.substr(0, close)) {
      if (!is_bare_key_char(c) && c != ' ' && c != '"') return false;
    }
    return true;
  }
  // Otherwise the line must hold a non-empty bare key before its first '='; a dotted key passes, a
  // quoted key does not.
  auto eq = line.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  auto key = trim_white_space(line.substr(0, eq));
  if (key.empty()) return false;
  for (char c : key) {
    if (!is_bare_key_char(c)) return false;
  }
  return true;
}

// "1. e4 e5" or "1.d4": movetext of a PGN without tags.
bool starts_with_move_number(std::string_view line) {
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  // The digits must be followed at once by a dot: "12.Nf3" and "1. e4" match, while "1 e4" and a
  // bare "12" do not.
  return digits > 0 && digits < line.size() && line[digits] == '.';
}

OpeningFileLook look_at_text(std::string_view text) {
  // Only the first line that is neither blank nor a comment decides the look; a text with no such
  // line gives Unknown with an empty line.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = trim_white_space(text.substr(0, end));
    // With no newline left, end is npos, substr takes the whole remainder as the last line, and
    // the text is emptied.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blank lines, and comments of TOML and PGN, decide nothing.
    if (line.empty() || line.starts_with('#') || line.starts_with(';') || line.starts_with('%')) {
      continue;
    }
    FileLook look = FileLook::Text;
    if (starts_with_fen_board(line)) {
      look = FileLook::Epd;
    } else if (is_pgn_tag(line) || starts_with_move_number(line)) {
      look = FileLook::Pgn;
    } else if (is_toml_line(line)) {
      look = FileLook::Toml;
    }
    return {look, std::string(line)};
  }
  return {};
}

// The noun put after "not" in the wrong-file message; Polyglot falls out of the switch to a phrase
// with an article.
std::string_view kind_name(BookFormat format) {
  switch (format) {
    case BookFormat::Epd:
      return "EPD";
    case BookFormat::Pgn:
      return "PGN";
    case BookFormat::Polyglot:
      break;
  }
  return "a Polyglot book";
}

// The format that reads a file of this look, if any.
std::optional<BookFormat> format_of_look(FileLook look) {
  switch (look) {
    case FileLook::Epd:
      return BookFormat::Epd;
    case FileLook::Pgn:
      return BookFormat::Pgn;
    case FileLook::Polyglot:
      return BookFormat::Polyglot;
    // Gzip, Binary, Toml, Text and Unknown have no reader, so fix_for falls back to a general hint
    // for them.
    default:
      return std::nullopt;
  }
}

// "an EPD file: its first line \"…\" is a position".
std::string describe_look(const OpeningFileLook& seen) {
  // The deciding line is cut to kQuotedSourceLineBytes and its control characters escaped, so the
  // message stays one short line.
  const std::string quoted =
      escape_control_characters(cut_long_text(seen.first_line, kQuotedSourceLineBytes));
  switch (seen.look) {
    case FileLook::Gzip:
      return "a gzip-compressed file";
    case FileLook::Polyglot:
      return "a Polyglot book (binary, in 16-byte entries)";
    case FileLook::Binary:
      return "a binary file";
    case FileLook::Epd:
      return fmt::format("an EPD file (its first line \"{}\" is a position)", quoted);
    case FileLook::Pgn:
      return fmt::format("a PGN file (its first line is \"{}\")", quoted);
    case FileLook::Toml:
      return fmt::format("a TOML file (its first line is \"{}\")", quoted);
    case FileLook::Text:
      return fmt::format("a text file (its first line is \"{}\")", quoted);
    case FileLook::Unknown:
      break;
  }
  return "something else";
}

// Whether a reader of `read_as` is misled by a file of this look: text for a book, a binary or
// compressed file for a text reader, and text of another kind.
bool misleads(FileLook look, BookFormat read_as) {
  switch (look) {
    case FileLook::Unknown:
      // Nothing was recognised, so the reader's own error is left to stand.
      return false;
    case FileLook::Gzip:
      return true;
    case FileLook::Polyglot:
      return read_as != BookFormat::Polyglot;
    case FileLook::Binary:
      // Binary content read as a book is left to the Polyglot reader, whose own size error already
      // names the cause.
      return read_as != BookFormat::Polyglot;
    case FileLook::Text:
      return read_as == BookFormat::Polyglot;
    case FileLook::Epd:
    case FileLook::Pgn:
    case FileLook::Toml:
      break;
  }
  // For EPD, PGN and TOML the file misleads when no format reads that look or when the look's
  // format differs: a TOML file always misleads, a PGN file read as PGN does not.
  return format_of_look(look) != read_as;
}

// Gzip comes first because it is wrong under either use, then an engine's book, whose format no
// setting changes, then a Polyglot book in a Chess960 tournament.
std::string fix_for(FileLook look, OpeningFileUse use, VariantKind variant) {
  if (look == FileLook::Gzip) return "unpack it (gunzip) and name the unpacked file";
  if (use == OpeningFileUse::EngineBook) {
    return "an engine's `book` is a Polyglot book; openings in other forms go under [openings]";
  }
  // Read as a book it would be refused all the same.
  if (look == FileLook::Polyglot && chess960_rules(variant)) {
    return fmt::format(
        "a Polyglot book holds standard chess, which `variant = \"{}\"` would play from the "
        "classical setup: for Chess960 use EPD or PGN openings, or leave [openings] out to play "
        "the variant's start positions",
        spelling(variant));
  }
  // A look that has its own reader is answered with the format setting; Binary, Text and TOML get
  // the general hint.
  if (auto format = format_of_look(look)) {
    return fmt::format("set format = \"{}\" under [openings]", spelling(*format));
  }
  return "`file` under [openings] names openings in PGN or EPD, or a Polyglot book";
}

}  // namespace

CoreError opening_read_error(const std::filesystem::path& path, const IoError& error) {
  return CoreError::opening(
      fmt::format("reading '{}': {}", path_display(path), error.system_text()));
}

std::string source_label(const std::filesystem::path& path) {
  const std::string& text = path.native();
  // The native path text goes through utf8_lossy, so a name in another encoding still yields a
  // label.
  return utf8_lossy(last_component(text).value_or(text));
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  std::error_code size_error;
  std::error_code time_error;
  FileStamp stamp{.size = std::filesystem::file_size(path, size_error),
                  .modified = std::filesystem::last_write_time(path, time_error)};
  // Both calls report through error codes instead of throwing; if either fails, for a missing file
  // say, the result is nothing.
  if (size_error || time_error) return std::nullopt;
  return stamp;
}

Result<OpeningSource> open_opening_source(const std::filesystem::path& path) {
  auto fd = platform::open_for_reading(path);
  if (!fd) return std::unexpected(opening_read_error(path, fd.error()));
  // The size is taken from the open descriptor, not the path, so it describes the very file later
  // read through fd.
  auto size = platform::file_size(fd->get());
  if (!size) return std::unexpected(opening_read_error(path, size.error()));
  return OpeningSource{.path = path, .fd = std::move(*fd), .size = *size};
}

platform::IoResult<OpeningSource> open_own_opening_source(const std::filesystem::path& path) {
  auto fd = platform::open_own_file_for_reading(path);
  // Unlike open_opening_source, the IoError is passed on unwrapped so the caller can test it with
  // the platform predicates.
  if (!fd) return std::unexpected(fd.error());
  auto size = platform::file_size(fd->get());
  if (!size) return std::unexpected(size.error());
  return OpeningSource{.path = path, .fd = std::move(*fd), .size = *size};
}

Result<void> for_each_source_line(const OpeningSource& source, std::uint64_t from,
                                  const platform::LineVisitor& visit, std::size_t chunk) {
  // Reads up to the size seen when the source was opened, so bytes added later are not read.
  return for_each_source_line(source, from, source.size, visit, chunk);
}

Result<void> for_each_source_line(const OpeningSource& source, std::uint64_t from, std::uint64_t to,
                                  const platform::LineVisitor& visit, std::size_t chunk) {
  // utf8 holds the verdict on the last line seen. A false return from the callback stops the walk,
  // and only a false verdict turns that stop into an error, so a stop asked for by visit is
  // success.
  bool utf8 = true;
  auto read = platform::for_each_line(
      source.fd.get(), from, to,
      [&](const platform::FileLine& line) {
        platform::FileLine shown = line;
        // The start offset is moved past the mark, so the offsets visit sees stay offsets into the
        // file.
        if (line.start == 0 && line.text.starts_with(kByteOrderMark)) {
          shown.start = kByteOrderMark.size();
          shown.text.remove_prefix(kByteOrderMark.size());
        }
        utf8 = is_valid_utf8(shown.text);
        return utf8 && visit(shown);
      },
      chunk);
  // A read error is reported before a UTF-8 failure.
  if (!read) return std::unexpected(opening_read_error(source.path, read.error()));
  if (!utf8) {
    return std::unexpected(opening_read_error(source.path, platform::invalid_utf8_error()));
  }
  return {};
}

CoreError changed_source_error(const std::filesystem::path& path) {
  return CoreError::opening(fmt::format("'{}' changed while it was in use", path_display(path)));
}

OpeningFileLook look_at_opening_bytes(std::string_view head, std::uint64_t size) {
  if (head.empty()) return {};
  // The gzip header is checked first, so such a file is named as gzip rather than as merely
  // binary.
  if (head.starts_with("\x1f\x8b")) return {FileLook::Gzip, {}};
  // head.size() == size tells is_text whether the head is the whole file. Binary content is then
  // split by size: a 4096-byte file is 256 records and looks like Polyglot, while a 4100-byte file
  // looks Binary.
  if (!is_text(head, head.size() == size)) {
    return {size % kPolyglotEntryBytes == 0 ? FileLook::Polyglot : FileLook::Binary, {}};
  }
  return look_at_text(head);
}

OpeningFileLook look_at_opening_file(const std::filesystem::path& path) {
  auto source = open_opening_source(path);
  if (!source) return {};
  std::vector<char> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(source->size, kHeadBytes)));
  auto n = platform::read_at(source->fd.get(), 0, head);
  // Any failure to open or read gives Unknown, so wrong_opening_file_error then returns nothing
  // and the reader's own error stands.
  if (!n) return {};
  return look_at_opening_bytes(std::string_view(head.data(), *n), source->size);
}

std::optional<CoreError> wrong_opening_file_error(const std::filesystem::path& path,
                                                  BookFormat read_as, OpeningFileUse use,
                                                  VariantKind variant) {
  const OpeningFileLook seen = look_at_opening_file(path);
  if (!misleads(seen.look, read_as)) return std::nullopt;
  return CoreError::opening(fmt::format("'{}' looks like {}, not {}; {}", path_display(path),
                                        describe_look(seen), kind_name(read_as),
                                        fix_for(seen.look, use, variant)));
}

}  // namespace vantorelle
