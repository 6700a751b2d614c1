/*
 * Defines the descriptor that reads the `sprt` table. Elo0 and elo1 are required, so read_table
 * refuses a table without them. Max-games stays empty when absent, and the other keys keep
 * SprtConfig's defaults. No range is checked here; the meaning texts only state the ranges.
 */
#include "config/sprt_config.hpp"

#include <array>

#include "config/enum_reader.hpp"

namespace vantorelle {
namespace {

// Declaration order is also the positional order. Since only a Defaulted key may be missing from
// an array, the five elements up to max-games must all be present, and only model may be left off.
constexpr auto kSprtFields = std::to_array<FieldSpec<SprtConfig>>({
    required_field<&SprtConfig::elo0, read_f64>(
        "elo0", {.meaning = "Elo difference of the first engine over the second under H0"}),
    required_field<&SprtConfig::elo1, read_f64>(
        "elo1", {.meaning = "Elo difference under H1, above `elo0`"}),
    field<&SprtConfig::alpha, read_f64>(
        "alpha", {.meaning = "probability of accepting H1 wrongly, between 0 and 0.5"}),
    field<&SprtConfig::beta, read_f64>(
        "beta", {.meaning = "probability of accepting H0 wrongly, between 0 and 0.5"}),
    field<&SprtConfig::max_games, read_u64>(
        "max-games", {.meaning = "the match's game budget (an odd number is raised by one); the "
                                 "run stops undecided when it is played out; at least 2",
                      .when_absent = "20000",
                      .peers = "`rounds` and `games` do not bound an SPRT match here"}),
    field<&SprtConfig::model, read_enum<EloModel>>(
        "model", {.meaning = "the Elo model `elo0` and `elo1` are given in"}),
});

constexpr RecordDescriptor<SprtConfig> kSprtDescriptor{"SprtConfig", kSprtFields};

}  // namespace

template <>
const RecordDescriptor<SprtConfig>& descriptor_of<SprtConfig>() {
  return kSprtDescriptor;
}

}  // namespace vantorelle
