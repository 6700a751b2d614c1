// The `output` table: where a run puts its files and how much it prints.
//
// Defaults that consumers apply (the directory "vantorelle-out", the snapshot interval) are not
// stored, so a specification written back keeps those keys absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "config/table_reader.hpp"
#include "util/toml.hpp"

namespace vantorelle {

// Games between two standings snapshots, and between two score blocks of a two-engine run's
// console, when `rating-interval` is left out.
inline constexpr uint32_t kDefaultRatingInterval = 10;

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
const RecordDescriptor<OutputConfig>& descriptor_of<OutputConfig>();

// The run directory: `output.dir`, or "vantorelle-out" below the current directory.
std::filesystem::path run_directory_of(const OutputConfig& output);

// The sibling a file is written to before it is renamed over the file; whatever stands there when
// a run starts is taken for a crash's leftover and removed. The recorded specification of
// `run_dir`, and its name there:
std::filesystem::path config_staging_path(const std::filesystem::path& run_dir);
inline constexpr std::string_view kConfigStagingName = "config.toml.tmp";
// The live PGN at `live_pgn`: its extension replaced by "pgn.tmp" (added when it has none).
std::filesystem::path live_pgn_staging_path(const std::filesystem::path& live_pgn);

}  // namespace vantorelle
