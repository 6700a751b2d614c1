// The key declarations of the `draw` and `resign` tables.
//
// Kept apart from the record, which most files need without its key list.
#pragma once

#include <string_view>
#include <tuple>

#include "config/adjudication.hpp"
#include "config/key_declaration.hpp"
#include "config/key_refusals.hpp"

namespace vantorelle {

// Declares the `draw` table's keys for the key-declaration machinery, with the same names, readers
// and help texts as the draw field list in adjudication.cpp.
template <>
struct RecordKeys<DrawAdjudication> {
  // The same name that the record's RecordDescriptor carries.
  static constexpr std::string_view kTypeName = "DrawAdjudication";
  // A tuple rather than an array, so each declaration may keep its own type, formed from its
  // member pointer and reader.
  static constexpr auto kList = std::make_tuple(
      required_key<&DrawAdjudication::movenumber, read_u32>(
          "movenumber", {.meaning = "moves count toward a draw only when the full-move number "
                                    "after them is above this"}),
      required_key<&DrawAdjudication::movecount, read_u32>(
          "movecount",
          {.meaning = "the game is drawn once each side made this many counting moves in a row; at "
                      "least 1"}),
      required_key<&DrawAdjudication::score, read_u32>(
          "score",
          {.meaning =
               "a move counts when its engine's evaluation is within this many centipawns of 0",
           .peers =
               "fastchess `-draw` and cutechess-cli `-draw` start from movenumber 40, movecount "
               "8, score 20; here every key must be written"}));
};

// Unlike the field list in adjudication.cpp, movecount here also carries the refusal
// key_refusals::resign_movecount, and score is read with read_score_magnitude.
template <>
struct RecordKeys<ResignAdjudication> {
  static constexpr std::string_view kTypeName = "ResignAdjudication";
  // score is written as a positive magnitude, and a side counts as losing at or below its
  // negation. twosided is declared with key rather than required_key, so it may be omitted.
  static constexpr auto kList = std::make_tuple(
      required_key<&ResignAdjudication::movecount, read_u32>(
          "movecount", {.meaning = "a side loses once it made this many moves in a row with its "
                                   "evaluation at most -`score`; at least 1"})
          .refuse_when(key_refusals::resign_movecount),
      required_key<&ResignAdjudication::score, read_score_magnitude>(
          "score", {.meaning = "the evaluation bound, in centipawns, written as its magnitude: "
                               "`score = 900` counts -900 and below as losing",
                    .peers = "cutechess-cli and fastchess `-resign` start from movecount 3, score "
                             "400; here every key but `twosided` must be written"}),
      key<&ResignAdjudication::twosided, read_bool>(
          "twosided", {.meaning = "the loss also needs the opponent's evaluation to be at least "
                                  "+`score` for as many moves"}));
};

}  // namespace vantorelle
