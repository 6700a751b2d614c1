#include "foreign/translate.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "clock/time_control.hpp"
#include "config/engine_resolution.hpp"
#include "config/key_effects.hpp"
#include "config/loader.hpp"
#include "config/toml_writer.hpp"
#include "console.hpp"
#include "engine/probe.hpp"
#include "engine/protocol_signs.hpp"
#include "execution/execute_tournament.hpp"
#include "execution/start_run.hpp"
#include "foreign/compat_values.hpp"
#include "foreign/engine_params.hpp"
#include "foreign/option_table.hpp"
#include "foreign/translated_check.hpp"
#include "foreign/translation_state.hpp"
#include "openings/epd_suite.hpp"
#include "openings/pgnbook.hpp"
#include "openings/pgnbook_check.hpp"
#include "openings/source_file.hpp"
#include "openings/suite.hpp"
#include "platform/host_info.hpp"
#include "platform/interrupts.hpp"
#include "records/pgn_reader.hpp"
#include "util/decimal.hpp"

namespace vantorelle {
namespace {

struct CompatOptionGroup {
  const ForeignOption* row;
  std::vector<std::string> values;
};

AppError unknown_option(CompatDialect dialect, std::string_view argument) {
  return AppError(fmt::format(
      "{}: unknown option '{}'. Vantorelle implements a documented subset; run `vantorelle "
      "--help` for the native interface.",
      tool_name(dialect), argument));
}

// A dash that starts a negative number, a lone dash or a key=value item is a value, not an
// option the table lacks.
bool dash_value(std::string_view text) {
  return text == "-" || text.find('=') != std::string_view::npos ||
         parse_f64(text.substr(1)).has_value();
}

AppResult<std::vector<CompatOptionGroup>> group_args(CompatDialect dialect,
                                                     std::span<const std::string> args) {
  std::vector<CompatOptionGroup> groups;
  for (const std::string& arg : args) {
    if (const ForeignOption* row = find_foreign_option(dialect, arg)) {
      groups.push_back({row, {}});
      continue;
    }
    bool dashed = arg.starts_with('-');
    if (dashed && !dash_value(arg)) return std::unexpected(unknown_option(dialect, arg));
    if (groups.empty()) {
      if (dashed) return std::unexpected(unknown_option(dialect, arg));
      return std::unexpected(
          AppError(fmt::format("{}: unexpected argument '{}'", tool_name(dialect), arg)));
    }
    groups.back().values.push_back(arg);
  }
  return groups;
}

// An option as the line wrote it: "-games 4".
std::string option_text(const CompatOptionGroup& group) {
  if (group.values.empty()) return std::string(group.row->name);
  return fmt::format("{} {}", group.row->name, fmt::join(group.values, " "));
}

// fastchess's -config discard=true drops the options written before it; a line whose engines it
// dropped, leaving fewer than two, is refused as fastchess refuses it. Any other line is told
// what was dropped.
AppResult<void> check_discarded(std::span<const std::string> dropped, size_t dropped_engines,
                                TranslationState& translation) {
  if (dropped.empty()) return {};
  if (dropped_engines != 0 && translation.engines.size() < 2) {
    return std::unexpected(AppError(fmt::format(
        "fastchess: -config discard=true: fastchess drops every option written before it, the "
        "-engine options too ({} of them), and then refuses the line (\"Need at least two "
        "engines\"); write -config discard=true before the engines, or leave it out",
        dropped_engines)));
  }
  translation.notices.push_back(
      fmt::format("fastchess: -config discard=true: fastchess drops every option written before "
                  "it, and so does its translation: {}",
                  fmt::join(dropped, ", ")));
  return {};
}

// The line's own defaults: cutechess-cli plays one game per encounter and round, fastchess two
// rounds of two games that share an opening; neither plays on after an engine fails.
TournamentConfig dialect_defaults(CompatDialect dialect, TournamentConfig config) {
  const bool cutechess = dialect == CompatDialect::Cutechess;
  config.rounds = cutechess ? 1 : 2;
  config.games = cutechess ? 1 : 2;
  config.recover = false;
  return config;
}

// fastchess names the second engine that asks for a name already taken "{name}_2", the third
// "{name}_3", and so on.
void number_fastchess_names(std::vector<EngineConfig>& engines) {
  std::map<std::string, uint64_t> asked;
  for (EngineConfig& engine : engines) {
    if (!engine.name) continue;
    const uint64_t count = ++asked[*engine.name];
    if (count > 1) engine.name = fmt::format("{}_{}", *engine.name, count);
  }
}

// cutechess-cli sends an engine under tc=inf only its depth or node limit, never a time per
// move: its st= is left out, and the line's author told.
void drop_st_beside_infinite_tc(std::string_view option, std::span<const std::string> items,
                                EngineConfig& entry, TranslationState& translation) {
  if (!entry.st || !entry.tc) return;
  auto tc = parse_time_control(*entry.tc);
  if (!tc || !tc->is_unlimited()) return;
  entry.st.reset();
  const auto st = std::ranges::find_if(items.rbegin(), items.rend(), [](const std::string& item) {
    return item.starts_with("st=");
  });
  translation.notices.push_back(
      fmt::format("cutechess-cli: {} {}: beside tc={} cutechess-cli sends no time per move, only "
                  "the engine's depth or node limit; st is left out",
                  option, st != items.rend() ? *st : "st", *entry.tc));
}

// -each is applied after every -engine, as if its items followed the engine's own.
AppResult<void> build_engines(CompatDialect dialect, TranslationState& translation) {
  for (std::span<const std::string> items : translation.engines) {
    std::vector<std::string> merged(items.begin(), items.end());
    merged.insert(merged.end(), translation.each.begin(), translation.each.end());
    const std::string name = engine_option_name(translation.config.engine.size());
    auto entry = parse_compat_engine_params({dialect, name, merged});
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (dialect == CompatDialect::Cutechess) {
      drop_st_beside_infinite_tc(name, merged, *entry, translation);
    }
    translation.config.engine.push_back(std::move(*entry));
  }
  if (dialect == CompatDialect::Fastchess) number_fastchess_names(translation.config.engine);
  return {};
}

// cutechess-cli starts each clock with one increment on its base, as fastchess does, takes an EPD
// line's counters from its operations alone, judges a position by the tables only after a move,
// ends a game on a trusted engine's mate score and judges the results CECP engines claim.
void cutechess_play(TournamentConfig& config) {
  config.clock_start = ClockStart::BasePlusIncrement;
  if (config.openings && !key_effects::epd_counters(KeyPlace{config})) {
    config.openings->epd_counters = EpdCounters::Operations;
  }
  if (config.tb) config.tb_probe_start = false;
  if (std::ranges::any_of(config.engine, [](const EngineConfig& e) { return e.trust == true; })) {
    config.trust_rule = TrustRule::Cutechess;
  }
  if (std::ranges::any_of(config.engine,
                          [](const EngineConfig& e) { return e.proto == Proto::Cecp; })) {
    config.claim_rule = ClaimRule::Cutechess;
  }
}

// cutechess-cli keeps one colour state for every two engines over the whole tournament and swaps
// it after each game between them. Its knockouts and pyramids pair as it lays them out; a knockout
// takes each game from the first encounter still short of a decision, so at concurrency 1 each
// encounter is played to its end before the next. Without -repeat each game takes the next opening
// or Chess960 start position instead of sharing one with the game before it. The PGN numbers a
// game by its round.
AppResult<void> cutechess_schedule(TranslationState& translation) {
  TournamentConfig& config = translation.config;
  // A knockout decides its encounters by their own length; cutechess-cli refuses any -rounds.
  if (config.format == FormatKind::Knockout && translation.rounds_given) {
    return std::unexpected(
        AppError(fmt::format("cutechess-cli: -rounds {}: -tournament knockout does not support "
                             "user-defined round multipliers",
                             config.rounds)));
  }
  config.color_rule = ColorRule::PairAlternation;
  // Its knockout bracket and pyramid are its own; a knockout seeds no engine unless -seeds says.
  if (config.format == FormatKind::Knockout || config.format == FormatKind::Pyramid) {
    config.pairing_rule = PairingRule::Cutechess;
  }
  if (config.format == FormatKind::Knockout && !translation.seeds_given) config.seeds = 0;
  if (config.format == FormatKind::Knockout && config.concurrency == 1) {
    config.encounter_order = EncounterOrder::InTurn;
  }
  if (!translation.repeat_given) {
    if (config.openings && config.openings->policy == AdvancePolicy::Default) {
      config.openings->policy = AdvancePolicy::Game;
    } else if (!config.openings && config.variant != VariantKind::Standard) {
      config.variant_policy = AdvancePolicy::Game;
    }
  }
  // A match's openings run over all its games, across rounds too: one round holds them, and its
  // games keep the numbers of the rounds they came from.
  if (config.format == FormatKind::Match) {
    const uint64_t games = uint64_t{config.rounds} * config.games;
    if (games > std::numeric_limits<uint32_t>::max()) {
      return std::unexpected(AppError(
          fmt::format("cutechess-cli: -rounds {} × -games {} is more games than a match can hold",
                      config.rounds, config.games)));
    }
    config.round_games = config.games;
    config.games = static_cast<uint32_t>(games);
    config.rounds = 1;
  }
  return {};
}

// fastchess gives the pairing's first engine White in the odd games of the tournament, counted
// over all of them, and numbers the PGN's rounds by pairing block of -games games. Its round robins
// and gauntlets cut the book to its first -rounds openings and give each block the next of them,
// from the first again after the last; they pair in -engine order, and a gauntlet's seeds meet.
void fastchess_schedule(TournamentConfig& config) {
  config.color_rule = ColorRule::GameParity;
  config.round_games = config.games;
  const bool blocks =
      config.format == FormatKind::RoundRobin || config.format == FormatKind::Gauntlet;
  if (blocks) config.pairing_rule = PairingRule::Fastchess;
  if (blocks && config.openings) {
    if (config.openings->policy == AdvancePolicy::Default) {
      config.openings->policy = AdvancePolicy::Encounter;
    }
    config.opening_cycle = config.rounds;
  }
}

// fastchess records and adjudicates each move with the last score of its search that is not a
// bound, starts each clock with one increment on it and probes the tables only at a half-move
// clock of 0. Without -recover it leaves a game lost by a crash out of its PGN and its EPD.
void fastchess_play(TournamentConfig& config) {
  config.score_line = ScoreLine::LastExact;
  config.clock_start = ClockStart::BasePlusIncrement;
  if (config.tb) config.tb_probe_clock = TbProbeClock::Zero;
  if ((config.output.pgn || config.output.epd) && !config.recover) config.pgn_crashes = false;
}

// fastchess counts every online hardware thread of the machine, whatever this process may run
// on, and refuses more games at once than that unless told otherwise.
AppResult<void> fit_fastchess_concurrency(TranslationState& translation) {
  TournamentConfig& config = translation.config;
  const uint64_t threads = platform::online_cpu_count();
  if (translation.threads_left) {
    const uint64_t left = *translation.threads_left;
    if (threads <= left) {
      return std::unexpected(AppError(
          fmt::format("fastchess: -concurrency -{}: leaves none of the machine's {} hardware "
                      "threads to play on",
                      left, threads)));
    }
    config.concurrency = threads - left;
    if (left == 0) {
      translation.notices.push_back(
          fmt::format("fastchess: Adjusted concurrency to {} based on number of available "
                      "hardware threads",
                      config.concurrency));
    }
  }
  if (!translation.force_concurrency && threads != 0 && config.concurrency > threads) {
    return std::unexpected(
        AppError(fmt::format("fastchess: -concurrency {}: Concurrency exceeds number of CPUs. Use "
                             "-force-concurrency to override.",
                             config.concurrency)));
  }
  return {};
}

// fastchess takes a -games above 2 for the rounds and the -rounds for the games; what is still
// above 2 after that is refused.
AppResult<void> fit_fastchess_games(TournamentConfig& config) {
  if (config.games <= 2) return {};
  if (config.rounds > 2) {
    return std::unexpected(
        AppError(fmt::format("fastchess: -games {} -rounds {}: Exceeded -game limit! Must be less "
                             "than 2",
                             config.games, config.rounds)));
  }
  std::swap(config.games, config.rounds);
  return {};
}

// cutechess-cli reads an -openings file without format= as PGN. A file that holds no PGN game
// but reads as EPD was meant as EPD; one that cannot be read is left to the run's checks.
AppResult<void> check_cutechess_openings(const TranslationState& translation) {
  const std::optional<OpeningsConfig>& openings = translation.config.openings;
  if (!openings || !openings->file || openings->format != BookFormat::Pgn ||
      translation.openings_format_given) {
    return {};
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(*openings->file, error)) return {};
  auto games = read_pgn_book(*openings->file, 1, translation.config.variant);
  if (games && !games->empty()) return {};
  auto positions = read_epd_suite(*openings->file, translation.config.variant);
  if (!positions || positions->empty()) return {};
  return std::unexpected(AppError(
      fmt::format("cutechess-cli: -openings file={}: holds no PGN game, and cutechess-cli reads "
                  "openings as PGN unless format= says otherwise; add format=epd",
                  openings->file->string())));
}

// As much of a PGN book as its first game's tags take.
constexpr std::size_t kFirstGameBytes = 64 * 1024;

// A PGN book of standard chess games in a Chess960 tournament is played under Chess960 rules,
// from the standard position where a game has none of its own; cutechess-cli warns that such a
// suite does not fit the variant. Its first game stands for the book.
void notice_standard_book(CompatDialect dialect, TranslationState& translation) {
  const TournamentConfig& config = translation.config;
  const std::optional<OpeningsConfig>& openings = config.openings;
  if (!chess960_rules(config.variant) || !openings || !openings->file ||
      opening_file_format(*openings, *openings->file) != BookFormat::Pgn) {
    return;
  }
  std::ifstream in(*openings->file, std::ios::binary);
  std::string head(kFirstGameBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  std::optional<PgnGame> first = PgnReader(head).next();
  if (!first || rules_of_game(first->tag("FEN") != nullptr, first->tag("Variant"),
                              VariantKind::Standard) != VariantKind::Standard) {
    return;
  }
  translation.notices.push_back(fmt::format(
      "{}: -openings file={}: the opening suite does not fit the variant: it holds standard "
      "chess games, which are played under Chess960 rules (from the standard start position "
      "where a game has no FEN tag)",
      tool_name(dialect), openings->file->string()));
}

// -openings reads PGN or EPD in both programs. A Polyglot book named there is answered in the terms
// of the line; under Chess960 with what any Polyglot book gets there, since it holds standard
// chess.
AppResult<void> refuse_polyglot_openings(CompatDialect dialect, const TournamentConfig& config) {
  if (!config.openings || !config.openings->file) return {};
  const std::filesystem::path& file = *config.openings->file;
  if (look_at_opening_file(file).look != FileLook::Polyglot) return {};
  if (chess960_rules(config.variant)) {
    return std::unexpected(AppError(fmt::format(
        "{}: -openings file={}: is a Polyglot book, which holds standard chess and opens no "
        "Chess960 game: use EPD or PGN openings, or leave -openings out to play the variant's "
        "start positions",
        tool_name(dialect), file.string())));
  }
  return std::unexpected(AppError(
      fmt::format("{}: -openings file={}: is a Polyglot book, and -openings reads PGN or EPD; give "
                  "the book to an engine as book={} under -each or -engine",
                  tool_name(dialect), file.string(), file.string())));
}

// A key the translation sets to play as the foreign program does is left out where it changes
// nothing, so that the specification printed from the line says nothing it does not need.
template <auto Field, auto effect>
void keep_if_effective(TournamentConfig& config) {
  if ((config.*Field).has_value() && effect(KeyPlace{config})) (config.*Field).reset();
}

void drop_keys_without_effect(TournamentConfig& config) {
  keep_if_effective<&TournamentConfig::clock_start, key_effects::clock_start>(config);
  keep_if_effective<&TournamentConfig::pairing_rule, key_effects::pairing_rule>(config);
  keep_if_effective<&TournamentConfig::score_line, key_effects::score_line>(config);
  keep_if_effective<&TournamentConfig::variant_policy, key_effects::variant_policy>(config);
  keep_if_effective<&TournamentConfig::opening_cycle, key_effects::opening_cycle>(config);
}

// The line's -games and -rounds cap an SPRT match through `max-games`; a match under `[sprt]` reads
// no other count, so both are left at what a specification without them holds. Odd games are
// kept for the check that refuses them. fastchess's -report penta=false and -output
// format=cutechess change when its test stops; the test here stays on game pairs, and the line's
// author is told.
void finish_sprt(CompatDialect dialect, TranslationState& translation) {
  TournamentConfig& config = translation.config;
  if (!config.sprt) return;
  if (config.format == FormatKind::Match && config.repeat && config.games % 2 == 0) {
    const TournamentConfig plain{};
    config.games = plain.games;
    config.rounds = plain.rounds;
  }
  if (dialect != CompatDialect::Fastchess) return;
  std::vector<std::string> items;
  for (const auto& [option, item] : {std::pair{"-report", &translation.report_trinomial},
                                     std::pair{"-output", &translation.output_trinomial}}) {
    if (item->empty()) continue;
    std::erase(translation.ignored, option);
    items.push_back(fmt::format("{} {}", option, *item));
  }
  if (items.empty()) return;
  translation.notices.push_back(fmt::format(
      "fastchess: {}: fastchess's SPRT then weighs single games (wins, draws and losses) and "
      "stops at another game than a test on game pairs does; here the SPRT stays pentanomial, on "
      "game pairs",
      fmt::join(items, ", ")));
}

AppResult<TournamentConfig> finish(CompatDialect dialect, TranslationState& translation) {
  TournamentConfig& config = translation.config;
  if (translation.engines.empty()) {
    return std::unexpected(AppError(fmt::format("{}: no -engine given", tool_name(dialect))));
  }
  if (auto built = build_engines(dialect, translation); !built) {
    return std::unexpected(std::move(built.error()));
  }
  // cutechess-cli gives an engine's protocol 35 s to start; fastchess gives it 10 s, an entry's
  // default, unless its line sets the wait.
  constexpr uint64_t kCutechessStartTimeoutMs = 35000;
  if (dialect == CompatDialect::Cutechess) {
    translation.engine_wait = translation.engine_wait.value_or(kCutechessStartTimeoutMs);
  }
  if (translation.engine_wait) {
    for (EngineConfig& engine : config.engine) engine.start_timeout = translation.engine_wait;
  }
  if (auto book = refuse_polyglot_openings(dialect, config); !book) {
    return std::unexpected(std::move(book.error()));
  }
  if (dialect == CompatDialect::Fastchess) {
    if (auto fitted = fit_fastchess_concurrency(translation); !fitted) {
      return std::unexpected(std::move(fitted.error()));
    }
    if (auto fitted = fit_fastchess_games(config); !fitted) {
      return std::unexpected(std::move(fitted.error()));
    }
  } else if (config.openings && !translation.openings_format_given) {
    config.openings->format = BookFormat::Pgn;
    if (auto read = check_cutechess_openings(translation); !read) {
      return std::unexpected(std::move(read.error()));
    }
  }
  notice_standard_book(dialect, translation);
  // Both programs play a match between two engines and a round robin among more.
  const bool two = config.engine.size() == 2;
  if (!translation.format_given) {
    config.format = two ? FormatKind::Match : FormatKind::RoundRobin;
  } else if (two && config.format == FormatKind::RoundRobin) {
    config.format = FormatKind::Match;
  }
  if (dialect == CompatDialect::Cutechess) {
    if (auto scheduled = cutechess_schedule(translation); !scheduled) {
      return std::unexpected(std::move(scheduled.error()));
    }
    cutechess_play(config);
  } else {
    fastchess_schedule(config);
    fastchess_play(config);
  }
  // Without a decision, the test ends where the line's rounds end.
  if (config.sprt) config.sprt->max_games = uint64_t{config.rounds} * config.games;
  finish_sprt(dialect, translation);
  drop_keys_without_effect(config);
  return std::move(config);
}

// cutechess-cli names an engine without name= by the name the engine reports itself; here it is
// named after its file. Each such engine is asked its name as `probe` asks it, and where the two
// differ the line's author is told once, for all of them. An engine that cannot be asked is left
// to the run's checks; one that reports its file's name, or none (the probe then gives the
// file's), is named alike, whatever "#2" sets apart a second copy here.
void notice_engine_names(const TournamentConfig& config) {
  std::vector<std::string> differing;
  DisplayNames names;
  for (size_t i = 0; i < config.engine.size(); ++i) {
    const EngineConfig& entry = config.engine[i];
    const std::string base = engine_base_name(entry);
    std::string shown = names.first_free(base);
    names.add(shown);
    if (entry.name || !entry.cmd) continue;
    auto probed = probe_engine(*entry.cmd, entry.dir, entry.proto.value_or(Proto::Auto), entry.args,
                               {}, entry.start_timeout.value_or(EntryDefaults::kStartTimeoutMs));
    if (!probed || probed->name == shown || probed->name == base) continue;
    differing.push_back(
        fmt::format("{} is '{}' there and '{}' here", engine_option_name(i), probed->name, shown));
  }
  if (differing.empty()) return;
  print_err(fmt::format(
      "cutechess-cli: an engine without name= is named by the name it reports itself, here after "
      "its file: {}; write name= to give it the same name in both\n",
      fmt::join(differing, ", ")));
}

// fastchess's option that gives its engines longer to start; a cutechess-cli line has none, and
// its engines get the 35 s cutechess-cli gives them.
constexpr std::string_view kStartupOption = "-startup-ms";

// A cutechess-cli line has no option for the time an engine gets to start: what gives a slow
// engine longer is the key of the specification the line translates to.
std::string cutechess_slow_start_advice() {
  return fmt::format(
      "print the line as a specification (vantorelle cutechess --print-config followed by the "
      "same line) into a file, raise {} in it and run it with `vantorelle run FILE`, as a "
      "cutechess-cli line cannot set it",
      kSlowStartKey);
}

// fastchess ends with a failure when an engine did not start, and when an engine fault stopped a
// run without -recover. An engine that was only slow to start is told which option gives it
// longer; the console said what else kept it from starting.
std::optional<AppError> fastchess_failure(const TournamentConfig& config,
                                          const TournamentOutcome& outcome) {
  if (const std::optional<EngineStartFailure>& failure = outcome.start_failure) {
    if (failure->error.text().find(kSlowStartKey) == std::string::npos) {
      return AppError(fmt::format(
          "fastchess: engine '{}' could not start; the tournament was stopped", failure->engine));
    }
    const uint64_t waited =
        config.engine.empty()
            ? EntryDefaults::kStartTimeoutMs
            : config.engine.front().start_timeout.value_or(EntryDefaults::kStartTimeoutMs);
    return AppError(fmt::format(
        "fastchess: engine '{}' did not start in time: it did not finish its start-up handshake "
        "within {} ms, and the tournament was stopped; if it is slow to start, give it longer "
        "with {} (for example {} {})",
        failure->engine, waited, kStartupOption, kStartupOption, 2 * waited));
  }
  if (outcome.stop_cause == "engine-failure") {
    return AppError(
        "fastchess: an engine failed and no -recover option is set; the tournament was stopped");
  }
  return std::nullopt;
}

// Runs the checked specification as `run` would; the preflight refuses and warns in the terms of
// the line.
AppResult<void> run_translated(CompatDialect dialect, TournamentConfig config,
                               RunControl listened) {
  const bool fastchess = dialect == CompatDialect::Fastchess;
  const std::string_view command = fastchess ? "fastchess" : "cutechess";
  const TournamentConfig translated = config;
  auto outcome = run_command_to_outcome(
      std::move(config), std::move(listened),
      fmt::format("print the line as a specification (vantorelle {} --print-config followed by "
                  "the same line) into a file, then run it with `vantorelle run FILE --fresh`",
                  command),
      [dialect, &translated](const PreflightReport& report) {
        return translated_preflight_failure(dialect, translated, report);
      },
      [dialect, &translated](const PreflightIssue& warning) {
        return translated_preflight_warning(dialect, translated, warning);
      },
      fastchess ? fmt::format("`{}`", kStartupOption) : std::string(kSlowStartKey),
      fastchess ? std::string() : cutechess_slow_start_advice());
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (!fastchess) return {};
  if (auto failure = fastchess_failure(translated, *outcome)) {
    return std::unexpected(std::move(*failure));
  }
  return {};
}

}  // namespace

AppResult<TournamentConfig> translate_compat_args(CompatDialect dialect,
                                                  std::span<const std::string> args,
                                                  std::vector<std::string>* ignored,
                                                  std::vector<std::string>* notices) {
  auto groups = group_args(dialect, args);
  if (!groups) return std::unexpected(std::move(groups.error()));
  auto defaults = parse_tournament_config("");
  if (!defaults) return std::unexpected(AppError::from_core(defaults.error()));
  TranslationState translation{.config = dialect_defaults(dialect, *defaults)};
  std::vector<std::string> dropped;
  size_t dropped_engines = 0;
  for (size_t i = 0, kept = 0; i < groups->size(); ++i) {
    const CompatOptionGroup& group = (*groups)[i];
    CompatOption option{dialect, group.row->name, group.values};
    if (discards_earlier_options(option)) {
      for (; kept < i; ++kept) dropped.push_back(option_text((*groups)[kept]));
      dropped_engines += translation.engines.size();
      translation = TranslationState{.config = dialect_defaults(dialect, *defaults)};
    }
    if (auto applied = apply_foreign_option(*group.row, option, translation); !applied) {
      return std::unexpected(std::move(applied.error()));
    }
  }
  if (auto checked = check_discarded(dropped, dropped_engines, translation); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto config = finish(dialect, translation);
  if (config && ignored) ignored->assign(translation.ignored.begin(), translation.ignored.end());
  if (config && notices) *notices = std::move(translation.notices);
  return config;
}

AppResult<void> run_compat_command(CompatDialect dialect, std::span<const std::string> args,
                                   bool print_config) {
  // A line that will run hears Ctrl-C from the start: reading its openings and asking its engines
  // their names take a while, and a press meanwhile pauses the tournament with a word.
  std::optional<RunControl> control;
  if (print_config) {
    platform::release_interrupts();
  } else {
    control = listen_for_operator();
  }
  std::vector<std::string> ignored;
  std::vector<std::string> notices;
  auto config = translate_compat_args(dialect, args, &ignored, &notices);
  if (!config) return std::unexpected(std::move(config.error()));
  for (const std::string& notice : notices) print_err(notice + "\n");
  if (!ignored.empty()) {
    print_err(fmt::format("{0}: ignoring {1}: {2} only what {0} prints or saves\n",
                          tool_name(dialect), fmt::join(ignored, ", "),
                          ignored.size() == 1 ? "it changes" : "they change"));
  }
  if (auto checked = check_translated_config(dialect, *config); !checked) return checked;
  // The line's block of games numbers the rounds of its PGN alone; the checks above quote it as
  // the line wrote it, and a run without a PGN is not told of a key it never wrote.
  keep_if_effective<&TournamentConfig::round_games, key_effects::round_games>(*config);
  const bool unnamed =
      dialect == CompatDialect::Cutechess &&
      std::ranges::any_of(config->engine, [](const EngineConfig& e) { return !e.name; });
  if (!print_config) {
    // Engines are asked their names only for a line that will run; its refusal says why not.
    if (unnamed && check_translated_preflight(dialect, *config)) notice_engine_names(*config);
    return run_translated(dialect, std::move(*config), std::move(*control));
  }
  if (auto ready = check_translated_preflight(dialect, *config); !ready) return ready;
  if (unnamed) notice_engine_names(*config);
  auto text = tournament_config_to_toml(*config);
  if (!text) return std::unexpected(AppError::from_core(text.error()));
  print_out(*text);
  return {};
}

}  // namespace vantorelle
