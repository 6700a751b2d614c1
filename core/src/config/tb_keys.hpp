// The key declarations of the `tb` table.
//
// Kept apart from the record, which most files need without its key list.
#pragma once

#include <string_view>
#include <tuple>

#include "config/key_declaration.hpp"
#include "config/key_effects.hpp"
#include "config/tb_config.hpp"

namespace vantorelle {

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
                                                   "game is adjudicated by the tables, at most 7"})
          .absent_means(kDefaultTbPieces)
          .no_effect_when(key_effects::tb_pieces));
};

}  // namespace vantorelle
