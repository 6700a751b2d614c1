// What a PGN or EPD output file already holds, read through once before a resumed run appends to
// it, and the repair of a record left torn at its end by a process that died (or a disk that
// filled) in the middle of an append.
//
// Only the end of a file is ever repaired: a record torn there would have the next record glued
// onto it. Whatever stands before the last record is taken as it is. A file appended to by several
// runs is read from the offset where one run's records begin (`from`); what stands before it
// belongs to earlier runs and is neither read nor changed. What stands before the offset is checked
// against the digest taken when the run began (record_head_digest): a file whose head was edited
// since, or that is shorter than the offset (it was replaced), is read whole, and the caller is
// told so, since what it reads may then hold records of earlier runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace vantorelle {

// One complete game of a PGN file, by the tags that identify it among a run's games.
struct PgnFileGame {
  std::uint64_t number = 0;  // its GameNumber tag
  std::string white;         // its White and Black tags, unescaped
  std::string black;
  std::uint64_t moves = 0;  // moves_digest of its main line's moves as written
  std::uint64_t start = 0;  // the offset in the file where the game begins
};

// The digest of a game's moves, taken one SAN move after another from kNoMovesDigest: a game of
// the file and a game of the log with the same moves have the same digest.
inline constexpr std::uint64_t kNoMovesDigest = 0;
std::uint64_t moves_digest(std::uint64_t digest, std::string_view san);

// The digest of what lies before `offset` in the file at `path` (the last bytes up to it), which
// shows later whether the file still holds the same text before that offset. Nothing for a
// missing file.
Result<std::optional<std::uint64_t>> record_head_digest(const std::filesystem::path& path,
                                                        std::uint64_t offset);

struct TailRepair {
  bool cut = false;  // a torn record was cut from the end
  // What stood before `from` is no longer what the run began after: the whole file was read.
  bool head_changed = false;
};

// With `head`, the digest record_head_digest gave for `from` when the run began, a file that no
// longer matches it is read from its start (see head_changed); without it `from` is trusted.
//
// Reads the PGN file at `path` from `from` on, game by game, handing every complete game that
// carries a GameNumber tag to `seen`. A last game that is torn (its tags or movetext end before the
// result that closes every game) is cut from the file; a complete last game not yet followed by an
// empty line gets one, so the next record starts a game of its own. A missing file holds nothing.
Result<TailRepair> repair_pgn_file(const std::filesystem::path& path, std::uint64_t from,
                                   const std::function<void(const PgnFileGame&)>& seen,
                                   std::optional<std::uint64_t> head = std::nullopt);

// Reads the EPD file at `path` from `from` on, line by line, handing each complete line (without
// its line end) to `seen`. A last line without its line end is cut when it is not a complete record
// (one that ends with ";"), and given its line end when it is. A missing file holds nothing.
Result<TailRepair> repair_epd_file(const std::filesystem::path& path, std::uint64_t from,
                                   const std::function<void(std::string_view)>& seen,
                                   std::optional<std::uint64_t> head = std::nullopt);

// The last `count` lines of the EPD file at `path` that end at or before `end`, a record start
// (fewer when the file holds fewer there), in file order and without their line ends. Nothing for
// a missing file.
Result<std::vector<std::string>> epd_lines_before(const std::filesystem::path& path,
                                                  std::uint64_t end, std::size_t count);

}  // namespace vantorelle
