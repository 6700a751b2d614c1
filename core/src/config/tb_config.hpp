// The `tb` table: the Syzygy tablebase directories and the piece limit of tablebase adjudication.
//
// The limit the adapter applies when `pieces` is absent is the adapter's, not stored here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "config/table_reader.hpp"
#include "util/toml.hpp"

namespace vantorelle {

struct TbConfig {
  std::vector<std::filesystem::path> path{};
  std::optional<uint32_t> pieces{};

  friend bool operator==(const TbConfig&, const TbConfig&) = default;
};

template <>
const RecordDescriptor<TbConfig>& descriptor_of<TbConfig>();

}  // namespace vantorelle
