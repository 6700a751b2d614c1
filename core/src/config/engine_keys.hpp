// The key declarations of an engine entry (`[[engine]]`, `[[kibitzer]]`, `[each]`).
//
// Each key says where its value goes: into the profile of every engine started from the entry
// (given_to_engines; given_to_players when kibitzers keep the profile's own value) or into the
// limits each of its searches is told (given_to_searches). fill_from_entry (engine_profile.hpp)
// walks these links for games' engines and kibitzers alike; a key whose value needs judgement says
// so (resolved_by_hand) and is read there or by the role's resolver. A key that says neither does
// not compile. A key kibitzers ignore says so too (given_to_players, or for_players_only beside
// resolved_by_hand): the preflight warns where a kibitzer's entry sets one.
//
// Kept apart from the record, which most files need without its key list.
#pragma once

#include <array>
#include <string_view>
#include <tuple>

#include "clock/search_limits.hpp"
#include "config/engine_config.hpp"
#include "config/engine_profile.hpp"
#include "config/enum_reader.hpp"
#include "config/key_declaration.hpp"
#include "config/key_effects.hpp"
#include "config/key_refusals.hpp"

namespace vantorelle {

// Declares the keys of an engine entry for the generic record reader. There is one declaration for
// each of EngineConfig's 28 members, in the struct's order. Each binds the member to the reader of
// its TOML type and to its key name, which has hyphens where the member has underscores
// (`book_depth` is "book-depth").
template <>
struct RecordKeys<EngineConfig> {
  static constexpr std::string_view kTypeName = "EngineConfig";
  // The chained calls say what is done with each key. absent_means gives the value an omitted key
  // stands for; exactly the ten keys with an EntryDefaults constant use it. given_to_engines,
  // given_to_players and given_to_searches name the EngineProfile or SearchLimits member that
  // fill_from_entry copies the value into. The eleven resolved_by_hand keys (name, cmd, dir, the
  // five clock keys tc through hourglass, the two resource keys and priority) are left to the
  // resolvers instead. refuse_when attaches key_refusals checks to depth, nodes and both timeouts;
  // no_effect_when attaches key_effects checks to overhead, book-depth and trust.
  static constexpr auto kList = std::make_tuple(
      // Resume compares the list of engines on its own, with its own message.
      key<&EngineConfig::name, read_string>(
          "name",
          {.meaning = "the engine's display name; a name used twice gets \"#2\", \"#3\" added",
           .when_absent = "the file name of `cmd` without its extension"})
          .run_only()
          .resolved_by_hand(),
      key<&EngineConfig::cmd, read_string>(
          "cmd", {.meaning = "the command that starts the engine: a program path, or a name looked "
                             "up in PATH"})
          .resolved_by_hand(),
      key<&EngineConfig::dir, read_path>("dir",
                                         {.meaning = "the working directory of the engine process",
                                          .when_absent = "the directory of `cmd` when it has one"})
          .run_only()
          .resolved_by_hand(),
      key<&EngineConfig::args, read_sequence<read_string>>(
          "args", {.meaning = "command-line arguments, in the written order"})
          .given_to_engines<&EngineProfile::args>(),
      key<&EngineConfig::env, read_map<read_string>>(
          "env",
          {.meaning = "environment variables set for the engine process (a table of strings)"})
          .run_only()
          .given_to_engines<&EngineProfile::env>(),
      key<&EngineConfig::proto, read_enum<Proto>>(
          "proto", {.meaning = "the protocol the engine speaks: UCI or CECP (xboard)",
                    .peers = "cutechess-cli `proto=xboard` is `\"cecp\"` here"})
          .absent_means(EntryDefaults::kProto)
          .given_to_engines<&EngineProfile::proto>(),
      key<&EngineConfig::tc, read_string>(
          "tc", {.meaning = "time control: sessions joined by \":\", each "
                            "\"[moves/]seconds[+increment]\"; \"inf\" for none",
                 .peers = "\":\" separates sessions here, it is not minutes:seconds: write one "
                          "minute plus one second as \"60+1\", not \"1:00+1\""})
          .resolved_by_hand()
          .for_players_only(),
      key<&EngineConfig::st, read_f64>(
          "st", {.meaning = "a fixed time per move, in seconds (instead of `tc`)"})
          .resolved_by_hand(),
      key<&EngineConfig::delay, read_u64>(
          "delay", {.meaning = "simple delay of a `tc` session control, in milliseconds"})
          .resolved_by_hand()
          .for_players_only(),
      key<&EngineConfig::bronstein, read_u64>(
          "bronstein", {.meaning = "Bronstein delay of a `tc` session control, in milliseconds"})
          .resolved_by_hand()
          .for_players_only(),
      key<&EngineConfig::hourglass, read_bool>(
          "hourglass", {.meaning = "hourglass clock: the time a side uses goes to its opponent"})
          .resolved_by_hand()
          .for_players_only(),
      key<&EngineConfig::depth, read_u32>("depth", {.meaning = "depth limit of each search"})
          .refuse_when(key_refusals::depth)
          .given_to_searches<&SearchLimits::depth>(),
      key<&EngineConfig::nodes, read_u64>("nodes", {.meaning = "node limit of each search"})
          .refuse_when(key_refusals::nodes)
          .given_to_searches<&SearchLimits::nodes>(),
      key<&EngineConfig::ponder, read_bool>("ponder",
                                            {.meaning = "the engine thinks on the opponent's time"})
          .absent_means(EntryDefaults::kPonder)
          .given_to_players<&EngineProfile::ponder>(),
      key<&EngineConfig::option, read_map<read_option_value>>(
          "option",
          {.meaning = "engine options (booleans, integers or strings), sent after the "
                      "handshake in name order; a check option takes true or false, or 1 or 0, "
                      "and goes to a UCI engine as true or false, to a CECP engine as 1 or 0",
           .peers = "a table here (`option.Hash = 64`); cutechess-cli and fastchess write "
                    "`option.Hash=64` on the line"})
          .given_to_engines<&EngineProfile::options>(),
      key<&EngineConfig::init, read_sequence<read_string>>(
          "init",
          {.meaning =
               "lines written to the engine as soon as it starts, before the protocol greeting"})
          .given_to_engines<&EngineProfile::init>(),
      key<&EngineConfig::restart, read_enum<RestartMode>>(
          "restart", {.meaning = "whether the engine process is restarted between games"})
          .absent_means(EntryDefaults::kRestart)
          .run_only()
          .given_to_engines<&EngineProfile::restart>(),
      key<&EngineConfig::timemargin, read_u64>(
          "timemargin",
          {.meaning = "milliseconds an engine may overrun its clock before it loses on time"})
          .absent_means(EntryDefaults::kTimemarginMs)
          .given_to_players<&EngineProfile::timemargin_ms>(),
      key<&EngineConfig::overhead, read_u64>(
          "overhead",
          {.meaning = "milliseconds taken off the time the engine is told it has: its own "
                      "remaining time, or `st` (a CECP engine is sent `st` as written)"})
          .absent_means(EntryDefaults::kOverheadMs)
          .no_effect_when(key_effects::overhead)
          .given_to_players<&EngineProfile::overhead_ms>(),
      key<&EngineConfig::book, read_path>(
          "book",
          {.meaning = "a Polyglot opening book this engine plays from", .when_absent = "no book"})
          .given_to_players<&EngineProfile::book>(),
      key<&EngineConfig::book_depth, read_u32>(
          "book-depth", {.meaning = "how many moves of each game `book` may play"})
          .absent_means(EntryDefaults::kBookDepth)
          .no_effect_when(key_effects::book_depth)
          .given_to_players<&EngineProfile::book_depth>(),
      key<&EngineConfig::whitepov, read_bool>(
          "whitepov", {.meaning = "the engine reports scores from White's point of view"})
          .absent_means(EntryDefaults::kWhitepov)
          .run_only()
          .given_to_engines<&EngineProfile::whitepov>(),
      key<&EngineConfig::trust, read_bool>(
          "trust", {.meaning = "the engine's mate scores are trusted: under `trust-rule` one "
                               "ends the game; without it nothing in a run acts on the key"})
          .absent_means(EntryDefaults::kTrust)
          .no_effect_when(key_effects::trust)
          .given_to_players<&EngineProfile::trust>(),
      key<&EngineConfig::start_timeout, read_u64>(
          "start-timeout",
          {.meaning = "milliseconds allowed for the start-up handshake",
           .peers = "a translated cutechess-cli line sets 35000, the wait cutechess-cli gives an "
                    "engine's protocol to start; a fastchess line keeps the default unless "
                    "`-startup-ms` or `-ucinewgame-ms` sets it"})
          .absent_means(EntryDefaults::kStartTimeoutMs)
          .run_only()
          .refuse_when(key_refusals::start_timeout)
          .given_to_engines<&EngineProfile::start_timeout_ms>(),
      key<&EngineConfig::stall_timeout, read_u64>(
          "stall-timeout", {.meaning = "milliseconds of grace after a search's time budget before "
                                       "the engine counts as stalled, at least 1"})
          .absent_means(EntryDefaults::kStallTimeoutMs)
          .run_only()
          .refuse_when(key_refusals::stall_timeout)
          .given_to_engines<&EngineProfile::stall_timeout_ms>(),
      key<&EngineConfig::resource_threads, read_u32>(
          "resource-threads", {.meaning = "search threads the engine uses, at least 1",
                               .when_absent = "the `Threads` option, else 1"})
          .run_only()
          .resolved_by_hand(),
      key<&EngineConfig::resource_memory_mb, read_u64>(
          "resource-memory-mb", {.meaning = "memory the engine uses, in MiB, at least 1",
                                 .when_absent = "the `Hash` option plus 116 and 21 for each "
                                                "search thread past the first, else unknown "
                                                "(counted as those 116 and 21 a thread for the "
                                                "engines kept between games and the memory "
                                                "warning)"})
          .run_only()
          .resolved_by_hand(),
      key<&EngineConfig::priority, read_enum<ProcessPriority>>(
          "priority",
          {.meaning = "process priority of the engine", .when_absent = "`resources.priority`"})
          .run_only()
          .resolved_by_hand());

  // The positional form of an entry (an array in place of the table): element i is the value of
  // key i of this list. Users write arrays in this order, so it never changes: a key declared
  // later, wherever its declaration stands, is given in the table form only unless it is appended
  // here.
  static constexpr std::array<std::string_view, 28> kPositional = {
      "name",
      "cmd",
      "dir",
      "args",
      "env",
      "proto",
      "tc",
      "st",
      "delay",
      "bronstein",
      "hourglass",
      "depth",
      "nodes",
      "ponder",
      "option",
      "init",
      "restart",
      "timemargin",
      "overhead",
      "book",
      "book-depth",
      "whitepov",
      "trust",
      "start-timeout",
      "stall-timeout",
      "resource-threads",
      "resource-memory-mb",
      "priority",
  };
};

}  // namespace vantorelle
