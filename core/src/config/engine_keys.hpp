// The key declarations of an engine entry (`[[engine]]`, `[[kibitzer]]`, `[each]`).
//
// Kept apart from the record, which most files need without its key list.
#pragma once

#include <string_view>
#include <tuple>

#include "config/engine_config.hpp"
#include "config/enum_reader.hpp"
#include "config/key_declaration.hpp"
#include "config/key_effects.hpp"
#include "config/key_refusals.hpp"

namespace vantorelle {

template <>
struct RecordKeys<EngineConfig> {
  static constexpr std::string_view kTypeName = "EngineConfig";
  static constexpr auto kList = std::make_tuple(
      // Resume compares the list of engines on its own, with its own message.
      key<&EngineConfig::name, read_string>(
          "name",
          {.meaning = "the engine's display name; a name used twice gets \"#2\", \"#3\" added",
           .when_absent = "the file name of `cmd` without its extension"})
          .run_only(),
      key<&EngineConfig::cmd, read_string>(
          "cmd", {.meaning = "the command that starts the engine: a program path, or a name looked "
                             "up in PATH"}),
      key<&EngineConfig::dir, read_path>("dir",
                                         {.meaning = "the working directory of the engine process",
                                          .when_absent = "the directory of `cmd` when it has one"})
          .run_only(),
      key<&EngineConfig::args, read_sequence<read_string>>(
          "args", {.meaning = "command-line arguments, in the written order"}),
      key<&EngineConfig::env, read_map<read_string>>(
          "env",
          {.meaning = "environment variables set for the engine process (a table of strings)"})
          .run_only(),
      key<&EngineConfig::proto, read_enum<Proto>>(
          "proto", {.meaning = "the protocol the engine speaks: UCI or CECP (xboard)",
                    .peers = "cutechess-cli `proto=xboard` is `\"cecp\"` here"})
          .absent_means(EntryDefaults::kProto),
      key<&EngineConfig::tc, read_string>(
          "tc", {.meaning = "time control: sessions joined by \":\", each "
                            "\"[moves/]seconds[+increment]\"; \"inf\" for none",
                 .peers = "\":\" separates sessions here, it is not minutes:seconds: write one "
                          "minute plus one second as \"60+1\", not \"1:00+1\""}),
      key<&EngineConfig::st, read_f64>(
          "st", {.meaning = "a fixed time per move, in seconds (instead of `tc`)"}),
      key<&EngineConfig::delay, read_u64>(
          "delay", {.meaning = "simple delay of a `tc` session control, in milliseconds"}),
      key<&EngineConfig::bronstein, read_u64>(
          "bronstein", {.meaning = "Bronstein delay of a `tc` session control, in milliseconds"}),
      key<&EngineConfig::hourglass, read_bool>(
          "hourglass", {.meaning = "hourglass clock: the time a side uses goes to its opponent"}),
      key<&EngineConfig::depth, read_u32>("depth", {.meaning = "depth limit of each search"})
          .refuse_when(key_refusals::depth),
      key<&EngineConfig::nodes, read_u64>("nodes", {.meaning = "node limit of each search"})
          .no_effect_when(key_effects::nodes)
          .refuse_when(key_refusals::nodes),
      key<&EngineConfig::ponder, read_bool>("ponder",
                                            {.meaning = "the engine thinks on the opponent's time"})
          .absent_means(EntryDefaults::kPonder),
      key<&EngineConfig::option, read_map<read_option_value>>(
          "option",
          {.meaning = "engine options (booleans, integers or strings), sent after the "
                      "handshake in name order",
           .peers = "a table here (`option.Hash = 64`); cutechess-cli and fastchess write "
                    "`option.Hash=64` on the line"}),
      key<&EngineConfig::init, read_sequence<read_string>>(
          "init",
          {.meaning =
               "lines written to the engine as soon as it starts, before the protocol greeting"}),
      key<&EngineConfig::restart, read_enum<RestartMode>>(
          "restart", {.meaning = "whether the engine process is restarted between games"})
          .absent_means(EntryDefaults::kRestart)
          .run_only(),
      key<&EngineConfig::timemargin, read_u64>(
          "timemargin",
          {.meaning = "milliseconds an engine may overrun its clock before it loses on time"})
          .absent_means(EntryDefaults::kTimemarginMs),
      key<&EngineConfig::overhead, read_u64>(
          "overhead",
          {.meaning = "milliseconds taken off the time the engine is told it has: its own "
                      "remaining time, or `st` (a CECP engine is sent `st` as written)"})
          .absent_means(EntryDefaults::kOverheadMs)
          .no_effect_when(key_effects::overhead),
      key<&EngineConfig::book, read_path>(
          "book",
          {.meaning = "a Polyglot opening book this engine plays from", .when_absent = "no book"}),
      key<&EngineConfig::book_depth, read_u32>(
          "book-depth", {.meaning = "how many moves of each game `book` may play"})
          .absent_means(EntryDefaults::kBookDepth)
          .no_effect_when(key_effects::book_depth),
      key<&EngineConfig::whitepov, read_bool>(
          "whitepov", {.meaning = "the engine reports scores from White's point of view"})
          .absent_means(EntryDefaults::kWhitepov)
          .run_only(),
      key<&EngineConfig::trust, read_bool>(
          "trust", {.meaning = "kept with the engine; nothing in a run acts on it"})
          .absent_means(EntryDefaults::kTrust)
          .no_effect_when(key_effects::kept_only),
      key<&EngineConfig::start_timeout, read_u64>(
          "start-timeout", {.meaning = "milliseconds allowed for the start-up handshake"})
          .absent_means(EntryDefaults::kStartTimeoutMs)
          .run_only()
          .refuse_when(key_refusals::start_timeout),
      key<&EngineConfig::stall_timeout, read_u64>(
          "stall-timeout", {.meaning = "milliseconds of grace after a search's time budget before "
                                       "the engine counts as stalled, at least 1"})
          .absent_means(EntryDefaults::kStallTimeoutMs)
          .run_only()
          .refuse_when(key_refusals::stall_timeout),
      key<&EngineConfig::resource_threads, read_u32>(
          "resource-threads", {.meaning = "search threads the engine uses, at least 1",
                               .when_absent = "the `Threads` option, else 1"})
          .run_only(),
      key<&EngineConfig::resource_memory_mb, read_u64>(
          "resource-memory-mb", {.meaning = "memory the engine uses, in MiB, at least 1",
                                 .when_absent = "the `Hash` option plus 64, else unknown"})
          .run_only(),
      key<&EngineConfig::priority, read_enum<ProcessPriority>>(
          "priority",
          {.meaning = "process priority of the engine", .when_absent = "`resources.priority`"})
          .run_only());
};

}  // namespace vantorelle
