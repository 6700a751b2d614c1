// The key declarations of the root table of a tournament specification.
//
// Kept apart from the records themselves: most files need the plain record, and only the files
// that walk its keys (the reader's rows, the writers, the key reference, the overlay, resume's
// terms, the refusals and the preflight's warnings) pay for compiling the list. A file that walks
// a record's keys includes the record's keys header; `config/tournament_keys.hpp` brings every
// record's.
#pragma once

#include <string_view>
#include <tuple>

#include "config/adjudication_keys.hpp"
#include "config/engine_keys.hpp"
#include "config/enum_reader.hpp"
#include "config/human_player_keys.hpp"
#include "config/key_declaration.hpp"
#include "config/key_effects.hpp"
#include "config/key_refusals.hpp"
#include "config/openings_keys.hpp"
#include "config/output_keys.hpp"
#include "config/resource_keys.hpp"
#include "config/sprt_keys.hpp"
#include "config/tb_keys.hpp"
#include "config/tie_break_keys.hpp"
#include "config/tournament_config.hpp"

namespace vantorelle {

namespace detail {

// The array keys are named constants with static storage because read_entries takes its key as a
// `const std::string_view&` template argument, which must refer to an object with linkage rather
// than to a literal.
inline constexpr std::string_view kEngineKey = "engine";
// Used with read_entries for the `[[kibitzer]]` array.
inline constexpr std::string_view kKibitzerKey = "kibitzer";
// Used with read_entries for the `[[player]]` array.
inline constexpr std::string_view kPlayerKey = "player";

// The refusal of a single table, `[engine]` written for `[[engine]]`, under the array's `key`.
toml::ParseError single_table_error(const toml::Value& value, std::string_view key);

// The entries of an array of tables such as `[[engine]]`, each read as a Record; `kKey` is the
// array's key.
template <typename Record, const std::string_view& kKey>
ReadResult<std::vector<Record>> read_entries(const toml::Value& value) {
  // A lone `[engine]` header parses as a table. read_sequence would refuse it with a plain type
  // error, so it is caught here first to give the refusal that names the array key. An inline
  // array or `[[engine]]` entries are not a table and go on to be read.
  if (value.as_table() != nullptr) return std::unexpected(single_table_error(value, kKey));
  // Each element of the array is read as a full Record table.
  return read_sequence<read_table<Record>>(value);
}

}  // namespace detail

// The key list of the root table, used by every walk over TournamentConfig's keys: the reader, the
// writer's field order, and game_rules through for_each_key.
template <>
struct RecordKeys<TournamentConfig> {
  using C = TournamentConfig;
  static constexpr std::string_view kTypeName = "TournamentConfig";
  // The entries follow TournamentConfig's members one for one and in the same order, which sets
  // the order of reading messages and of the written text. Each entry ties a member to its reader
  // and its kebab-case key. `.given_to_games<&GameRules::x>()` marks the keys game_rules copies.
  // `.absent_means(v)` sets what an absent optional stands for; for example, effective_pgn_crashes
  // gives true when `pgn-crashes` is not written. `.run_only()`, `.no_effect_when(...)` and
  // `.refuse_when(...)` attach the predicates and markings the other key walks consult.
  static constexpr auto kList = std::make_tuple(
      key<&C::schema_version, read_u32>(
          "schema-version",
          {.meaning = "the version of this specification's layout; read, kept and written back"})
          .run_only(),
      key<&C::mode, read_enum<TournamentMode>>(
          "mode",
          {.meaning = "\"engine\": a tournament between engines; \"human\": a Swiss of human "
                      "players (validated and planned, not played)"}),
      key<&C::event, read_string>("event",
                                  {.meaning = "the event's name, written into the PGN headers"})
          .run_only(),
      key<&C::site, read_string>("site",
                                 {.meaning = "the event's site, written into the PGN headers"})
          .run_only(),
      key<&C::format, read_enum<FormatKind>>(
          "format", {.meaning = "the tournament format: a match plays the first two engines; a "
                                "gauntlet pits the first `seeds` engines against the rest"}),
      key<&C::pairing_system, read_enum<SwissPairingSystem>>(
          "pairing-system",
          {.meaning = "how a Swiss is paired: the legacy score-group system or FIDE Dutch"})
          .no_effect_when(key_effects::pairing_system),
      key<&C::dutch_backend, read_enum<DutchPairingBackend>>(
          "dutch-backend",
          {.meaning = "who pairs FIDE Dutch rounds: the outside bbpPairings program "
                      "or the built-in preview pairer"})
          .run_only(),
      key<&C::pairing_engine, read_path>(
          "pairing-engine", {.meaning = "the outside pairing program for FIDE Dutch rounds",
                             .when_absent = "\"bbpPairings\", looked up in PATH"})
          .run_only(),
      key<&C::initial_color, read_enum<InitialColor>>(
          "initial-color",
          {.meaning = "the colour of the first player in the first round of a FIDE Dutch Swiss"})
          .no_effect_when(key_effects::initial_color),
      key<&C::rounds, read_u32>("rounds",
                                {.meaning = "how many times the schedule is played (a Swiss: how "
                                            "many rounds); not used by a match with `[sprt]`"})
          .no_effect_when(key_effects::rounds)
          .refuse_when(key_refusals::rounds),
      key<&C::games, read_u32>(
          "games",
          {.meaning =
               "games per encounter of two players, at least 1; not used by a match with `[sprt]`",
           .peers =
               "cutechess-cli and fastchess `-games` mean the same; fastchess `-repeat N` also "
               "sets it to N"})
          .no_effect_when(key_effects::games)
          .refuse_when(key_refusals::games),
      key<&C::repeat, read_bool>(
          "repeat",
          {.meaning = "the second game of each pair replays the first one's opening, with colours "
                      "swapped unless `noswap`",
           .peers =
               "a boolean here; cutechess-cli `-repeat` with no value or 2 is `repeat = true`"}),
      key<&C::noswap, read_bool>(
          "noswap", {.meaning = "replayed games keep the colours of the game before them"}),
      key<&C::reverse, read_bool>(
          "reverse", {.meaning = "the second player of an encounter has White in its first game"}),
      key<&C::color_rule, read_enum<ColorRule>>(
          "color-rule",
          {.meaning =
               "how colours run across the tournament: \"game-parity\" gives an encounter's "
               "first player White in the tournament's odd-numbered games; "
               "\"pair-alternation\" swaps two players' colours after each game between them",
           .when_absent = "each encounter starts with its first player White",
           .peers = "a translated fastchess line sets \"game-parity\", a cutechess-cli line "
                    "\"pair-alternation\""}),
      key<&C::round_games, read_u32>(
          "round-games",
          {.meaning = "the PGN `Round` tag (of `output.pgn` and `output.live-pgn`) counts blocks "
                      "of this many games of the schedule, and `policy = \"round\"` of "
                      "`[openings]` takes one opening for each block",
           .when_absent = "rounds as the format numbers them",
           .peers = "a translated fastchess line sets it to `-games` (the pairing block), a "
                    "translated cutechess-cli match to `-games` (the line's round)"})
          .no_effect_when(key_effects::round_games),
      key<&C::pairing_rule, read_enum<PairingRule>>(
          "pairing-rule",
          {.meaning =
               "who meets whom as a foreign tournament program lays its formats out. "
               "\"cutechess\": "
               "a knockout seats the first `seeds` engines in order and the others in random order "
               "in a bracket whose size is a power of two, each bye taking the slot beside the "
               "best-placed engine without one and moving the engine seated there to its own slot; "
               "an encounter ends once its leader has more than `games` half-points and leads: for "
               "an odd `games` by any margin, for an even one by 1.5 points, or by any margin once "
               "an even number of games is played; it goes on up to 20 games beyond `games`, after "
               "which the engine of the upper slot goes through; a pyramid starts each encounter "
               "with the later engine White and numbers its rounds by the engine that joins. "
               "\"fastchess\": a round robin plays its pairings in engine order (1-2, 1-3, ..., "
               "2-3, ...); a gauntlet's seeds also play each other. Other formats keep their own",
           .when_absent = "each format's own pairings",
           .peers =
               "a translated cutechess-cli knockout or pyramid sets \"cutechess\", a fastchess "
               "round robin or gauntlet \"fastchess\""})
          .no_effect_when(key_effects::pairing_rule),
      key<&C::encounter_order, read_enum<EncounterOrder>>(
          "encounter-order",
          {.meaning =
               "how the encounters of a knockout round under `pairing-rule = \"cutechess\"` "
               "are played: \"side-by-side\" hands out the games of all of them at once; "
               "\"in-turn\" plays each to its end, extensions included, before the next "
               "begins, so no more games are played at once than that encounter still needs. Other "
               "formats ignore it",
           .peers = "a translated cutechess-cli knockout at `-concurrency 1` sets \"in-turn\""})
          .absent_means(EncounterOrder::SideBySide)
          .no_effect_when(key_effects::encounter_order),
      key<&C::seeds, read_u32>(
          "seeds",
          {.meaning = "in a gauntlet, how many engines (the first ones listed) play every other "
                      "engine; in a knockout under `pairing-rule = \"cutechess\"`, how many are "
                      "placed in their order before the others are drawn (0: all drawn)",
           .peers = "a translated cutechess-cli knockout without `-seeds` sets 0"})
          .no_effect_when(key_effects::seeds),
      key<&C::swiss_bye, read_f64>("swiss-bye", {.meaning = "the points a Swiss bye is worth"})
          .no_effect_when(key_effects::swiss_bye),
      key<&C::tie_breaks, read_table<TieBreakPolicy>>(
          "tie-breaks",
          {.meaning = "how players level on points are ordered (the `[tie-breaks]` table)",
           .when_absent = "the format's default criteria"})
          .run_only(),
      key<&C::concurrency, read_usize>("concurrency",
                                       {.meaning = "games played at the same time, at least 1"})
          .run_only()
          .refuse_when(key_refusals::concurrency),
      key<&C::resources, read_table<ResourcePolicy>>(
          "resources", {.meaning = "thread and memory caps, CPU placement and process priority of "
                                   "the engines (the `[resources]` table)"})
          .run_only(),
      // A continued tournament keeps the seed its log holds.
      key<&C::seed, read_u64>("seed",
                              {.meaning = "the seed of the tournament's random choices (opening "
                                          "order, pairings); a resumed run keeps it",
                               .when_absent = "taken from the clock when the run starts"})
          .run_only(),
      key<&C::armageddon, read_bool>(
          "armageddon",
          {.meaning = "every game is scored as armageddon: a draw counts as a win for Black"}),
      key<&C::variant, read_enum<VariantKind>>(
          "variant", {.meaning = "the chess variant of every game",
                      .peers = "cutechess-cli `fischerandom` is `chess960` here"}),
      key<&C::startpos, read_u32>("startpos",
                                  {.meaning = "with `variant = \"chess960\"` and no `[openings]`: "
                                              "the number of the start position every game uses",
                                   .when_absent = "a start position per opening"})
          .no_effect_when(key_effects::startpos),
      key<&C::variant_policy, read_enum<AdvancePolicy>>(
          "variant-policy",
          {.meaning = "with a Chess960 or DFRC variant and no `[openings]`: when the next start "
                      "position is taken (the words of `openings.policy`)",
           .when_absent = ", as `openings.policy` reads it",
           .peers = "a translated cutechess-cli line without `-repeat` sets `\"game\"`"})
          .absent_means(AdvancePolicy::Default)
          .no_effect_when(key_effects::variant_policy),
      key<&C::opening_cycle, read_u64>(
          "opening-cycle",
          {.meaning =
               "only the first this many openings of the suite (after its order and `start`) "
               "are used, from the first again after the last",
           .when_absent = "the whole opening suite",
           .peers = "a translated fastchess round robin or gauntlet sets it to `-rounds`"})
          .no_effect_when(key_effects::opening_cycle),
      key<&C::wait, read_u64>(
          "wait", {.meaning = "milliseconds of pause after each game handed to the game workers"})
          .run_only(),
      key<&C::recover, read_bool>(
          "recover",
          {.meaning =
               "go on after an engine failure (crash, stall, protocol fault); false stops the run",
           .peers = "on by default here; cutechess-cli and fastchess need `-recover`"})
          .run_only(),
      key<&C::maxmoves, read_u32>("maxmoves",
                                  {.meaning = "the game length at which a game is adjudicated a "
                                              "draw, counted as `maxmoves-count` says; at least 1. "
                                              "`validate` warns when openings already reach it: "
                                              "their games end before either engine moves",
                                   .when_absent = "no limit"})
          .given_to_games<&GameRules::maxmoves>()
          .refuse_when(key_refusals::maxmoves),
      key<&C::maxmoves_count, read_enum<MaxMovesCount>>(
          "maxmoves-count",
          {.meaning = "what `maxmoves` counts: the full-move number; or every ply since the "
                      "set-up position (opening and book plies included), or the engines' plies "
                      "only, a game being drawn once 2 × `maxmoves` plies are counted "
                      "(`maxmoves = 40`: at the 80th); \"cutechess\" counts as \"game-plies\" "
                      "does but looks at the count only "
                      "after an engine move searched to a depth above 0, as cutechess-cli does, "
                      "so a game whose opening is already long enough ends after its first such "
                      "move",
           .when_absent = ": the full-move number of the position",
           .peers = "a translated cutechess-cli line sets `\"cutechess\"`, a fastchess line "
                    "`\"engine-plies\"`; `maxmoves` alone counts the full-move number, so a game "
                    "from a book position ends sooner"})
          .given_to_games<&GameRules::maxmoves_count>()
          .no_effect_when(key_effects::maxmoves_count),
      key<&C::draw_rule, read_enum<DrawRule>>(
          "draw-rule",
          {.meaning =
               "how `[draw]` counts quiet moves: each side its own run after `movenumber`, "
               "or one run of both sides' moves from the first as cutechess-cli or fastchess "
               "counts it, which a pawn move or a capture starts again as its first move "
               "(under \"cutechess\" also a book move or one reported at depth 0 or without "
               "a depth), with `movenumber` only gating the decision; under \"cutechess\" a "
               "`movenumber` of 0 turns the rule off",
           .peers = "a translated cutechess-cli or fastchess line sets `\"cutechess\"` or "
                    "`\"fastchess\"`, so `[draw]` counts as that program does"})
          .given_to_games<&GameRules::draw_rule>()
          .no_effect_when(key_effects::draw_rule),
      key<&C::resign_rule, read_enum<ResignRule>>(
          "resign-rule",
          {.meaning =
               "how `[resign]` counts losing moves: \"cutechess\" also counts a mate score, "
               "as a losing move when the engine is mated and as a winning one when it mates, "
               "and starts the mover's runs again at a book move or one reported at depth 0 "
               "or without a depth; \"fastchess\" counts mate scores too, and with `twosided` "
               "counts one run of plies of either side whose score is at least `score` away "
               "from 0 (or a mate score), the side reporting a losing score losing once the run "
               "reaches twice `movecount`",
           .when_absent = "centipawn scores only, each side its own run; a mate score ends a run",
           .peers = "a translated cutechess-cli or fastchess line sets `\"cutechess\"` or "
                    "`\"fastchess\"`, so `[resign]` counts as that program does"})
          .given_to_games<&GameRules::resign_rule>()
          .no_effect_when(key_effects::resign_rule),
      key<&C::trust_rule, read_enum<TrustRule>>(
          "trust-rule",
          {.meaning = "what an engine's `trust = true` does: \"cutechess\" ends the game when "
                      "a trusted engine reports, for a move it searched (a depth above 0), a mate "
                      "it gives within 100 moves, once `[draw]` and `[resign]` have let the move "
                      "pass: that engine wins by adjudication. A mate it reports against itself "
                      "ends nothing",
           .when_absent = "nothing acts on `trust`",
           .peers = "a translated cutechess-cli line with a `trust` engine sets \"cutechess\", "
                    "as cutechess-cli adjudicates a trusted mate score"})
          .given_to_games<&GameRules::trust_rule>()
          .no_effect_when(key_effects::trust_rule),
      key<&C::claim_rule, read_enum<ClaimRule>>(
          "claim-rule",
          {.meaning =
               "what a CECP engine's result claims (\"1-0\", \"0-1\", \"1/2-1/2\" or \"*\" "
               "and a comment, or \"resign\") do: \"cutechess\" judges them as cutechess-cli "
               "does. A claim once the game has ended is passed over; \"resign\" or a result "
               "that loses for the engine itself is its resignation, which draws when the "
               "opponent has nothing but its king (so does a \"resign\" an engine writes in "
               "place of a move); any other claim loses it the game by adjudication whatever "
               "the opponent holds (\"Black wins by adjudication: Invalid result claim\"), "
               "unless it has `trust = true`, and then the claim is the result. A claim an "
               "engine writes while it thinks is judged on the position it was given to think "
               "about, and a move it sends after the claim is not played; but a draw an "
               "engine without trust claims while it thinks is kept for the move it sends "
               "next, and only the board's own result after that move is read: a draw by the "
               "rules (repetition, the fifty-move rule, stalemate, insufficient material) "
               "plays the move and ends the game by that rule; anything else, a mate included, "
               "loses the engine the game without the move, before tablebases and "
               "adjudication are asked. "
               "The search limits, start position and opening moves go out as the game is set "
               "up, before its first move. Any answer during a game "
               "whose first word starts with \"Illegal\" (\"Illegal command: sd 3\") "
               "forfeits the game (\"Black wins by adjudication: white claims illegal command: "
               "sd 3\"), a draw against an opponent with nothing but its king, and one while "
               "the game is set up is judged before its start position; \"Invalid move\" and "
               "\"Error\" answers are only warned of",
           .when_absent = "result claims are not read: the rules end the game",
           .peers = "a translated cutechess-cli line with a CECP engine sets \"cutechess\""})
          .given_to_games<&GameRules::claim_rule>()
          .no_effect_when(key_effects::claim_rule),
      key<&C::score_line, read_enum<ScoreLine>>(
          "score-line",
          {.meaning =
               "which `info` line of a UCI engine's search gives the evaluation recorded with "
               "the move and judged by `[draw]` and `[resign]`: \"last\", the last line "
               "with a score; \"last-exact\", the last line whose score is exact, passing "
               "over lines whose score is a `lowerbound` or an `upperbound`",
           .peers = "a translated fastchess line sets \"last-exact\"; cutechess-cli takes the last "
                    "line"})
          .absent_means(ScoreLine::Last)
          .no_effect_when(key_effects::score_line),
      key<&C::clock_start, read_enum<ClockStart>>(
          "clock-start",
          {.meaning = "what each clock of a `tc` holds when a game starts: \"base\", the base of "
                      "the first session; \"base-plus-increment\", that base and one increment, so "
                      "that a control of an increment alone (\"0+0.05\") gives the first move its "
                      "time. With \"base\" such a control leaves the first move no time and is "
                      "refused",
           .peers = "a translated cutechess-cli or fastchess line sets "
                    "\"base-plus-increment\" where a `tc` has an increment; cutechess-cli "
                    "refuses a `tc` without a base"})
          .given_to_games<&GameRules::clock_start>()
          .no_effect_when(key_effects::clock_start),
      key<&C::tb_probe_start, read_bool>(
          "tb-probe-start",
          {.meaning = "whether `[tb]` adjudicates a game that starts in a position the tables hold "
                      "before its first move; false judges only positions reached by a move of the "
                      "game, so the side to move plays once first",
           .peers = "a translated cutechess-cli line with `-tb` sets false: cutechess-cli judges a "
                    "position only after a move"})
          .given_to_games<&GameRules::tb_probe_start>()
          .no_effect_when(key_effects::tb_probe_start),
      key<&C::tb_probe_clock, read_enum<TbProbeClock>>(
          "tb-probe-clock",
          {.meaning = "which positions `[tb]` judges by their half-move clock: \"any\", every "
                      "position, the tables weighing the fifty-move rule by the clock; \"zero\", "
                      "only one whose clock is 0, reached by a capture or a pawn move (or a start "
                      "position at 0), so a game that reaches the tables by a quiet move is judged "
                      "after the next capture or pawn move, or ends by the rules",
           .peers = "a translated fastchess line with `-tb` sets \"zero\": fastchess probes only "
                    "at a half-move clock of 0"})
          .given_to_games<&GameRules::tb_probe_clock>()
          .no_effect_when(key_effects::tb_probe_clock),
      key<&C::pgn_crashes, read_bool>(
          "pgn-crashes",
          {.meaning =
               "whether `output.pgn` and `output.epd` take a game lost by an engine crash; the "
               "event log and the results keep it either way",
           .peers = "a translated fastchess line with `-pgnout` or `-epdout` and without "
                    "`-recover` sets false: fastchess leaves such a game out of both files"})
          .absent_means(true)
          .no_effect_when(key_effects::pgn_crashes),
      key<&C::kibitzer, detail::read_entries<EngineConfig, detail::kKibitzerKey>>(
          "kibitzer",
          {.meaning = "engines that analyse the games in progress into the live PGN; same keys as "
                      "`[[engine]]`, `each` does not apply; a kibitzer ignores, with a warning, "
                      "the keys of a player's clock and book (`tc`, `delay`, `bronstein`, "
                      "`hourglass`, `timemargin`, `overhead`, `book`, `book-depth`), `ponder` "
                      "and `trust`",
           .when_absent = "no kibitzers"})
          .run_only()
          .no_effect_when(key_effects::kibitzer),
      key<&C::max_crashes, read_u64>(
          "max-crashes", {.meaning = "faults (crashes, stalls, protocol violations, illegal moves) "
                                     "after which an engine is disqualified; with `recover = "
                                     "false` the first fault stops the run instead",
                          .when_absent = "never disqualified"})
          .run_only()
          .no_effect_when(key_effects::max_crashes),
      key<&C::engine, detail::read_entries<EngineConfig, detail::kEngineKey>>(
          "engine",
          {.meaning =
               "the participating engines, numbered in the order written (`[[engine]]` tables)"}),
      key<&C::player, detail::read_entries<HumanPlayerConfig, detail::kPlayerKey>>(
          "player", {.meaning = "the human players of a human Swiss (`[[player]]` tables)"}),
      key<&C::each, read_table<EngineConfig>>(
          "each",
          {.meaning =
               "values every `[[engine]]` entry takes for the keys it leaves out (not `name`)",
           .when_absent = "nothing shared"}),
      key<&C::openings, read_table<OpeningsConfig>>(
          "openings",
          {.meaning = "the opening suite: a file, or positions generated by an engine (the "
                      "`[openings]` table)",
           .when_absent =
               "the standard start position (Chess960/DFRC: the variant's start positions)"}),
      key<&C::draw, read_table<DrawAdjudication>>(
          "draw", {.meaning = "draw adjudication by the engines' evaluations (the `[draw]` table)",
                   .when_absent = "off"})
          .given_to_games<&GameRules::draw>()
          .no_effect_when(key_effects::draw),
      key<&C::resign, read_table<ResignAdjudication>>(
          "resign",
          {.meaning = "resign adjudication by the engines' evaluations (the `[resign]` table)",
           .when_absent = "off"})
          .given_to_games<&GameRules::resign>(),
      key<&C::tb, read_table<TbConfig>>(
          "tb", {.meaning = "adjudication by Syzygy tablebases (the `[tb]` table)",
                 .when_absent = "off"}),
      key<&C::sprt, read_table<SprtConfig>>(
          "sprt",
          {.meaning = "the SPRT that can stop a two-engine match early (the `[sprt]` table)",
           .when_absent = "off",
           .peers = "the game budget is `max-games`, not `rounds` times `games` as in a "
                    "cutechess-cli or fastchess line; a translated line writes their product "
                    "as `max-games`"}),
      key<&C::pairings_file, read_path>(
          "pairings-file", {.meaning = "with `format = \"scheduled\"`: the file of pairings, lines "
                                       "\"round white black [opening]\""})
          .no_effect_when(key_effects::pairings_file),
      key<&C::output, read_table<OutputConfig>>(
          "output",
          {.meaning = "where a run puts its files and how much it prints (the `[output]` table)"})
          .run_only());
};

}  // namespace vantorelle
