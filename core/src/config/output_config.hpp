// The `output` table: where a run puts its files and how much it prints.
//
// Defaults that consumers apply (the directory "vantorelle-out", the snapshot interval) are not
// stored, so a specification written back keeps those keys absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "config/key_declaration.hpp"
#include "util/toml.hpp"

namespace vantorelle {

struct OutputConfig {
  std::optional<std::filesystem::path> dir{};
  std::optional<std::filesystem::path> pgn{};
  std::optional<std::filesystem::path> epd{};
  std::optional<std::filesystem::path> jsonl{};
  std::optional<std::filesystem::path> live_pgn{};
  std::optional<uint32_t> rating_interval{};
  std::optional<uint32_t> outcome_interval{};
  bool quiet = false;
  bool debug = false;
  bool pgn_pv = false;
  std::optional<size_t> keep_logs{};

  friend bool operator==(const OutputConfig&, const OutputConfig&) = default;
};

template <>
struct RecordKeys<OutputConfig> {
  static constexpr std::string_view kTypeName = "OutputConfig";
  static constexpr auto kList = std::make_tuple(
      key<&OutputConfig::dir, read_path>(
          "dir", {.meaning = "the run's directory: lock, `config.toml`, `events.jsonl`, archived "
                             "logs and transcripts",
                  .when_absent = "\"vantorelle-out\""}),
      key<&OutputConfig::pgn, read_path>(
          "pgn", {.meaning = "file every finished game is appended to, in PGN",
                  .when_absent = "no PGN file",
                  .peers = "cutechess-cli `-pgnout FILE min` modifiers have no equivalent: the PGN "
                           "is always full"}),
      key<&OutputConfig::epd, read_path>(
          "epd",
          {.meaning = "file every finished game's final position is appended to, one EPD line each",
           .when_absent = "no EPD file"}),
      key<&OutputConfig::jsonl, read_path>(
          "jsonl", {.meaning = "file that mirrors the event log line by line during the run",
                    .when_absent = "no mirror"}),
      key<&OutputConfig::live_pgn, read_path>(
          "live-pgn",
          {.meaning = "file that shows the games in progress; kibitzers run only when it is set",
           .when_absent = "no live file"}),
      key<&OutputConfig::rating_interval, read_u32>(
          "rating-interval",
          {.meaning = "games between two score blocks or standings on the console, at least 1",
           .when_absent = "10"}),
      key<&OutputConfig::outcome_interval, read_u32>(
          "outcome-interval",
          {.meaning = "games between two further score blocks or standings on the console, "
                      "beside those of `rating-interval`; 0: none",
           .when_absent = "none"}),
      key<&OutputConfig::quiet, read_bool>(
          "quiet", {.meaning = "leave out the console line that announces each started game"}),
      key<&OutputConfig::debug, read_bool>(
          "debug",
          {.meaning = "write engine transcripts under \"transcripts\" in the run's directory"}),
      key<&OutputConfig::pgn_pv, read_bool>(
          "pgn-pv", {.meaning = "add each engine move's principal variation to its PGN comment"}),
      key<&OutputConfig::keep_logs, read_usize>(
          "keep-logs",
          {.meaning = "archived event logs the directory keeps; older ones are deleted "
                      "when a new run starts",
           .when_absent = "all are kept"}));
};

template <>
inline const RecordDescriptor<OutputConfig>& descriptor_of<OutputConfig>() {
  return keyed_descriptor<OutputConfig>();
}

// The run directory: `output.dir`, or "vantorelle-out" below the current directory.
std::filesystem::path run_directory_of(const OutputConfig& output);

// The sibling a file is written to before it is renamed over the file; whatever stands there when
// a run starts is taken for a crash's leftover and removed. The recorded specification of
// `run_dir`:
std::filesystem::path config_staging_path(const std::filesystem::path& run_dir);
// The live PGN at `live_pgn`: its extension replaced by "pgn.tmp" (added when it has none).
std::filesystem::path live_pgn_staging_path(const std::filesystem::path& live_pgn);

}  // namespace vantorelle
