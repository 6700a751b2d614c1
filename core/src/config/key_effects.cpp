#include "config/key_effects.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "clock/time_control.hpp"
#include "config/engine_resolution.hpp"
#include "config/kibitzer.hpp"
#include "config/search_limit_keys.hpp"
#include "config/sprt_keys.hpp"
#include "config/tournament_config.hpp"

namespace vantorelle {
namespace key_effects {
namespace {

NoEffect no_effect(std::string reason, std::string remedy, std::string code = {}) {
  return NoEffect{std::move(reason), std::move(remedy), std::move(code)};
}

// A finding that names its key in words of its own, as said before there were conditions.
NoEffect said_whole(std::string problem, std::string remedy, std::string code = {}) {
  NoEffect none = no_effect(std::move(problem), std::move(remedy), std::move(code));
  none.whole_line = true;
  return none;
}

// Whether an entry's engine may make result claims: it speaks CECP, or its protocol is found out
// when it starts.
bool may_speak_cecp(const EngineConfig& engine) {
  return engine.proto.value_or(EntryDefaults::kProto) != Proto::Uci;
}

// Every engine entry as it plays, laid over `each`.
std::vector<EngineConfig> played_engines(const TournamentConfig& spec) {
  std::vector<EngineConfig> engines;
  engines.reserve(spec.engine.size());
  for (const EngineConfig& entry : spec.engine) engines.push_back(overlay_each(entry, spec.each));
  return engines;
}

// The keys that say which positions the tables judge.
KeyEffect with_tablebases(const KeyPlace& place, std::string_view key) {
  if (place.config.tb) return std::nullopt;
  return no_effect(
      "without `[tb]`: no game is adjudicated by tablebases",
      fmt::format("Add a `[tb]` table with the tables' `path`, or leave `{}` out.", key));
}

// A clock that starts with the first increment differs from one that starts at the base only for
// a session control whose first period has an increment; a fixed time per move and an unlimited
// control hold no such clock.
bool first_increment(const EngineConfig& engine) {
  if (!engine.tc) return false;
  auto tc = parse_time_control(*engine.tc);
  const SessionControl* session = tc ? tc->session() : nullptr;
  return session != nullptr && session->periods.front().increment_ms != 0;
}

// The games take openings from a suite: a file, generated positions or the variant's starts.
bool games_take_openings(const TournamentConfig& spec) {
  return opening_policy(spec).has_value();
}

// The engines a key of an entry reaches, as they play: the entry itself, or for a key of `[each]`
// every engine that leaves the key to it.
template <typename Member>
std::vector<EngineConfig> reached_engines(const KeyPlace& place, Member EngineConfig::*key) {
  if (place.entry == nullptr) return {};
  if (place.engine) return {*place.entry};
  std::vector<EngineConfig> engines;
  for (const EngineConfig& entry : place.config.engine) {
    if (!(entry.*key)) engines.push_back(overlay_each(entry, place.config.each));
  }
  return engines;
}

NoEffect every_engine_sets(std::string_view key) {
  return no_effect(
      fmt::format("beside every engine's own `{}`: no engine takes it from `[each]`", key),
      fmt::format("Leave `{}` out of `[each]`, or out of the engines that should take it.", key));
}

// The name the engine of entry `index` is shown by, as validation gives it: the name it asks for,
// with "#2", "#3"... when an earlier engine took that one.
std::string shown_name(const TournamentConfig& spec, size_t index) {
  DisplayNames names;
  std::string name;
  for (size_t i = 0; i <= index && i < spec.engine.size(); ++i) {
    name = names.first_free(engine_base_name(overlay_each(spec.engine[i], spec.each)));
    names.add(name);
  }
  return name;
}

// A control that never runs out: "inf", or no `tc` or `st` at all (a search bounded by the
// entry's search limits alone).
bool unlimited_time(const EngineConfig& engine) {
  if (!engine.tc) return !engine.st;
  auto tc = parse_time_control(*engine.tc);
  return tc && tc->is_unlimited();
}

// A limit of each search that CECP has no command for, as given to one engine or kibitzer.
struct UnsentLimit {
  std::string_view key;    // "nodes"
  std::string_view value;  // as written: "1000"
  bool from_each = false;  // written in `[each]`
};

// "engine.cecp_nodes", "kibitzer.cecp_nodes".
std::string unsent_limit_code(std::string_view role, std::string_view key) {
  std::string code = fmt::format("{}.cecp_{}", role, key);
  std::ranges::replace(code, '-', '_');
  return code;
}

// "time control and `depth`": the time control, then the limits CECP carries that end a search.
std::string cecp_bounds(std::string_view time, std::string_view conjunction) {
  const std::span<const std::string_view> carried = cecp_bounding_limit_keys();
  if (carried.empty()) return std::string(time);
  return fmt::format("{}{}{}", time, carried.size() == 1 ? conjunction : ", ",
                     quoted_key_list(carried, conjunction));
}

// An engine spoken to over CECP is sent no such limit; said as strongly as its search is then
// unbounded.
NoEffect cecp_unsent_to_engine(const TournamentConfig& spec, size_t index,
                               const EngineConfig& engine, const UnsentLimit& limit) {
  const bool unbounded = unlimited_time(engine) && !bounds_each_cecp_search(engine);
  const std::string bound_by =
      fmt::format("Bound this engine's search with {}, ",
                  quoted_key_list({"tc", "st"}, cecp_bounding_limit_keys(), " or "));
  return said_whole(
      fmt::format("engine '{}': CECP has no command for `{}`, so `{} = {}`{} is not sent{}",
                  shown_name(spec, index), limit.key, limit.key, limit.value,
                  limit.from_each ? " of `[each]`" : "",
                  unbounded ? fmt::format(", and with no {} its search has no limit",
                                          cecp_bounds("time control", " or "))
                            : fmt::format(": the engine searches as its {} let it",
                                          cecp_bounds("time control", " and "))),
      limit.from_each ? fmt::format("{}or write `{}` in the entries of the engines that speak UCI "
                                    "instead of in `[each]`.",
                                    bound_by, limit.key)
                      : fmt::format("{}or leave `{}` out.", bound_by, limit.key),
      unsent_limit_code("engine", limit.key));
}

// A kibitzer spoken to over CECP is sent no such limit either; what it is told instead bounds its
// searches, or its default second per move does (config/kibitzer.hpp).
NoEffect cecp_unsent_to_kibitzer(size_t index, const EngineConfig& entry,
                                 const UnsentLimit& limit) {
  const bool bounded = entry.st || bounds_each_cecp_search(entry);
  return said_whole(
      fmt::format("kibitzer '{}': CECP has no command for `{}`, so `{} = {}` is not sent{}",
                  kibitzer_name(entry, index), limit.key, limit.key, limit.value,
                  bounded ? fmt::format(": the kibitzer searches each position as its {} let it",
                                        cecp_bounds("`st`", " and "))
                          : fmt::format(": the kibitzer searches each position for 1 second, as "
                                        "with no {}",
                                        cecp_bounds("`st`", " or "))),
      fmt::format("Bound the kibitzer's searches with {}, or leave `{}` out.",
                  cecp_bounds("`st`", " or "), limit.key),
      unsent_limit_code("kibitzer", limit.key));
}

KeyEffect sprt_budget(const TournamentConfig& spec) {
  if (!spec.sprt) return std::nullopt;
  const uint64_t budget = effective<&SprtConfig::max_games>(*spec.sprt);
  return said_whole(
      fmt::format("`rounds` and `games` have no effect in a match with `[sprt]`: it plays up to "
                  "{} games (`sprt.max-games`{}) until the test decides",
                  budget, spec.sprt->max_games ? "" : ", left out"),
      "Bound the match with `sprt.max-games`, and leave `rounds` and `games` out.", "sprt.budget");
}

}  // namespace

KeyEffect rounds(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  return sprt_budget(spec);
}

KeyEffect games(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  return sprt_budget(spec);
}

// Only the FIDE Dutch pairer draws the colour of the first player of the first round; every
// other format gives colours by its own rule.
KeyEffect initial_color(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (spec.format == FormatKind::Swiss &&
      spec.pairing_system == SwissPairingSystem::FideDutch2026) {
    return std::nullopt;
  }
  const std::string where =
      spec.format == FormatKind::Swiss
          ? fmt::format("`pairing-system = \"{}\"`", spelling(spec.pairing_system))
          : fmt::format("`format = \"{}\"`", spelling(spec.format));
  return no_effect(fmt::format("with {}: only a FIDE Dutch Swiss "
                               "gives its first player a colour chosen in advance",
                               where),
                   "Play a Swiss with `pairing-system = \"fide-dutch-2026\"`, or leave "
                   "`initial-color` out.");
}

KeyEffect pairing_system(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (spec.format == FormatKind::Swiss) return std::nullopt;
  return no_effect(
      fmt::format("with `format = \"{}\"`: only a Swiss is paired by it", spelling(spec.format)),
      "Set `format = \"swiss\"`, or leave `pairing-system` out.");
}

// "cutechess" lays out a knockout's bracket and a pyramid's rounds; "fastchess" pairs a round robin
// in engine order and lets a gauntlet's seeds meet, which needs two seeds at least.
KeyEffect pairing_rule(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (!spec.pairing_rule) return std::nullopt;
  const PairingRule rule = *spec.pairing_rule;
  const FormatKind format = spec.format;
  const bool cutechess_format = format == FormatKind::Knockout || format == FormatKind::Pyramid;
  const bool fastchess_format = format == FormatKind::RoundRobin ||
                                format == FormatKind::DoubleRoundRobin ||
                                format == FormatKind::Gauntlet;
  if (rule == PairingRule::Cutechess && !cutechess_format) {
    return no_effect(
        fmt::format("with `format = \"{}\"`: \"cutechess\" changes only a knockout or a pyramid",
                    spelling(format)),
        "Leave `pairing-rule` out, or play a knockout or a pyramid.");
  }
  if (rule == PairingRule::Fastchess && !fastchess_format) {
    return no_effect(
        fmt::format(
            "with `format = \"{}\"`: \"fastchess\" changes only a round robin or a gauntlet",
            spelling(format)),
        "Leave `pairing-rule` out, or play a round robin or a gauntlet.");
  }
  if (rule == PairingRule::Fastchess && format == FormatKind::Gauntlet && spec.seeds <= 1) {
    return no_effect(
        "in a gauntlet with one seed: \"fastchess\" only lets the seeds play each other",
        "Set `seeds` to 2 or more, or leave `pairing-rule` out.");
  }
  return std::nullopt;
}

KeyEffect encounter_order(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (spec.format == FormatKind::Knockout && spec.pairing_rule == PairingRule::Cutechess) {
    return std::nullopt;
  }
  const std::string where =
      spec.format == FormatKind::Knockout
          ? std::string("in a knockout without `pairing-rule = \"cutechess\"`")
          : fmt::format("with `format = \"{}\"`", spelling(spec.format));
  return no_effect(fmt::format("{}: only a knockout under "
                               "`pairing-rule = \"cutechess\"` orders its encounters by it",
                               where),
                   "Set `format = \"knockout\"` and `pairing-rule = \"cutechess\"`, or leave "
                   "`encounter-order` out.");
}

// A gauntlet takes its seeds from the key; a knockout only under "cutechess", which seeds as many
// engines as there are when it asks for more. Every other format ignores it.
KeyEffect seeds(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (spec.format == FormatKind::Gauntlet) return std::nullopt;
  if (spec.format == FormatKind::Knockout && spec.pairing_rule == PairingRule::Cutechess) {
    const size_t engines = spec.engine.size();
    if (spec.seeds <= engines) return std::nullopt;
    return no_effect(fmt::format("beyond the {} engines of the knockout: `seeds = {}` seeds all of "
                                 "them in the order written",
                                 engines, spec.seeds),
                     fmt::format("Write `seeds = {}` or less.", engines));
  }
  if (spec.format == FormatKind::Knockout) {
    return no_effect(
        "in a knockout without `pairing-rule = \"cutechess\"`: its bracket "
        "places every engine by the order written",
        "Set `pairing-rule = \"cutechess\"` to seed the first `seeds` engines and draw the "
        "others, or leave `seeds` out.");
  }
  return no_effect(fmt::format("with `format = \"{}\"`: only a gauntlet, "
                               "and a knockout under `pairing-rule = \"cutechess\"`, have seeds",
                               spelling(spec.format)),
                   "Set `format = \"gauntlet\"`, or leave `seeds` out.");
}

KeyEffect swiss_bye(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (spec.format == FormatKind::Swiss) return std::nullopt;
  return no_effect(
      fmt::format("with `format = \"{}\"`: only a Swiss gives byes", spelling(spec.format)),
      "Set `format = \"swiss\"`, or leave `swiss-bye` out.");
}

namespace {

// Two engines level on points have drawn their match: it is reported by its score, and no
// tie-break makes either of them its winner.
KeyEffect tie_break_in_match(const TournamentConfig& spec) {
  if (spec.format != FormatKind::Match) return std::nullopt;
  return no_effect(
      "in a match: it is reported by its score, and two "
      "engines level on points have drawn it",
      "Leave `tie-breaks` out of a match, or play a format with standings, such as "
      "`format = \"round-robin\"`.");
}

}  // namespace

KeyEffect tie_break_mode(const KeyPlace& place) {
  return tie_break_in_match(place.config);
}

KeyEffect tie_break_criteria(const KeyPlace& place) {
  return tie_break_in_match(place.config);
}

// Only Chess960 games without an opening suite start from a numbered position.
KeyEffect startpos(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (spec.variant != VariantKind::Chess960) {
    return no_effect(fmt::format("with `variant = \"{}\"`: only Chess960 games start "
                                 "from a numbered position",
                                 spelling(spec.variant)),
                     "Set `variant = \"chess960\"`, or leave `startpos` out.");
  }
  if (spec.openings) {
    return no_effect(
        "beside an `[openings]` table: the games start from its openings",
        "Leave out `[openings]` to play Chess960 position `startpos`, or leave `startpos` out.");
  }
  return std::nullopt;
}

// The policy of `[openings]` rules its openings; without a table only a variant's start positions
// are taken in turn, and standard chess takes none.
KeyEffect variant_policy(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (spec.openings) {
    return no_effect(
        "beside an `[openings]` table: `openings.policy` says when "
        "its next opening is taken",
        "Write the policy as `policy` in `[openings]`, or leave `variant-policy` out.");
  }
  if (spec.variant == VariantKind::Standard) {
    return no_effect(
        "with `variant = \"standard\"`: every game starts from the "
        "standard position",
        "Set `variant` to \"chess960\" or \"dfrc\", or leave `variant-policy` out.");
  }
  return std::nullopt;
}

KeyEffect opening_cycle(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (games_take_openings(spec)) return std::nullopt;
  return no_effect(
      "without `[openings]`: every game starts from the standard "
      "position",
      "Give the games openings with an `[openings]` table, or leave `opening-cycle` out.");
}

KeyEffect maxmoves_count(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (spec.maxmoves) return std::nullopt;
  return no_effect(
      "without `maxmoves`: no game is drawn by its length",
      "Set `maxmoves` to the game length at which a game is drawn, or leave `maxmoves-count` "
      "out.");
}

KeyEffect draw_rule(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (spec.draw) return std::nullopt;
  return no_effect(
      "without `[draw]`: no game is adjudicated a draw by its scores",
      "Add a `[draw]` table, such as `movenumber = 40`, `movecount = 8` and `score = 10`, or "
      "leave `draw-rule` out.");
}

// cutechess-cli decides a draw only from move `movenumber` on, and its 0 decides none: the same
// table under the other rules adjudicates from the first move.
KeyEffect draw(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (!spec.draw || spec.draw_rule != DrawRule::Cutechess || spec.draw->movenumber != 0) {
    return std::nullopt;
  }
  return no_effect(
      "under `draw-rule = \"cutechess\"` with `movenumber = 0`: draw adjudication is off, where "
      "the other rules adjudicate from the first move",
      "Set `movenumber` in `[draw]` to the move from which draws are adjudicated, such as "
      "`movenumber = 1`, or leave `draw-rule` out to adjudicate from the first move.");
}

KeyEffect resign_rule(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (spec.resign) return std::nullopt;
  return no_effect("without `[resign]`: no game is adjudicated lost by its scores",
                   "Add a `[resign]` table, such as `movecount = 3` and `score = 1000`, or leave "
                   "`resign-rule` out.");
}

KeyEffect trust_rule(const KeyPlace& place) {
  const std::vector<EngineConfig> engines = played_engines(place.config);
  if (std::ranges::any_of(engines, [](const EngineConfig& e) { return e.trust == true; })) {
    return std::nullopt;
  }
  return no_effect("without an engine that has `trust = true`: no mate score is trusted",
                   "Set `trust = true` for the engines whose mate scores end a game, or leave "
                   "`trust-rule` out.");
}

// Only CECP engines claim results; an engine whose protocol is found out when it starts may speak
// CECP, one that leaves `proto` out speaks UCI.
KeyEffect claim_rule(const KeyPlace& place) {
  const std::vector<EngineConfig> engines = played_engines(place.config);
  if (std::ranges::any_of(engines, may_speak_cecp)) return std::nullopt;
  return no_effect("without a CECP engine: only CECP engines claim results",
                   "Leave `claim-rule` out, or set `proto = \"cecp\"` for the engines that "
                   "speak it.");
}

// The rule picks among a UCI search's `info` lines; an engine whose protocol is found out when it
// starts may speak UCI.
KeyEffect score_line(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  const std::vector<EngineConfig> engines = played_engines(spec);
  if (std::ranges::any_of(engines, [](const EngineConfig& e) { return e.proto != Proto::Cecp; })) {
    return std::nullopt;
  }
  return no_effect(
      "with only CECP engines: it chooses among the `info` lines of a UCI engine's search",
      "Leave `score-line` out.");
}

KeyEffect clock_start(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  const std::vector<EngineConfig> engines = played_engines(spec);
  if (std::ranges::any_of(engines, first_increment)) return std::nullopt;
  const bool all_st = !engines.empty() && std::ranges::all_of(engines, [](const EngineConfig& e) {
    return e.st.has_value();
  });
  return no_effect(
      all_st ? std::string("with `st`: a fixed time per move keeps no "
                           "clock that could start with an increment")
             : std::string("without an increment: no engine plays a `tc` whose first session "
                           "has one, so every clock starts at its base"),
      "Leave `clock-start` out, or give a `tc` an increment, such as \"60+1\".");
}

KeyEffect tb_probe_start(const KeyPlace& place) {
  return with_tablebases(place, "tb-probe-start");
}

KeyEffect tb_probe_clock(const KeyPlace& place) {
  return with_tablebases(place, "tb-probe-clock");
}

KeyEffect pgn_crashes(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (spec.output.pgn || spec.output.epd) return std::nullopt;
  return no_effect("without `output.pgn` or `output.epd`: no file of the games is written",
                   "Set `output.pgn` or `output.epd` to a file, or leave `pgn-crashes` out.");
}

KeyEffect kibitzer(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (spec.output.live_pgn) return std::nullopt;
  return said_whole(
      "kibitzers comment only in the live PGN, and without `output.live-pgn` none is started",
      "Set `output.live-pgn` to a file, or leave the `[[kibitzer]]` tables out.");
}

KeyEffect openings_file(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (!spec.openings || !spec.openings->genfens) return std::nullopt;
  return no_effect(
      "beside `openings.genfens`: the openings are generated by "
      "the first engine and the file is not read",
      "Leave `file` out to play generated openings, or `genfens` out to play the file.",
      "openings.file_unused");
}

// An EPD line is one position: there are no moves of a game to count.
KeyEffect openings_plies(const KeyPlace& place) {
  const std::optional<OpeningsConfig>& openings = place.config.openings;
  if (!openings || !openings->file || openings->genfens ||
      opening_file_format(*openings, *openings->file) != BookFormat::Epd) {
    return std::nullopt;
  }
  return no_effect("with an EPD file: each of its lines is one position, with no moves to count",
                   "Leave `plies` out, or play a PGN or Polyglot book.");
}

// Generated positions are read as the engine writes them, whatever the key says.
KeyEffect epd_counters(const KeyPlace& place) {
  const std::optional<OpeningsConfig>& openings = place.config.openings;
  if (openings && openings->file && !openings->genfens &&
      opening_file_format(*openings, *openings->file) == BookFormat::Epd) {
    return std::nullopt;
  }
  return no_effect("without an EPD file to read: only an EPD line has counters to read",
                   "Leave `epd-counters` out, or read an EPD file (`format = \"epd\"`).");
}

// Every position holds both kings, so a limit below two pieces lets the tables judge none.
KeyEffect tb_pieces(const KeyPlace& place) {
  constexpr uint32_t kFewestPieces = 2;
  const std::optional<TbConfig>& tb = place.config.tb;
  if (!tb || !tb->pieces || *tb->pieces >= kFewestPieces) return std::nullopt;
  return said_whole(fmt::format("`tb.pieces = {}` turns tablebase adjudication off: every "
                                "position holds two kings",
                                *tb->pieces),
                    fmt::format("Write the most pieces the tables should judge, such as "
                                "`pieces = {}`, or leave `[tb]` out.",
                                kDefaultTbPieces));
}

KeyEffect pairings_file(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  if (spec.format == FormatKind::Scheduled) return std::nullopt;
  return no_effect(fmt::format("with `format = \"{}\"`: only a scheduled "
                               "tournament reads its games from a file",
                               spelling(spec.format)),
                   "Set `format = \"scheduled\"`, or leave `pairings-file` out.");
}

// With `recover` off the first fault stops the run, before a count of faults could disqualify.
KeyEffect max_crashes(const KeyPlace& place) {
  if (place.config.recover) return std::nullopt;
  return no_effect("with `recover = false`: the first engine fault stops the tournament",
                   "Set `recover = true` to play on and disqualify an engine after `max-crashes` "
                   "faults, or leave `max-crashes` out.");
}

KeyEffect pgn_pv(const KeyPlace& place) {
  if (place.config.output.pgn) return std::nullopt;
  return no_effect("without `output.pgn`: no PGN file of the games is written",
                   "Set `output.pgn` to a file, or leave `pgn-pv` out.");
}

// The rounds it counts are seen in the `Round` tags of the PGN files, and in the openings of
// games that take one per round.
KeyEffect round_games(const KeyPlace& place) {
  const TournamentConfig& spec = place.config;
  const OutputConfig& output = spec.output;
  if (output.pgn || output.live_pgn) return std::nullopt;
  if (opening_policy(spec) == AdvancePolicy::Round) return std::nullopt;
  return no_effect(
      "without `output.pgn` or `output.live-pgn`: it numbers the `Round` tags of a "
      "PGN file, and none is written",
      "Set `output.pgn` to a file, or leave `round-games` out.");
}

KeyEffect book_depth(const KeyPlace& place) {
  const std::vector<EngineConfig> engines = reached_engines(place, &EngineConfig::book_depth);
  if (std::ranges::any_of(engines, [](const EngineConfig& e) { return e.book.has_value(); })) {
    return std::nullopt;
  }
  if (engines.empty()) return every_engine_sets("book-depth");
  return no_effect(fmt::format("without `book`: {} no book moves",
                               place.engine ? "the engine plays" : "the engines that take it play"),
                   "Set `book` to a Polyglot book, or leave `book-depth` out.");
}

// A limit CECP has no command for is not told to a CECP engine or kibitzer: it is told its time
// and the limits CECP carries (cecp_bounding_limit_keys) only.
KeyEffect search_limit(const KeyPlace& place, std::string_view key, std::string_view value) {
  if (place.entry == nullptr || !cecp_lacks_limit_key(key)) return std::nullopt;
  const TournamentConfig& spec = place.config;
  const UnsentLimit limit{.key = key, .value = value};
  if (place.kibitzer) {
    if (place.entry->proto != Proto::Cecp) return std::nullopt;
    return cecp_unsent_to_kibitzer(*place.kibitzer, *place.entry, limit);
  }
  if (place.engine) {
    if (place.entry->proto != Proto::Cecp) return std::nullopt;
    return cecp_unsent_to_engine(spec, *place.engine, *place.entry, limit);
  }
  KeyEffect effect;
  bool taken = false;
  for (size_t i = 0; i < spec.engine.size(); ++i) {
    if (!takes_from_each(spec.engine[i], spec.each, key)) continue;
    taken = true;
    const EngineConfig engine = overlay_each(spec.engine[i], spec.each);
    if (engine.proto == Proto::Cecp) {
      effect.add(cecp_unsent_to_engine(spec, i, engine, UnsentLimit{key, value, true}));
    }
  }
  if (!taken) return every_engine_sets(key);
  return effect;
}

// The overhead is taken off the time the engine is told: the mover's own remaining time, or a
// UCI engine's fixed move time (a CECP engine is sent `st` as written).
KeyEffect overhead(const KeyPlace& place) {
  if (place.entry == nullptr) return std::nullopt;
  const auto why_not_told = [](const EngineConfig& e) -> std::optional<NoEffect> {
    if (unlimited_time(e)) {
      return no_effect("without a time control: the engine is told no time it could be taken off",
                       "Give the engine a `tc` or `st`, or leave `overhead` out.");
    }
    if (e.proto == Proto::Cecp && e.st && !e.tc) {
      return no_effect("over CECP with `st`: the engine is sent its fixed move time as written",
                       "Give the engine a `tc`, or leave `overhead` out.");
    }
    return std::nullopt;
  };
  if (place.engine) {
    if (auto why = why_not_told(*place.entry)) return std::move(*why);
    return std::nullopt;
  }
  const TournamentConfig& spec = place.config;
  KeyEffect effect;
  bool taken = false;
  for (size_t i = 0; i < spec.engine.size(); ++i) {
    if (spec.engine[i].overhead) continue;
    taken = true;
    if (auto why = why_not_told(overlay_each(spec.engine[i], spec.each))) {
      effect.add(said_whole(fmt::format("engine '{}': `overhead` of `[each]` has no effect {}",
                                        shown_name(spec, i), why->reason),
                            why->remedy));
    }
  }
  if (!taken) return every_engine_sets("overhead");
  return effect;
}

// Under `claim-rule` alone `trust` judges result claims, which only CECP engines make.
KeyEffect trust(const KeyPlace& place) {
  if (place.config.trust_rule) return std::nullopt;
  if (!place.config.claim_rule) {
    return no_effect("in this run: no mate score is trusted, so nothing acts on it",
                     "Set `trust-rule = \"cutechess\"` to end a game on a trusted engine's mate "
                     "score, or leave `trust` out.");
  }
  const std::vector<EngineConfig> engines = reached_engines(place, &EngineConfig::trust);
  if (engines.empty() || std::ranges::any_of(engines, may_speak_cecp)) return std::nullopt;
  return no_effect(
      fmt::format("under `claim-rule` without `trust-rule`: it trusts result claims, and {} "
                  "UCI, which makes none",
                  place.engine ? "the engine speaks" : "the engines that take it speak"),
      "Set `trust-rule = \"cutechess\"` to end a game on a trusted engine's mate score, or leave "
      "`trust` out.");
}

}  // namespace key_effects
}  // namespace vantorelle
