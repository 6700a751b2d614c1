/*
 * Describes the fields of the `draw` and `resign` tables for the record reader. Each FieldSpec
 * ties a member to its key name, its reader and its help text. descriptor_of hands out the
 * matching RecordDescriptor, built once as a constant, so every call returns the same object.
 */
#include "config/adjudication.hpp"

#include <array>

namespace vantorelle {
namespace {

// All three draw keys are required, in line with the help text that says every key must be
// written.
constexpr auto kDrawFields = std::to_array<FieldSpec<DrawAdjudication>>({
    required_field<&DrawAdjudication::movenumber, read_u32>(
        "movenumber",
        {.meaning =
             "moves count toward a draw only when the full-move number after them is above this"}),
    required_field<&DrawAdjudication::movecount, read_u32>(
        "movecount",
        {.meaning = "the game is drawn once each side made this many counting moves in a row; at "
                    "least 1"}),
    required_field<&DrawAdjudication::score, read_u32>(
        "score",
        {.meaning =
             "a move counts when its engine's evaluation is within this many centipawns of 0",
         .peers = "fastchess `-draw` and cutechess-cli `-draw` start from movenumber 40, movecount "
                  "8, score 20; here every key must be written"}),
});

constexpr RecordDescriptor<DrawAdjudication> kDrawDescriptor{"DrawAdjudication", kDrawFields};

// Only twosided is declared with field instead of required_field, so it alone may be left out of a
// `resign` table.
constexpr auto kResignFields = std::to_array<FieldSpec<ResignAdjudication>>({
    required_field<&ResignAdjudication::movecount, read_u32>(
        "movecount", {.meaning = "a side loses once it made this many moves in a row with its "
                                 "evaluation at most -`score`; at least 1"}),
    required_field<&ResignAdjudication::score, read_u32>(
        "score", {.meaning = "the evaluation bound, in centipawns",
                  .peers = "cutechess-cli and fastchess `-resign` start from movecount 3, score "
                           "400; here every key but `twosided` must be written"}),
    field<&ResignAdjudication::twosided, read_bool>(
        "twosided", {.meaning = "the loss also needs the opponent's evaluation to be at least "
                                "+`score` for as many moves"}),
});

constexpr RecordDescriptor<ResignAdjudication> kResignDescriptor{"ResignAdjudication",
                                                                 kResignFields};

}  // namespace

// Returns a reference to a namespace-scope constant, which lives as long as the program.
template <>
const RecordDescriptor<DrawAdjudication>& descriptor_of<DrawAdjudication>() {
  return kDrawDescriptor;
}

template <>
const RecordDescriptor<ResignAdjudication>& descriptor_of<ResignAdjudication>() {
  return kResignDescriptor;
}

}  // namespace vantorelle
