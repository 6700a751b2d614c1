#include "foreign/translate.hpp"

#include <fmt/format.h>

#include <vector>

#include "commands/run.hpp"
#include "config/loader.hpp"
#include "config/toml_writer.hpp"
#include "console.hpp"
#include "foreign/compat_values.hpp"
#include "foreign/engine_params.hpp"
#include "foreign/option_grammars.hpp"
#include "foreign/option_tables.hpp"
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
  if (name == "-engine") {
    auto entry = parse_compat_engine_params(option.dialect, option.values);
    if (!entry) return std::unexpected(std::move(entry.error()));
    config.engine.push_back(std::move(*entry));
    return {};
  }
  if (name == "-each")
    return assign(config.each, parse_compat_engine_params(option.dialect, option.values));
  if (name == "-variant") return assign(config.variant, parse_variant(option));
  if (name == "-concurrency") return assign(config.concurrency, parse_compat_u64_value(option));
  if (name == "-games") return assign(config.games, parse_compat_u32_value(option));
  if (name == "-rounds") return assign(config.rounds, parse_compat_u32_value(option));
  if (name == "-seeds") return assign(config.seeds, parse_compat_u32_value(option));
  if (name == "-maxmoves") return assign(config.maxmoves, parse_compat_u32_value(option));
  if (name == "-srand") return assign(config.seed, parse_compat_u64_value(option));
  if (name == "-wait") return assign(config.wait, parse_compat_u64_value(option));
  if (name == "-event") return assign(config.event, parse_compat_text_value(option));
  if (name == "-site") return assign(config.site, parse_compat_text_value(option));
  if (name == "-ratinginterval") {
    return assign(config.output.rating_interval, parse_compat_u32_value(option));
  }
  if (name == "-outcomeinterval" || name == "-scoreinterval") {
    return assign(config.output.outcome_interval, parse_compat_u32_value(option));
  }
  if (bool* flag = switch_field(config, name)) {
    *flag = true;  // whatever follows a switch is ignored
    return {};
  }
  if (name == "-use-affinity") {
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
  if (name == "-repeat") return apply_repeat(option, config);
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

}  // namespace

AppResult<TournamentConfig> translate_compat_args(CompatDialect dialect,
                                                  std::span<const std::string> args) {
  auto groups = group_args(dialect, args);
  if (!groups) return std::unexpected(std::move(groups.error()));
  auto defaults = parse_tournament_config("");
  if (!defaults) return std::unexpected(AppError::from_core(defaults.error()));
  Translation translation{std::move(*defaults)};
  for (const CompatOptionGroup& group : *groups) {
    CompatOption option{dialect, group.name, group.values};
    if (auto applied = apply_group(option, translation); !applied) {
      return std::unexpected(std::move(applied.error()));
    }
  }
  TournamentConfig& config = translation.config;
  if (config.engine.empty()) {
    return std::unexpected(AppError(fmt::format("{}: no -engine given", tool_name(dialect))));
  }
  // Both programs play a match between two engines and a round robin among more.
  bool two = config.engine.size() == 2;
  if (!translation.format_given) {
    config.format = two ? FormatKind::Match : FormatKind::RoundRobin;
  } else if (two && config.format == FormatKind::RoundRobin) {
    config.format = FormatKind::Match;
  }
  return std::move(config);
}

AppResult<void> run_compat_command(CompatDialect dialect, std::span<const std::string> args,
                                   bool print_config) {
  auto config = translate_compat_args(dialect, args);
  if (!config) return std::unexpected(std::move(config.error()));
  if (!print_config) return run_command(std::move(*config), false);
  auto text = tournament_config_to_toml(*config);
  if (!text) return std::unexpected(AppError::from_core(text.error()));
  print_out(*text);
  return {};
}

}  // namespace vantorelle
