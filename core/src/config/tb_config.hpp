// The `tb` table: the Syzygy tablebase directories and the piece limit of tablebase adjudication.
//
// The limit the adapter applies when `pieces` is absent is the adapter's, not stored here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "config/key_declaration.hpp"
#include "config/key_effects.hpp"
#include "util/toml.hpp"

namespace vantorelle {

struct TbConfig {
  std::vector<std::filesystem::path> path{};
  std::optional<uint32_t> pieces{};

  friend bool operator==(const TbConfig&, const TbConfig&) = default;
};

template <>
struct RecordKeys<TbConfig> {
  static constexpr std::string_view kTypeName = "TbConfig";
  static constexpr auto kList = std::make_tuple(
      required_key<&TbConfig::path, read_sequence<read_path>>(
          "path",
          {.meaning = "directories of the Syzygy table files",
           .peers = "a list here; cutechess-cli and fastchess `-tb` take one text separated "
                    "by \":\" or \";\""}),
      key<&TbConfig::pieces, read_u32>("pieces",
                                       {.meaning = "the most pieces (kings included) for which a "
                                                   "game is adjudicated by the tables, at most 7",
                                        .when_absent = "6"})
          .no_effect_when(key_effects::tb_pieces));
};

template <>
inline const RecordDescriptor<TbConfig>& descriptor_of<TbConfig>() {
  return keyed_descriptor<TbConfig>();
}

}  // namespace vantorelle
