/*
 * Defines the `tb` descriptor. Path is required and read as a sequence of paths, so a table
 * without it fails in read_table. Pieces stays empty when absent, which leaves kDefaultTbPieces to
 * consumers; its at-most-7 bound is stated here but not checked.
 */
#include "config/tb_config.hpp"

#include <array>

namespace vantorelle {
namespace {

constexpr auto kTablebaseFields = std::to_array<FieldSpec<TbConfig>>({
    required_field<&TbConfig::path, read_sequence<read_path>>(
        "path", {.meaning = "directories of the Syzygy table files",
                 .peers = "a list here; cutechess-cli and fastchess `-tb` take one text separated "
                          "by \":\" or \";\""}),
    field<&TbConfig::pieces, read_u32>("pieces",
                                       {.meaning = "the most pieces (kings included) for which a "
                                                   "game is adjudicated by the tables, at most 7",
                                        .when_absent = "6"}),
});

constexpr RecordDescriptor<TbConfig> kTablebaseDescriptor{"TbConfig", kTablebaseFields};

}  // namespace

template <>
const RecordDescriptor<TbConfig>& descriptor_of<TbConfig>() {
  return kTablebaseDescriptor;
}

}  // namespace vantorelle
