// Opening files as the opening readers see them: their label, their extension and their content.
//
// Every read failure is an Opening error "reading '{path}': {cause}", so that the user learns
// which file could not be used; a source is read whole or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/enums.hpp"
#include "error.hpp"
#include "platform/fd.hpp"
#include "platform/file_lines.hpp"
#include "platform/io_result.hpp"

namespace vantorelle {

// The name that openings read from `path` carry: its last component, or the whole path when it
// has none (a root, or a path ending in "..").
std::string source_label(const std::filesystem::path& path);

// What tells one version of a file from the next: its size and modification time, looked at
// before it is read, so that a file changed while it is read shows a newer time afterwards.
struct FileStamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified{};

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Nothing when the file cannot be looked at.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// An opening file kept open, so that its openings can be read again when games take them, even
// after the name has been given to another file.
struct OpeningSource {
  std::filesystem::path path;
  platform::UniqueFd fd;
  std::uint64_t size = 0;
};

Result<OpeningSource> open_opening_source(const std::filesystem::path& path);

// The same for a file the program keeps in a directory of its own: a link at `path` is not
// followed, and a FIFO or directory is not opened (platform::is_symlink_error() and
// is_not_regular_error() tell them), so that nothing planted there is read in its place. The OS
// error is given as it is, for the caller to tell a missing or refused file from one it could not
// read (opening_read_error()).
platform::IoResult<OpeningSource> open_own_opening_source(const std::filesystem::path& path);

// The lines of the source from byte `from` on, as for_each_line hands them out, without the
// byte-order mark before the first line. A line that is not UTF-8 fails as a file that is not
// UTF-8 fails read_opening_text. `chunk` as for_each_line.
Result<void> for_each_source_line(const OpeningSource& source, std::uint64_t from,
                                  const platform::LineVisitor& visit,
                                  std::size_t chunk = platform::kFileChunk);

// The same for the bytes [from, to) alone.
Result<void> for_each_source_line(const OpeningSource& source, std::uint64_t from, std::uint64_t to,
                                  const platform::LineVisitor& visit,
                                  std::size_t chunk = platform::kFileChunk);

// "reading '{path}': {cause}".
CoreError opening_read_error(const std::filesystem::path& path, const IoError& error);

// "'{path}' changed while it was in use": an opening read again is not what was checked.
CoreError changed_source_error(const std::filesystem::path& path);

// What an opening file looks like from its first bytes, for the answer to a file read in the
// wrong format. A readers' own error ("illegal book move 'rnbqkbnr/…'", "stream did not contain
// valid UTF-8", "no moves from the start position") says nothing of the cause when the file is
// an EPD read as PGN, a TOML file, a gzip stream or a Polyglot book read as text: the error made
// here says what the file looks like and which `format` reads it.
//
// The look rests on the first few KiB alone: a gzip magic, binary bytes in a size of whole
// 16-byte entries (a Polyglot book), and for text its first line that is neither blank nor a
// comment: a FEN-shaped field (EPD), a PGN tag or numbered movetext (PGN), a TOML table header or
// key = value (TOML).
enum class FileLook {
  Unknown,   // unreadable, empty, or nothing recognisable
  Gzip,      // a gzip stream
  Polyglot,  // binary, a whole number of 16-byte entries
  Binary,    // binary of another size
  Epd,
  Pgn,
  Toml,
  Text,  // text of no kind above
};

struct OpeningFileLook {
  FileLook look = FileLook::Unknown;
  std::string first_line;  // for the text looks: the line that decided
};

// The look of `head`, the first bytes of a file of `size` bytes.
OpeningFileLook look_at_opening_bytes(std::string_view head, std::uint64_t size);

// The look of the file at `path`, from its first bytes; Unknown when it cannot be read.
OpeningFileLook look_at_opening_file(const std::filesystem::path& path);

// Where the file was named, which decides the fix offered: under [openings] a `format` may read
// it; an engine's `book` is always a Polyglot book.
enum class OpeningFileUse { OpeningsTable, EngineBook };

// The Opening error for `path`, read as `read_as`, when its look is of another kind ("'{path}'
// looks like an EPD file, not PGN: its first line \"…\" is a position; set format = \"epd\" under
// [openings]"); nothing when it looks like `read_as` or like nothing known, and the reader's own
// error stands. A Polyglot book under [openings] of a tournament of `variant` with Chess960 rules
// is answered that such a book holds standard chess, and EPD or PGN openings are asked for.
std::optional<CoreError> wrong_opening_file_error(const std::filesystem::path& path,
                                                  BookFormat read_as, OpeningFileUse use,
                                                  VariantKind variant = VariantKind::Standard);

}  // namespace vantorelle
