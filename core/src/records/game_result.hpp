// How a game ended, and the evaluation and opening records that travel with games.
//
// The JSON forms are the same wherever these records appear (game events, the event log, the
// JSON-lines mirror). Written: enumerations as strings of their names; GameResult always with its
// four keys (null for a missing side or detail); EvalInfo and OpeningInfo with only the optional
// keys that are present. Read: keys in any order, unknown keys ignored, null for an optional key
// reads as absent, a record may also be an array of all its fields in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "color.hpp"
#include "util/json.hpp"
#include "util/json_fields.hpp"

namespace vantorelle {

enum class GameOutcome { WhiteWins, BlackWins, Draw, Unterminated };

// Why a game ended; the order is fixed (it is also the index of each reason).
enum class Termination {
  Checkmate,
  Stalemate,
  Repetition,
  FiftyMoveRule,
  SeventyFiveMoveRule,
  FivefoldRepetition,
  InsufficientMaterial,
  DrawAgreement,
  DrawAdjudication,
  ResignAdjudication,
  Resignation,
  TbAdjudication,
  MaxMoves,
  TimeForfeit,
  TimeForfeitDraw,
  IllegalMove,
  ProtocolViolation,
  EngineCrash,
  EngineStall,
  OperatorDecision,
  Voided,
  Unterminated,
};

struct GameResult {
  GameOutcome outcome = GameOutcome::Unterminated;
  Termination reason = Termination::Unterminated;
  std::optional<Color> loser_at_fault;  // the side whose fault ended the game
  std::optional<std::string> detail;    // free explanation, such as an engine's failure
  friend bool operator==(const GameResult&, const GameResult&) = default;
};

// An engine's evaluation of a move, as far as the engine reported it.
struct EvalInfo {
  std::optional<int32_t> score_cp;
  std::optional<int32_t> mate;
  std::optional<uint32_t> depth;
  std::optional<uint32_t> seldepth;
  std::optional<uint64_t> nodes;
  std::optional<uint64_t> time_ms;
  std::optional<std::string> pv;
  // CPU time the engine's processes used over the search, in microseconds: every thread of the
  // engine and of each process it started. Absent where it could not be read, and in older logs.
  std::optional<uint64_t> cpu_us;
  friend bool operator==(const EvalInfo&, const EvalInfo&) = default;
};

// The opening a game started from.
struct OpeningInfo {
  uint64_t index = 0;  // position in its suite
  std::string source;  // the opening's label
  std::optional<std::string> fen;
  std::optional<std::string> san_line;
  friend bool operator==(const OpeningInfo&, const OpeningInfo&) = default;
};

// JSON names: "white"; "white_wins"; "checkmate".
std::string_view game_outcome_name(GameOutcome outcome);
std::string_view termination_name(Termination reason);

// "1-0", "0-1", "1/2-1/2", "*".
std::string_view pgn_result(GameOutcome outcome);

// The human text of a reason: "Black mates" (checkmate names the winner, the side other than
// the one given), "White loses on time", "Draw by adjudication". A missing side shows as "?".
std::string termination_text(Termination reason, std::optional<Color> side);

// The side a result's text names: the side at fault when known, else the loser by the outcome,
// else none.
std::optional<Color> termination_side(const GameResult& result);

// A game that ended before any move by the operator's decision: an engine withdrawn, or one that
// cannot play the game's variant or set-up position (a forfeit). Its detail says why.
bool decided_without_play(const GameResult& result, uint64_t plies);

// The plies of the opening line a game starts with (its SAN moves, written one after another); 0
// for an opening of a set-up position alone, and for no opening.
uint32_t opening_ply_count(const std::optional<OpeningInfo>& opening);

// A game that `maxmoves` ended within its opening of `opening_plies` plies: its engines never
// moved.
bool ended_within_opening(const GameResult& result, uint64_t plies, uint32_t opening_plies);

// Whether the PGN and EPD files take a game that ended with `result`: all do, unless games an
// engine crash lost are left out of them (`pgn-crashes` false) and one lost this one.
bool record_files_take_result(const GameResult& result, bool crash_losses_kept);

// For a game decided without play whose result says why: ", not played: " and the reason as the
// result gives it (it may quote an engine; escape it for where it goes). Empty otherwise.
std::string not_played_note(const GameResult& result, uint64_t plies);

// For an armageddon game: ", armageddon", and for a drawn one what the draw counts as. Empty for
// any other game.
std::string armageddon_note(GameOutcome outcome, bool armageddon);

void write_json(json::Writer& w, const GameResult& result);
void write_json(json::Writer& w, const EvalInfo& eval);
void write_json(json::Writer& w, const OpeningInfo& opening);

json::Expected<Color> read_color(const json::Value& v);
json::Expected<GameOutcome> read_game_outcome(const json::Value& v);
json::Expected<Termination> read_termination(const json::Value& v);
json::Expected<GameResult> read_game_result(const json::Value& v);    // "struct GameResult"
json::Expected<EvalInfo> read_eval_info(const json::Value& v);        // "struct EvalInfo"
json::Expected<OpeningInfo> read_opening_info(const json::Value& v);  // "struct OpeningInfo"

// The colour of a side as its name ("white").
using ColorCodec = json_fields::NameCodec<Color, kColorNames, read_color>;

// The same records in the plain form only (see json_scan.hpp): nothing when the scanner
// declines.
std::optional<GameResult> scan_game_result(json::PlainScanner& s);
std::optional<EvalInfo> scan_eval_info(json::PlainScanner& s);
std::optional<OpeningInfo> scan_opening_info(json::PlainScanner& s);

}  // namespace vantorelle
