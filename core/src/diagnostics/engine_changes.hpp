// What changed of the engines between two runs, and whose: a changed field of a run's
// configuration bears on the anchor, on an opponent, or on every engine; a changed binary (the
// digest of an engine's program file, as each run's log records it) is that engine's.
//
// The anchor's speed is measured against its opponents' in the same games, which cancels the
// machine's load only while the opponents are the same in both runs; a change to an opponent's
// entry (its command, options or limits) or to its binary moves that measure, and its score
// against the anchor, without the anchor changing at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/tournament_config.hpp"
#include "diagnostics/config_diff.hpp"
#include "diagnostics/run_analysis.hpp"
#include "util/json_writer.hpp"

namespace vantorelle {

// The index of the anchor's `engine` entry: its place among the participants a run announced,
// when they are one to one with the entries, else the entry named so; nothing when neither
// tells.
std::optional<size_t> anchor_engine_entry(const TournamentConfig& config,
                                          const std::vector<std::string>& participants,
                                          std::string_view anchor);

// The paths of the performance-relevant differences that change an opponent: those inside
// another engine's entry (any engine's, when the anchor's entry is unknown) and those inside
// `each`, which every entry takes.
std::vector<std::string> opponent_changes(const std::vector<ConfigDifference>& differences,
                                          std::optional<size_t> anchor_entry);

// Whether a difference changes which games are played and no engine: the seed that draws the
// openings and pairings, and the openings (their file, order, sampling).
bool draws_the_games(const ConfigDifference& difference);

// Whether a performance-relevant difference bears on the anchor: anything but a change inside
// the entry of an engine known to be another, or one that only draws the games otherwise.
bool bears_on_anchor(const ConfigDifference& difference, std::optional<size_t> anchor_entry);

// How an engine's binary compares between the runs: by the digests of what each run read of
// the engine's processes, or where only one of them read them, by the digest of the command's
// file, which both hold. Unknown when a run's log records no engine's
// (logs written before binaries were), Unrecorded when both runs record engines but one lacks this
// one's digest (given up when its run ended, or its program unreadable): it may have been rebuilt
// in between. Renamed when the engine gave itself another name (UCI "id name", CECP "myname") from
// the same binary or one not recorded. ChangedDuringRun when a run recorded more than one program
// of the engine (a rebuild between its passes, or at a restart within one): its games mix them.
enum class BinaryChange { Same, Changed, Unknown, Renamed, Unrecorded, ChangedDuringRun };

// As the JSON form and the text say it: "unchanged", "changed" (Renamed too), "changed during
// the run", "unknown" (Unrecorded too).
std::string_view binary_change_word(BinaryChange change);

struct EngineBinary {
  std::string name;
  BinaryChange change = BinaryChange::Unknown;
  // "A's binary changed: Stockfish 15.1 (af67e5f96d92) → Stockfish 16 (0123456789ab)", "A's
  // binary changed during the current run, which started it from another program for game 9
  // (0123456789ab)", "B's binary is unchanged: Stockfish 15.1 (af67e5f96d92); the baseline run
  // recorded only the command's file",
  // "B's binary is unchanged: Stockfish 15.1 (af67e5f96d92)", "B's binary is unknown: the
  // baseline run's log does not record it", "A's engine changed its name: Stockfish 15.1 →
  // Stockfish 16 dev, from the same binary (af67e5f96d92)", "B's binary is unknown: the
  // current run gave up its digest, so it may have changed".
  std::string text;
  friend bool operator==(const EngineBinary&, const EngineBinary&) = default;
};

// JSON form: "name", "binary" (binary_change_word), "detail" (the text).
void write_engine_binary_json(json::Writer& w, const EngineBinary& binary);

// Whether the engine is another one: its binary or its name changed, in a run or between them.
bool engine_differs(const EngineBinary& binary);

// The binary of the participant `name` in the two runs.
EngineBinary compare_engine_binary(const RunAnalysis& baseline, const RunAnalysis& current,
                                   std::string_view name);

// What changed between two runs, seen from the anchor.
struct EngineChanges {
  std::vector<std::string> anchor_fields;    // performance-relevant paths bearing on the anchor
  std::vector<std::string> opponent_fields;  // those that change an opponent (opponent_changes)
  std::vector<std::string> draw_fields;      // performance-relevant ones that draw the games
  std::optional<EngineBinary> anchor_binary{};
  std::vector<EngineBinary> opponent_binaries{};  // in participant order

  // An opponent differs in configuration, binary or name, or its binary is Unrecorded and may
  // differ: the anchor's score and speed against it say nothing of the anchor.
  bool opponent_changed() const;
  // What changed of the opponents, said for a detail: their changed fields, then each changed
  // binary.
  std::string opponent_change_text() const;
  // The few words for the verdict: "the opponent's binary changed", "the opponent's configuration
  // changed", "the opponent's configuration and binary changed", "the opponent's name changed",
  // "the opponent's binary is unknown", "the opponent's name changed and its binary is unknown"...
  std::string opponent_change_note() const;
  // A field bearing on the anchor changed, or its binary or name did.
  bool anchor_changed() const;
  // A run played the anchor from more than one program: its score and speed mix them.
  bool anchor_changed_during_run() const;
  std::string anchor_change_text() const;
  // "the games were drawn otherwise, by another seed or other openings (/seed), which changes no
  // engine"; empty when nothing drew them otherwise.
  std::string draw_change_text() const;
  // Every engine's binary is known and the same in both runs.
  bool binaries_known_same() const;
};

// The changes of two runs from the anchor's point of view: `differences` by anchor_entry (see
// above), binaries by the participants, the anchor first.
EngineChanges engine_changes(const std::vector<ConfigDifference>& differences,
                             std::optional<size_t> anchor_entry, const RunAnalysis& baseline,
                             const RunAnalysis& current);

}  // namespace vantorelle
