// The `output` table: where a run puts its files and how much it prints.
//
// Defaults that consumers apply (the directory "vantorelle-out", the snapshot interval) are not
// stored, so a specification written back keeps those keys absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "config/table_reader.hpp"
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
const RecordDescriptor<OutputConfig>& descriptor_of<OutputConfig>();

}  // namespace vantorelle
