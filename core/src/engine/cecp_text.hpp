// The texts of CECP (the xboard protocol, version 2): the "feature" lines an engine declares
// itself with, the time-control commands we write, and the thinking output of a search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock/time_control.hpp"
#include "engine/search.hpp"
#include "engine/uci_option.hpp"
#include "records/game_result.hpp"

namespace vantorelle {

struct FeaturePair {
  std::string key;
  std::string value;
  friend bool operator==(const FeaturePair&, const FeaturePair&) = default;
};

// Reads the text after "feature ": pairs "key=value" separated by plain spaces. Double quotes in
// a value are dropped and keep the spaces between them inside the value; an item without "=" or
// with an empty key is dropped.
std::vector<FeaturePair> parse_feature_line(std::string_view text);

// Reads the value of an "option" feature ("Name -type args...", quotes at its ends allowed) as
// the option it declares; nothing without " -". Sliders become "spin", files and paths "string".
std::optional<UciOption> parse_option_feature(std::string_view value);

// The command that announces a time control to the engine: "st S" for a fixed time per move
// (seconds rounded up), "level MOVES BASE INC" for the period at `period` (the last one beyond
// the list), nothing for unlimited time.
struct CecpTimeCommand {
  std::string line;
  // Set when a per-move time that is not a whole number of seconds was rounded up: the seconds
  // sent.
  std::optional<std::uint64_t> rounded_seconds;
};
std::optional<CecpTimeCommand> cecp_time_command(const TimeControl& tc, std::size_t period);

// Reads a thinking line "DEPTH SCORE CENTISECONDS NODES [PV...]"; nothing when the first four
// words are not those numbers. Without a PV the line keeps `previous_pv`. Scores of 90 000 and
// beyond in size are mate scores.
std::optional<EvalInfo> parse_thinking_line(std::string_view line,
                                            const std::optional<std::string>& previous_pv);

// The move of a line in the form older engines write their moves in, "N. ... MOVE" or
// "N... MOVE" (GNU Chess: "4. ... c4d5", which it follows with "My move is : c4d5"); nothing for
// any other line, a thinking line above all.
std::optional<std::string_view> old_form_move(std::string_view line);

// An answer of the engine's by which it refuses something we sent: as something illegal
// ("Illegal move: sd 3", Phalanx; "Illegal command: sd 3"), as a move it cannot make ("Invalid
// move: sd 3", GNU Chess) or as an error ("Error (unknown command): ping").
struct CecpRefusal {
  // The command refused, as the engine quotes it after ": "; empty when it quotes none.
  std::string_view command;
  // The first word starts with "Illegal" ("Illegal move (e2e5)" too): cutechess-cli takes such
  // an answer for a claim that what it sent was illegal, whatever it was.
  bool claims_illegal = false;

  // Whether the command refused begins with the word `word` ("ping" for "ping 3").
  bool refuses(std::string_view word) const;
  // Whether the command refused sets the engine up for its games: a search limit or time control
  // ("sd", "st", "level") or an option ("option"); never a move of ours.
  bool refuses_setting() const;
};

// The refusal `line` is; nothing for any other line, chatter that holds a command's word above
// all ("# keeping tables, please wait").
std::optional<CecpRefusal> read_refusal(std::string_view line);

// Reads a result claim: "1-0", "0-1", "1/2-1/2" or "*", then an optional "{comment}"; or
// "resign". Nothing for any other line.
std::optional<ResultClaim> parse_result_claim(std::string_view line);

}  // namespace vantorelle
