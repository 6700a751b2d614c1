/*
 * Turns the values of a foreign command line's options that have a small grammar of their own
 * (-pgnout, -epdout, -tb, -repeat, -tournament, -variant, -draw, -resign, -sprt, -openings) into
 * our settings. Most functions branch on the option's dialect, because cutechess-cli and fastchess
 * spell, require or default the same things differently. The key=value options are split into
 * items by option_items, and each item is dispatched on its key. The first item that does not
 * read, has an unknown key or asks for something refused ends the parse with its error. Word
 * values are looked up in per-dialect tables, so a spelling one program lacks is refused under
 * that program.
 */
#include "foreign/option_grammars.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>

namespace vantorelle {
namespace {

// Used both for fastchess's min=true and for any cutechess-cli -pgnout modifier.
constexpr std::string_view kFullPgn = "Vantorelle always writes full PGN";
constexpr std::string_view kCommentsHold =
    "Vantorelle's move comments carry the score, the depth and the time only";

// The fastchess -pgnout keys that add a field to each move's comment, with what the field holds.
// Ours carries the score, the depth and the time only: the fields are left out, each said so,
// except the principal variation, which is refused.
struct CommentField {
  // Matched against an item's key by std::ranges::find in fastchess_record_item.
  std::string_view key;
  // Finishes the notice "so the {holds} are left out of them"; an empty text marks a field that is
  // refused when true.
  std::string_view holds;
};
// Also listed, in this order, after the record keys when a PGN item's key is unknown.
constexpr auto kCommentFields = std::to_array<CommentField>({
    {"nodes", "node counts"},
    {"seldepth", "selective depths"},
    {"nps", "search speeds"},
    {"hashfull", "hash fills"},
    {"tbhits", "tablebase hits"},
    {"timeleft", "clock times left"},
    {"latency", "latencies"},
    {"pv", ""},
});
// The keys of fastchess's -pgnout beside the comment fields; -epdout takes the first two.
constexpr std::array<std::string_view, 4> kRecordKeys = {"file", "append", "notation", "min"};

// The keys of the key=value options; cutechess-cli requires the leading ones (all of -draw, the
// first two of -resign, the first four of -sprt), fastchess -sprt's first two.
constexpr std::array<std::string_view, 3> kDrawKeys = {"movenumber", "movecount", "score"};
// cutechess-cli requires only the first two; twosided stays optional in both dialects.
constexpr std::array<std::string_view, 3> kResignKeys = {"movecount", "score", "twosided"};
// cutechess-cli requires the first four and fastchess the first two; model is optional for both.
constexpr std::array<std::string_view, 5> kSprtKeys = {"elo0", "elo1", "alpha", "beta", "model"};
// fastchess's third SPRT model, which has no equivalent here.
constexpr std::string_view kBayesian = "bayesian";
// None is required item by item; parse_openings checks for file= only after every item is read.
constexpr std::array<std::string_view, 6> kOpeningsKeys = {"file",   "format", "order",
                                                           "policy", "plies",  "start"};

// Hyphenated "round-robin" here but "roundrobin" below, so each program's own spelling is refused
// under the other.
constexpr auto kCutechessFormats = std::to_array<WordOf<FormatKind>>({
    {"round-robin", FormatKind::RoundRobin},
    {"gauntlet", FormatKind::Gauntlet},
    {"knockout", FormatKind::Knockout},
    {"pyramid", FormatKind::Pyramid},
});
constexpr auto kFastchessFormats = std::to_array<WordOf<FormatKind>>({
    {"roundrobin", FormatKind::RoundRobin},
    {"gauntlet", FormatKind::Gauntlet},
});
// fastchess knows Chess960 only as "fischerandom"; cutechess-cli 1.5.1 too, but its lines are also
// taken with "chess960", the name a specification gives it.
constexpr auto kCutechessVariants = std::to_array<WordOf<VariantKind>>({
    {"standard", VariantKind::Standard},
    {"chess960", VariantKind::Chess960},
    {"fischerandom", VariantKind::Chess960},
});
constexpr auto kFastchessVariants = std::to_array<WordOf<VariantKind>>({
    {"standard", VariantKind::Standard},
    {"fischerandom", VariantKind::Chess960},
});
constexpr auto kBookFormats = std::to_array<WordOf<BookFormat>>({
    {"epd", BookFormat::Epd},
    {"pgn", BookFormat::Pgn},
});
// fastchess advances its openings by round only; "game" is a policy of ours.
constexpr auto kCutechessPolicies = std::to_array<WordOf<AdvancePolicy>>({
    {"default", AdvancePolicy::Default},
    {"encounter", AdvancePolicy::Encounter},
    {"round", AdvancePolicy::Round},
});
// Under fastchess, policy=encounter or policy=default ends with "unsupported openings policy".
constexpr auto kFastchessPolicies = std::to_array<WordOf<AdvancePolicy>>({
    {"round", AdvancePolicy::Round},
});

// Given when no file was named at all, in either dialect.
AppError needs_file(const CompatOption& option) {
  return option.error(fmt::format("'{}' needs a file", option.name));
}

// The record file a fastchess option names: -pgnout's or -epdout's.
enum class RecordFile { Pgn, Epd };

// One item of fastchess's -pgnout or -epdout; a PGN file admits the items only PGN files have.
AppResult<void> fastchess_record_item(const CompatOption& option, const KeyValue& item,
                                      RecordFile kind, std::optional<std::filesystem::path>& file,
                                      std::vector<std::string>& notices) {
  // Structured bindings over a copy of the item, so key and value are the item's two strings.
  const auto [key, value] = item;
  const bool pgn = kind == RecordFile::Pgn;
  // Only the exact text "true" is on; "1" or "yes" fails the check below instead.
  const bool on = value == "true";
  const auto field = std::ranges::find(kCommentFields, key, &CommentField::key);
  const bool comment_field = field != kCommentFields.end();
  // append is a switch in both files; min and the comment fields are switches only for PGN, so
  // under -epdout they fall through to the unknown-key branch.
  const bool switch_key = key == "append" || (pgn && (key == "min" || comment_field));
  // For example nodes=yes ends here with "expected true or false" before any key-specific
  // handling.
  if (switch_key && !on && value != "false") {
    return std::unexpected(option.item_error(key, value, "expected true or false"));
  }
  if (key == "file") {
    // A repeated file= item replaces the earlier one, so the last one wins.
    file = std::filesystem::path(value);
  } else if (key == "append") {
    if (!on) {
      return std::unexpected(option.item_error(
          key, value,
          fmt::format("Vantorelle always appends to an existing {} file", pgn ? "PGN" : "EPD")));
    }
  } else if (pgn && key == "notation") {
    if (value != "san") {
      return std::unexpected(option.item_error(key, value, "Vantorelle writes SAN moves only"));
    }
  } else if (pgn && comment_field) {
    // Only pv has an empty holds, so pv=true is refused while pv=false passes silently.
    if (on && field->holds.empty()) {
      return std::unexpected(option.item_error(key, value, kCommentsHold));
    }
    // For example nodes=true adds a notice ending "so the node counts are left out of them";
    // nodes=false adds nothing.
    if (on) {
      notices.push_back(fmt::format("{}: {} {}: {}, so the {} are left out of them", option.tool(),
                                    option.name, item_text(item), kCommentsHold, field->holds));
    }
  } else if (pgn && key == "min") {
    if (on) return std::unexpected(option.item_error(key, value, kFullPgn));
  } else {
    // EPD lists only file and append; PGN lists all four record keys followed by every comment
    // key.
    std::vector<std::string_view> keys(kRecordKeys.begin(), kRecordKeys.begin() + 2);
    if (pgn) {
      keys.assign(kRecordKeys.begin(), kRecordKeys.end());
      for (const CommentField& comment : kCommentFields) keys.push_back(comment.key);
    }
    return std::unexpected(unknown_key(option, item, keys));
  }
  return {};
}

// fastchess names its record file with file=; a bare file name is refused.
AppResult<std::filesystem::path> fastchess_record_file(const CompatOption& option, RecordFile kind,
                                                       std::vector<std::string>& notices) {
  auto items = option_items(option);
  if (!items) return std::unexpected(std::move(items.error()));
  std::optional<std::filesystem::path> file;
  for (const KeyValue& item : *items) {
    if (auto taken = fastchess_record_item(option, item, kind, file, notices); !taken) {
      return std::unexpected(std::move(taken.error()));
    }
  }
  // Items that all read but include no file= item still end here.
  if (!file) return std::unexpected(needs_file(option));
  return *file;
}

// cutechess-cli requires every key of -draw, -resign and -sprt; fastchess has defaults for them.
AppResult<void> require_keys(const CompatOption& option, const std::vector<KeyValue>& items,
                             std::span<const std::string_view> keys, std::string_view needs) {
  // Only presence is checked, not the value. The message names every required key, not the missing
  // one.
  for (std::string_view key : keys) {
    if (std::ranges::none_of(items, [key](const KeyValue& item) { return item.first == key; })) {
      return std::unexpected(option.error(fmt::format("{} needs {}", option.name, needs)));
    }
  }
  return {};
}

}  // namespace

AppResult<std::filesystem::path> parse_pgnout(const CompatOption& option,
                                              std::vector<std::string>& notices) {
  if (option.dialect == CompatDialect::Fastchess) {
    return fastchess_record_file(option, RecordFile::Pgn, notices);
  }
  // cutechess-cli: the first value is the file and any further values are modifiers.
  if (option.values.empty()) return std::unexpected(needs_file(option));
  // For example "-pgnout x.pgn min fi" is refused, naming "min fi".
  if (option.values.size() > 1) {
    return std::unexpected(
        option.error(fmt::format("'-pgnout' modifiers ({}) are not supported; {}",
                                 fmt::join(option.values.subspan(1), " "), kFullPgn)));
  }
  // Taken whole, so "file=x.pgn" names a file called file=x.pgn.
  return std::filesystem::path(option.values.front());
}

AppResult<std::filesystem::path> parse_epdout(const CompatOption& option) {
  if (option.dialect == CompatDialect::Fastchess) {
    // fastchess_record_item adds notices only for PGN comment fields, so nothing is lost by
    // discarding these.
    std::vector<std::string> none;  // an EPD file has no comment fields
    return fastchess_record_file(option, RecordFile::Epd, none);
  }
  // cutechess-cli's value is used as the file name as written, a leading file= included.
  return std::filesystem::path(option.values.front());
}

AppResult<void> apply_tb(const CompatOption& option, TournamentConfig& config) {
  if (option.values.empty()) return std::unexpected(option.error("'-tb' needs a path"));
  std::vector<std::filesystem::path> paths;
  // Each value may hold several paths; the pieces are concatenated in the order given.
  for (const std::string& value : option.values) {
    for (auto& path : split_path_list(value)) paths.push_back(std::move(path));
  }
  // Emplaced only when absent, so a pieces count set earlier by -tbpieces survives; only path is
  // replaced.
  if (!config.tb) config.tb.emplace();
  config.tb->path = std::move(paths);
  return {};
}

AppResult<void> apply_repeat(const CompatOption& option, TournamentConfig& config) {
  if (option.dialect == CompatDialect::Fastchess) {
    // A bare fastchess -repeat means 2 games per opening; "-repeat 4" sets games to 4. Both set
    // repeat.
    uint32_t games = 2;
    if (!option.values.empty()) {
      if (auto read = assign(games, parse_compat_u32_value(option)); !read) return read;
    }
    config.games = games;
    config.repeat = true;
    return {};
  }
  if (!option.values.empty()) {
    // cutechess-cli: a bare -repeat or "-repeat 2" only turns on paired openings and leaves games
    // alone; any other count is refused.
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
  constexpr std::string_view kProblem = "unsupported tournament type";
  if (option.dialect == CompatDialect::Cutechess) {
    // The text serves both as the item shown in an error and as the word looked up.
    return read_word(option, kCutechessFormats, *text, *text, kProblem);
  }
  return read_word(option, kFastchessFormats, *text, *text, kProblem);
}

AppResult<VariantKind> parse_variant(const CompatOption& option) {
  auto text = parse_compat_text_value(option);
  if (!text) return std::unexpected(std::move(text.error()));
  constexpr std::string_view kProblem = "unsupported variant";
  if (option.dialect == CompatDialect::Cutechess) {
    return read_word(option, kCutechessVariants, *text, *text, kProblem);
  }
  return read_word(option, kFastchessVariants, *text, *text, kProblem);
}

AppResult<DrawAdjudication> parse_draw(const CompatOption& option) {
  auto items = option_items(option);
  if (!items) return std::unexpected(std::move(items.error()));
  // These are fastchess's defaults for absent keys; under cutechess-cli all three keys are
  // required, so each is overwritten.
  DrawAdjudication draw{.movenumber = 0, .movecount = 1, .score = 0};
  if (option.dialect == CompatDialect::Cutechess) {
    auto all = require_keys(option, *items, kDrawKeys, "movenumber=, movecount= and score=");
    if (!all) return std::unexpected(std::move(all.error()));
  }
  for (const KeyValue& item : *items) {
    const std::string_view key = item.first;
    // A default-constructed AppResult<void> holds success, so branches that set no read pass the
    // check below.
    AppResult<void> read;
    // A repeated key is read again, and the last value wins.
    if (key == "movenumber") {
      read = assign(draw.movenumber, item_u32(option, item));
    } else if (key == "movecount") {
      read = assign(draw.movecount, item_u32(option, item));
    } else if (key == "score") {
      read = assign(draw.score, item_u32(option, item));
    } else {
      return std::unexpected(unknown_key(option, item, kDrawKeys));
    }
    if (!read) return std::unexpected(std::move(read.error()));
  }
  return draw;
}

AppResult<ResignAdjudication> parse_resign(const CompatOption& option) {
  auto items = option_items(option);
  if (!items) return std::unexpected(std::move(items.error()));
  ResignAdjudication resign{.movecount = 1, .score = 0, .twosided = false};
  if (option.dialect == CompatDialect::Cutechess) {
    auto all =
        require_keys(option, *items, std::span(kResignKeys).first(2), "movecount= and score=");
    if (!all) return std::unexpected(std::move(all.error()));
  }
  for (const KeyValue& item : *items) {
    const auto [key, value] = item;
    AppResult<void> read;
    if (key == "movecount") {
      read = assign(resign.movecount, item_u32(option, item));
    } else if (key == "score") {
      read = assign(resign.score, item_u32(option, item));
    } else if (key == "twosided") {
      // Any value but "1" or "true" reads as false without error; for example twosided=yes turns
      // the rule off.
      resign.twosided = value == "1" || value == "true";
    } else {
      return std::unexpected(unknown_key(option, item, kResignKeys));
    }
    if (!read) return std::unexpected(std::move(read.error()));
  }
  return resign;
}

AppResult<SprtConfig> parse_sprt(const CompatOption& option) {
  auto items = option_items(option);
  if (!items) return std::unexpected(std::move(items.error()));
  const bool cutechess = option.dialect == CompatDialect::Cutechess;
  // Model defaults by dialect. alpha and beta at 0.05 matter only for fastchess, since
  // cutechess-cli must give them.
  SprtConfig sprt{
      .alpha = 0.05, .beta = 0.05, .model = cutechess ? EloModel::Logistic : EloModel::Normalized};
  // Both dialects check here; only the number of leading keys required differs.
  auto required =
      cutechess ? require_keys(option, *items, std::span(kSprtKeys).first(4),
                               "elo0=, elo1=, alpha= and beta=")
                : require_keys(option, *items, std::span(kSprtKeys).first(2), "elo0= and elo1=");
  if (!required) return std::unexpected(std::move(required.error()));
  for (const KeyValue& item : *items) {
    const auto [key, value] = item;
    AppResult<void> read;
    if (key == "elo0") {
      read = assign(sprt.elo0, item_f64(option, item));
    } else if (key == "elo1") {
      read = assign(sprt.elo1, item_f64(option, item));
    } else if (key == "alpha") {
      read = assign(sprt.alpha, item_f64(option, item));
    } else if (key == "beta") {
      read = assign(sprt.beta, item_f64(option, item));
    } else if (key == "model" && value == kBayesian) {
      return std::unexpected(
          option.item_error(key, value,
                            fmt::format("the {} model is not supported {}", kBayesian,
                                        what_to_write(enum_spellings<EloModel>()))));
    } else if (key == "model") {
      read = assign(sprt.model, read_spelling<EloModel>(option, item, "unknown SPRT model"));
    } else {
      return std::unexpected(unknown_key(option, item, kSprtKeys));
    }
    if (!read) return std::unexpected(std::move(read.error()));
  }
  return sprt;
}

AppResult<OpeningsConfig> parse_openings(const CompatOption& option) {
  auto items = option_items(option);
  if (!items) return std::unexpected(std::move(items.error()));
  // Items override these member defaults one at a time.
  OpeningsConfig openings;  // no file, no format, sequential, default policy, 1024 plies, start 1
  for (const KeyValue& item : *items) {
    const auto [key, value] = item;
    AppResult<void> read;
    if (key == "file") {
      openings.file = std::filesystem::path(value);
    } else if (key == "format") {
      // Book formats use one table in both dialects.
      read = assign(openings.format, read_word(option, kBookFormats, item_text(item), value,
                                               "unknown openings format"));
    } else if (key == "order") {
      read =
          assign(openings.order, read_spelling<BookOrder>(option, item, "unknown openings order"));
    } else if (key == "policy") {
      constexpr std::string_view kProblem = "unsupported openings policy";
      // Policy words are looked up per dialect; fastchess accepts only "round".
      read = assign(openings.policy,
                    option.dialect == CompatDialect::Cutechess
                        ? read_word(option, kCutechessPolicies, item_text(item), value, kProblem)
                        : read_word(option, kFastchessPolicies, item_text(item), value, kProblem));
    } else if (key == "plies") {
      read = assign(openings.plies, item_u32(option, item));
    } else if (key == "start") {
      read = assign(openings.start, item_u64(option, item));
      // Checked only after a successful read; for example start=0 ends with "must be at least 1".
      if (read && openings.start < 1) {
        return std::unexpected(option.item_error(key, value, "must be at least 1"));
      }
    } else {
      return std::unexpected(unknown_key(option, item, kOpeningsKeys));
    }
    if (!read) return std::unexpected(std::move(read.error()));
  }
  // Required in both dialects and checked after all items, so an earlier item's error is reported
  // first.
  if (!openings.file) return std::unexpected(option.error("-openings needs file="));
  return openings;
}

}  // namespace vantorelle
