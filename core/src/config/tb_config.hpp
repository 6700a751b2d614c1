// The `tb` table: the Syzygy tablebase directories and the piece limit of tablebase adjudication.
//
// The limit of a `pieces` left out is not stored: it stands for kDefaultTbPieces.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "config/table_reader.hpp"
#include "util/toml.hpp"

namespace vantorelle {

// The most pieces, kings included, that tablebase adjudication probes when `pieces` is left out.
inline constexpr uint32_t kDefaultTbPieces = 6;
// The pieces of the largest Syzygy tables: a larger `pieces` probes no more.
inline constexpr uint32_t kLargestTbPieces = 7;

struct TbConfig {
  std::vector<std::filesystem::path> path{};
  std::optional<uint32_t> pieces{};

  friend bool operator==(const TbConfig&, const TbConfig&) = default;
};

template <>
const RecordDescriptor<TbConfig>& descriptor_of<TbConfig>();

}  // namespace vantorelle
