#include "config/tournament_config.hpp"

#include <array>

#include "config/enum_reader.hpp"

namespace vantorelle {
namespace {

using C = TournamentConfig;

constexpr auto kFields = std::to_array<FieldSpec<C>>({
    field<&C::schema_version, read_u32>("schema-version"),
    field<&C::mode, read_enum<TournamentMode>>("mode"),
    field<&C::event, read_string>("event"),
    field<&C::site, read_string>("site"),
    field<&C::format, read_enum<FormatKind>>("format"),
    field<&C::pairing_system, read_enum<SwissPairingSystem>>("pairing-system"),
    field<&C::dutch_backend, read_enum<DutchPairingBackend>>("dutch-backend"),
    field<&C::pairing_engine, read_path>("pairing-engine"),
    field<&C::initial_color, read_enum<InitialColor>>("initial-color"),
    field<&C::rounds, read_u32>("rounds"),
    field<&C::games, read_u32>("games"),
    field<&C::repeat, read_bool>("repeat"),
    field<&C::noswap, read_bool>("noswap"),
    field<&C::reverse, read_bool>("reverse"),
    field<&C::color_rule, read_enum<ColorRule>>("color-rule"),
    field<&C::round_games, read_u32>("round-games"),
    field<&C::seeds, read_u32>("seeds"),
    field<&C::swiss_bye, read_f64>("swiss-bye"),
    field<&C::tie_breaks, read_table<TieBreakPolicy>>("tie-breaks"),
    field<&C::concurrency, read_usize>("concurrency"),
    field<&C::resources, read_table<ResourcePolicy>>("resources"),
    field<&C::seed, read_u64>("seed"),
    field<&C::armageddon, read_bool>("armageddon"),
    field<&C::variant, read_enum<VariantKind>>("variant"),
    field<&C::startpos, read_u32>("startpos"),
    field<&C::variant_policy, read_enum<AdvancePolicy>>("variant-policy"),
    field<&C::opening_cycle, read_u64>("opening-cycle"),
    field<&C::wait, read_u64>("wait"),
    field<&C::recover, read_bool>("recover"),
    field<&C::maxmoves, read_u32>("maxmoves"),
    field<&C::maxmoves_count, read_enum<MaxMovesCount>>("maxmoves-count"),
    field<&C::kibitzer, read_sequence<read_table<EngineConfig>>>("kibitzer"),
    field<&C::max_crashes, read_u64>("max-crashes"),
    field<&C::engine, read_sequence<read_table<EngineConfig>>>("engine"),
    field<&C::player, read_sequence<read_table<HumanPlayerConfig>>>("player"),
    field<&C::each, read_table<EngineConfig>>("each"),
    field<&C::openings, read_table<OpeningsConfig>>("openings"),
    field<&C::draw, read_table<DrawAdjudication>>("draw"),
    field<&C::resign, read_table<ResignAdjudication>>("resign"),
    field<&C::tb, read_table<TbConfig>>("tb"),
    field<&C::sprt, read_table<SprtConfig>>("sprt"),
    field<&C::pairings_file, read_path>("pairings-file"),
    field<&C::output, read_table<OutputConfig>>("output"),
});

constexpr RecordDescriptor<C> kDescriptor{"TournamentConfig", kFields};

}  // namespace

template <>
const RecordDescriptor<TournamentConfig>& descriptor_of<TournamentConfig>() {
  return kDescriptor;
}

ReadResult<TournamentConfig> read_tournament_config(const toml::Value& root) {
  return read_table<TournamentConfig>(root);
}

}  // namespace vantorelle
