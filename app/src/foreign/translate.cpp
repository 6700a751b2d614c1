#include "foreign/translate.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "commands/run.hpp"
#include "config/loader.hpp"
#include "config/toml_writer.hpp"
#include "console.hpp"
#include "foreign/compat_values.hpp"
#include "foreign/engine_params.hpp"
#include "foreign/option_grammars.hpp"
#include "foreign/option_tables.hpp"
#include "foreign/translated_check.hpp"
#include "util/decimal.hpp"

namespace vantorelle {
namespace {

struct CompatOptionGroup {
  std::string name;
  std::vector<std::string> values;
};

struct Translation {
  TournamentConfig config;
  bool format_given = false;
  bool repeat_given = false;
  // The items of every -engine; the -each items are applied after them when the line is done.
  std::vector<std::span<const std::string>> engines{};
  std::vector<std::string> each{};
  bool each_given = false;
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
    if (is_compat_option(dialect, arg)) {
      groups.push_back({arg, {}});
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

// Both programs refuse a line that asks for no games at all.
AppResult<uint32_t> positive_count(const CompatOption& option) {
  auto count = parse_compat_u32_value(option);
  if (count && *count == 0) {
    return std::unexpected(option.error(fmt::format("'{}' must be at least 1", option.name)));
  }
  return count;
}

bool* switch_field(TournamentConfig& config, std::string_view name) {
  if (name == "-debug") return &config.output.debug;
  if (name == "-noswap") return &config.noswap;
  if (name == "-reverse") return &config.reverse;
  if (name == "-recover") return &config.recover;
  return nullptr;
}

AppResult<void> apply_group(const CompatOption& option, Translation& translation) {
  TournamentConfig& config = translation.config;
  const std::string_view name = option.name;
  if (auto reason = refusal_reason(option.dialect, name)) {
    return std::unexpected(option.error(fmt::format(
        "'{}' is not supported — {}. Refusing rather than ignoring it, because a silently "
        "dropped option changes what the run measures.",
        name, *reason)));
  }
  if (name == "-engine" || name == "-each") {
    // Read now so that a fault is reported where it stands in the line.
    if (auto entry = parse_compat_engine_params(option); !entry) {
      return std::unexpected(std::move(entry.error()));
    }
    if (name == "-engine") {
      translation.engines.push_back(option.values);
      return {};
    }
    if (translation.each_given && option.dialect == CompatDialect::Cutechess) {
      return std::unexpected(option.error("'-each' may be given only once"));
    }
    translation.each_given = true;
    translation.each.insert(translation.each.end(), option.values.begin(), option.values.end());
    return {};
  }
  if (name == "-variant") return assign(config.variant, parse_variant(option));
  if (name == "-concurrency") return assign(config.concurrency, parse_compat_u64_value(option));
  if (name == "-games") return assign(config.games, positive_count(option));
  if (name == "-rounds") return assign(config.rounds, positive_count(option));
  if (name == "-seeds") return assign(config.seeds, parse_compat_u32_value(option));
  if (name == "-maxmoves") {
    // cutechess-cli counts every ply since the start position, opening and book plies too;
    // fastchess counts the engines' moves.
    config.maxmoves_count = option.dialect == CompatDialect::Cutechess ? MaxMovesCount::GamePlies
                                                                       : MaxMovesCount::EnginePlies;
    return assign(config.maxmoves, positive_count(option));
  }
  if (name == "-srand") return assign(config.seed, parse_compat_u64_value(option));
  if (name == "-wait") return assign(config.wait, parse_compat_u64_value(option));
  if (name == "-event") return assign(config.event, parse_compat_text_value(option));
  if (name == "-site") return assign(config.site, parse_compat_text_value(option));
  if (name == "-ratinginterval") {
    return assign(config.output.rating_interval, parse_compat_u32_value(option));
  }
  if (bool* flag = switch_field(config, name)) {
    *flag = true;  // whatever follows a switch is ignored
    return {};
  }
  if (name == "-use-affinity") {
    if (!option.values.empty()) {
      return std::unexpected(option.error(
          fmt::format("'-use-affinity' with a CPU list ({}) is not supported; without a list, "
                      "Vantorelle places the engines on the CPUs it may use in order",
                      fmt::join(option.values, " "))));
    }
    config.resources.affinity = AffinityMode::Compact;
    return {};
  }
  if (name == "-pgnout") return assign(config.output.pgn, parse_pgnout(option));
  if (name == "-epdout") {
    auto file = parse_compat_text_value(option);
    if (!file) return std::unexpected(std::move(file.error()));
    config.output.epd = std::filesystem::path(strip_key_prefix(*file));
    return {};
  }
  if (name == "-tb") return apply_tb(option, config);
  if (name == "-tbpieces") {
    if (!config.tb) config.tb.emplace();
    return assign(config.tb->pieces, parse_compat_u32_value(option));
  }
  if (name == "-repeat") {
    translation.repeat_given = true;
    return apply_repeat(option, config);
  }
  if (name == "-tournament") {
    translation.format_given = true;
    return assign(config.format, parse_tournament(option));
  }
  if (name == "-draw") return assign(config.draw, parse_draw(option));
  if (name == "-resign") return assign(config.resign, parse_resign(option));
  if (name == "-sprt") return assign(config.sprt, parse_sprt(option));
  if (name == "-openings") return assign(config.openings, parse_openings(option));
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

// -each is applied after every -engine, as if its items followed the engine's own.
AppResult<void> build_engines(CompatDialect dialect, Translation& translation) {
  for (std::span<const std::string> items : translation.engines) {
    std::vector<std::string> merged(items.begin(), items.end());
    merged.insert(merged.end(), translation.each.begin(), translation.each.end());
    auto entry = parse_compat_engine_params({dialect, "-engine", merged});
    if (!entry) return std::unexpected(std::move(entry.error()));
    translation.config.engine.push_back(std::move(*entry));
  }
  return {};
}

AppResult<TournamentConfig> finish(CompatDialect dialect, Translation& translation) {
  TournamentConfig& config = translation.config;
  if (translation.engines.empty()) {
    return std::unexpected(AppError(fmt::format("{}: no -engine given", tool_name(dialect))));
  }
  if (auto built = build_engines(dialect, translation); !built) {
    return std::unexpected(std::move(built.error()));
  }
  // Both programs play a match between two engines and a round robin among more.
  const bool two = config.engine.size() == 2;
  if (!translation.format_given) {
    config.format = two ? FormatKind::Match : FormatKind::RoundRobin;
  } else if (two && config.format == FormatKind::RoundRobin) {
    config.format = FormatKind::Match;
  }
  if (dialect == CompatDialect::Cutechess) {
    // cutechess-cli swaps colours after every game; without -repeat each game takes the next
    // opening instead of sharing one with the game before it.
    if (!translation.repeat_given && config.openings &&
        config.openings->policy == AdvancePolicy::Default) {
      config.openings->policy = AdvancePolicy::Game;
    }
    // A match alternates colours over all its games, across rounds too: one round holds them.
    if (config.format == FormatKind::Match) {
      const uint64_t games = uint64_t{config.rounds} * config.games;
      if (games > std::numeric_limits<uint32_t>::max()) {
        return std::unexpected(AppError(
            fmt::format("cutechess-cli: -rounds {} × -games {} is more games than a match can hold",
                        config.rounds, config.games)));
      }
      config.games = static_cast<uint32_t>(games);
      config.rounds = 1;
    }
  }
  // Without a decision, the test ends where the line's rounds end.
  if (config.sprt) config.sprt->max_games = uint64_t{config.rounds} * config.games;
  return std::move(config);
}

}  // namespace

AppResult<TournamentConfig> translate_compat_args(CompatDialect dialect,
                                                  std::span<const std::string> args) {
  auto groups = group_args(dialect, args);
  if (!groups) return std::unexpected(std::move(groups.error()));
  auto defaults = parse_tournament_config("");
  if (!defaults) return std::unexpected(AppError::from_core(defaults.error()));
  Translation translation{.config = dialect_defaults(dialect, std::move(*defaults))};
  for (const CompatOptionGroup& group : *groups) {
    CompatOption option{dialect, group.name, group.values};
    if (auto applied = apply_group(option, translation); !applied) {
      return std::unexpected(std::move(applied.error()));
    }
  }
  return finish(dialect, translation);
}

AppResult<void> run_compat_command(CompatDialect dialect, std::span<const std::string> args,
                                   bool print_config) {
  auto config = translate_compat_args(dialect, args);
  if (!config) return std::unexpected(std::move(config.error()));
  if (auto checked = check_translated_items(dialect, *config); !checked) return checked;
  if (!print_config) {
    if (auto checked = check_translated_config(dialect, *config); !checked) return checked;
    const std::string_view command =
        dialect == CompatDialect::Cutechess ? "cutechess" : "fastchess";
    auto stop = run_command_to_stop(
        std::move(*config),
        fmt::format("print the line as a specification (vantorelle {} --print-config followed by "
                    "the same line) into a file, then run it with `vantorelle run FILE --fresh`",
                    command));
    if (!stop) return std::unexpected(std::move(stop.error()));
    // fastchess ends with a failure when an engine fault stopped a run without -recover.
    if (dialect == CompatDialect::Fastchess && *stop == "engine-failure") {
      return std::unexpected(AppError(
          "fastchess: an engine failed and no -recover option is set; the tournament was stopped"));
    }
    return {};
  }
  auto text = tournament_config_to_toml(*config);
  if (!text) return std::unexpected(AppError::from_core(text.error()));
  print_out(*text);
  return {};
}

}  // namespace vantorelle
