// The key declarations of the `output` table.
//
// Kept apart from the record, which most files need without its key list.
#pragma once

#include <string_view>
#include <tuple>

#include "config/key_declaration.hpp"
#include "config/key_effects.hpp"
#include "config/output_config.hpp"

namespace vantorelle {

// Gives the `output` table its key declarations; record_descriptors.cpp builds the reading
// descriptor of OutputConfig from them through keyed_descriptor.
template <>
struct RecordKeys<OutputConfig> {
  static constexpr std::string_view kTypeName = "OutputConfig";
  // The tuple's order is the declaration order that for_each_key walks, so it sets the order in
  // which for_each_member, for_each_field and tables_declaring visit these keys. Each entry binds
  // a member pointer to a reader and to the spelling written in TOML, which is hyphenated where
  // the member uses an underscore ("live-pgn" for live_pgn, "keep-logs" for keep_logs).
  // `rating-interval` stays an optional member, so a specification written back can leave it out.
  // Its default of 10 is attached through absent_means rather than a when_absent text. `pgn-pv`
  // also carries the no-effect check from key_effects::pgn_pv.
  static constexpr auto kList = std::make_tuple(
      key<&OutputConfig::dir, read_path>(
          "dir", {.meaning = "the run's directory: lock, `config.toml`, `events.jsonl`, archived "
                             "logs and transcripts",
                  .when_absent = "\"vantorelle-out\""}),
      key<&OutputConfig::pgn, read_path>(
          "pgn", {.meaning = "file every finished game is appended to, in PGN",
                  .when_absent = "no PGN file",
                  .peers = "cutechess-cli `-pgnout FILE min` modifiers have no equivalent: the PGN "
                           "is always full"}),
      key<&OutputConfig::epd, read_path>(
          "epd",
          {.meaning = "file every finished game's final position is appended to, one EPD line each",
           .when_absent = "no EPD file"}),
      key<&OutputConfig::jsonl, read_path>(
          "jsonl", {.meaning = "file that mirrors the event log line by line during the run",
                    .when_absent = "no mirror"}),
      key<&OutputConfig::live_pgn, read_path>(
          "live-pgn",
          {.meaning = "file that shows the games in progress; kibitzers run only when it is set",
           .when_absent = "no live file"}),
      key<&OutputConfig::rating_interval, read_u32>(
          "rating-interval",
          {.meaning = "games between two score blocks or standings on the console, at least 1"})
          .absent_means(kDefaultRatingInterval),
      key<&OutputConfig::outcome_interval, read_u32>(
          "outcome-interval",
          {.meaning = "games between two further score blocks or standings on the console, "
                      "beside those of `rating-interval`; 0: none",
           .when_absent = "none"}),
      key<&OutputConfig::quiet, read_bool>(
          "quiet", {.meaning = "leave out the console line that announces each started game"}),
      key<&OutputConfig::debug, read_bool>(
          "debug",
          {.meaning = "write engine and kibitzer transcripts under \"transcripts\" in the run's "
                      "directory"}),
      key<&OutputConfig::pgn_pv, read_bool>(
          "pgn-pv", {.meaning = "add each engine move's principal variation to its comment in "
                                "`output.pgn`"})
          .no_effect_when(key_effects::pgn_pv),
      key<&OutputConfig::keep_logs, read_usize>(
          "keep-logs",
          {.meaning = "archived event logs the directory keeps; older ones are deleted "
                      "when a new run starts",
           .when_absent = "all are kept"}));
};

}  // namespace vantorelle
