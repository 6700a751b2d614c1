// Opening files as the opening readers see them: their label, their extension and their content.
//
// Every read failure is an Opening error "reading '{path}': {cause}", so that the user learns
// which file could not be used; a source is read whole or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "error.hpp"
#include "platform/fd.hpp"
#include "platform/file_lines.hpp"

namespace vantorelle {

// The name that openings read from `path` carry: its last component, or the whole path when it
// has none (a root, or a path ending in "..").
std::string source_label(const std::filesystem::path& path);

// Whether the last component's extension (after its last dot; "name." has an empty one, ".name"
// and ".." have none) equals `extension` without regard to ASCII case.
bool has_extension(const std::filesystem::path& path, std::string_view extension);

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

}  // namespace vantorelle
