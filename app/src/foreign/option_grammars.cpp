#include "foreign/option_grammars.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <limits>

#include "foreign/engine_params.hpp"
#include "util/number_reading.hpp"

namespace vantorelle {
namespace {

// Numbers inside key=value items fail with the reader's own message, without the tool name.
template <typename T>
AppResult<T> item_number(std::string_view text) {
  auto value = read_unsigned(text, std::numeric_limits<T>::max());
  if (!value) return std::unexpected(AppError(value.error()));
  return static_cast<T>(*value);
}

AppResult<double> item_float(std::string_view text) {
  auto value = read_float(text);
  if (!value) return std::unexpected(AppError(value.error()));
  return *value;
}

}  // namespace

AppResult<std::filesystem::path> parse_pgnout(const CompatOption& option) {
  if (option.values.empty()) return std::unexpected(option.error("'-pgnout' needs a file"));
  if (option.values.size() > 1) {
    return std::unexpected(
        option.error(fmt::format("'-pgnout' modifiers ({}) are not supported; Vantorelle always "
                                 "writes full PGN",
                                 fmt::join(option.values.subspan(1), " "))));
  }
  return std::filesystem::path(strip_key_prefix(option.values.front()));
}

AppResult<void> apply_tb(const CompatOption& option, TournamentConfig& config) {
  if (option.values.empty()) return std::unexpected(option.error("'-tb' needs a path"));
  std::vector<std::filesystem::path> paths;
  for (const std::string& value : option.values) {
    for (auto& path : split_path_list(value)) paths.push_back(std::move(path));
  }
  if (!config.tb) config.tb.emplace();
  config.tb->path = std::move(paths);
  return {};
}

AppResult<void> apply_repeat(const CompatOption& option, TournamentConfig& config) {
  if (option.dialect == CompatDialect::Fastchess) {
    uint32_t games = 2;
    if (!option.values.empty()) {
      if (auto read = assign(games, parse_compat_u32_value(option)); !read) return read;
    }
    config.games = games;
    config.repeat = true;
    return {};
  }
  if (!option.values.empty()) {
    uint32_t games = 0;
    if (auto read = assign(games, parse_compat_u32_value(option)); !read) return read;
    if (games != 2) {
      return std::unexpected(AppError(
          fmt::format("cutechess-cli: '-repeat {0}' asks for {0} games per opening; Vantorelle "
                      "supports paired openings only (-repeat 2)",
                      games)));
    }
  }
  config.repeat = true;
  return {};
}

AppResult<FormatKind> parse_tournament(const CompatOption& option) {
  auto text = parse_compat_text_value(option);
  if (!text) return std::unexpected(std::move(text.error()));
  if (option.dialect == CompatDialect::Cutechess) {
    if (*text == "round-robin") return FormatKind::RoundRobin;
    if (*text == "gauntlet") return FormatKind::Gauntlet;
    if (*text == "knockout") return FormatKind::Knockout;
    if (*text == "pyramid") return FormatKind::Pyramid;
  } else {
    if (*text == "roundrobin") return FormatKind::RoundRobin;
    if (*text == "gauntlet") return FormatKind::Gauntlet;
  }
  return std::unexpected(option.error(fmt::format("unsupported tournament type '{}'", *text)));
}

AppResult<VariantKind> parse_variant(const CompatOption& option) {
  auto text = parse_compat_text_value(option);
  if (!text) return std::unexpected(std::move(text.error()));
  if (*text == "standard") return VariantKind::Standard;
  if (*text == "chess960" || *text == "fischerandom") return VariantKind::Chess960;
  return std::unexpected(option.error(fmt::format("unsupported variant '{}'", *text)));
}

AppResult<DrawAdjudication> parse_draw(const CompatOption& option) {
  DrawAdjudication draw{.movenumber = 40, .movecount = 8, .score = 20};
  for (const auto& [key, value] : key_value_pairs(option.values)) {
    AppResult<void> read;
    if (key == "movenumber") {
      read = assign(draw.movenumber, item_number<uint32_t>(value));
    } else if (key == "movecount") {
      read = assign(draw.movecount, item_number<uint32_t>(value));
    } else if (key == "score") {
      read = assign(draw.score, item_number<uint32_t>(value));
    } else {
      return std::unexpected(option.error(fmt::format("unknown -draw parameter '{}'", key)));
    }
    if (!read) return std::unexpected(std::move(read.error()));
  }
  return draw;
}

AppResult<ResignAdjudication> parse_resign(const CompatOption& option) {
  ResignAdjudication resign{.movecount = 3, .score = 400, .twosided = false};
  for (const auto& [key, value] : key_value_pairs(option.values)) {
    AppResult<void> read;
    if (key == "movecount") {
      read = assign(resign.movecount, item_number<uint32_t>(value));
    } else if (key == "score") {
      read = assign(resign.score, item_number<uint32_t>(value));
    } else if (key == "twosided") {
      resign.twosided = value == "1" || value == "true";
    } else {
      return std::unexpected(option.error(fmt::format("unknown -resign parameter '{}'", key)));
    }
    if (!read) return std::unexpected(std::move(read.error()));
  }
  return resign;
}

AppResult<SprtConfig> parse_sprt(const CompatOption& option) {
  SprtConfig sprt{.alpha = 0.05, .beta = 0.05, .model = EloModel::Logistic};
  bool elo0 = false;
  bool elo1 = false;
  for (const auto& [key, value] : key_value_pairs(option.values)) {
    AppResult<void> read;
    if (key == "elo0") {
      read = assign(sprt.elo0, item_float(value));
      elo0 = true;
    } else if (key == "elo1") {
      read = assign(sprt.elo1, item_float(value));
      elo1 = true;
    } else if (key == "alpha") {
      read = assign(sprt.alpha, item_float(value));
    } else if (key == "beta") {
      read = assign(sprt.beta, item_float(value));
    } else if (key == "model") {
      auto model = enum_from_spelling<EloModel>(value);
      if (!model) {
        return std::unexpected(option.error(fmt::format("unknown sprt model '{}'", value)));
      }
      sprt.model = *model;
    } else {
      return std::unexpected(option.error(fmt::format("unknown -sprt parameter '{}'", key)));
    }
    if (!read) return std::unexpected(std::move(read.error()));
  }
  if (!elo0 || !elo1) return std::unexpected(option.error("-sprt needs elo0= and elo1="));
  return sprt;
}

AppResult<OpeningsConfig> parse_openings(const CompatOption& option) {
  OpeningsConfig openings;  // no file, no format, sequential, default policy, 1024 plies, start 1
  for (const auto& [key, value] : key_value_pairs(option.values)) {
    AppResult<void> read;
    if (key == "file") {
      openings.file = std::filesystem::path(value);
    } else if (key == "format") {
      if (value != "epd" && value != "pgn") {
        return std::unexpected(option.error(fmt::format("unknown openings format '{}'", value)));
      }
      openings.format = value == "epd" ? BookFormat::Epd : BookFormat::Pgn;
    } else if (key == "order") {
      auto order = enum_from_spelling<BookOrder>(value);
      if (!order) {
        return std::unexpected(option.error(fmt::format("unknown openings order '{}'", value)));
      }
      openings.order = *order;
    } else if (key == "policy") {
      auto policy = enum_from_spelling<AdvancePolicy>(value);
      // fastchess advances its openings by round only.
      if (!policy ||
          (option.dialect == CompatDialect::Fastchess && *policy != AdvancePolicy::Round)) {
        return std::unexpected(
            option.error(fmt::format("unsupported openings policy '{}'", value)));
      }
      openings.policy = *policy;
    } else if (key == "plies") {
      read = assign(openings.plies, item_number<uint32_t>(value));
    } else if (key == "start") {
      read = assign(openings.start, item_number<uint64_t>(value));
      if (openings.start < 1) {
        return std::unexpected(option.error("openings start must be at least 1"));
      }
    } else {
      return std::unexpected(option.error(fmt::format("unknown -openings parameter '{}'", key)));
    }
    if (!read) return std::unexpected(std::move(read.error()));
  }
  if (!openings.file) return std::unexpected(option.error("-openings needs file="));
  return openings;
}

}  // namespace vantorelle
