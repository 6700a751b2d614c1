#include "foreign/engine_params.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "util/number_reading.hpp"

namespace vantorelle {
namespace {

constexpr std::string_view kOptionPrefix = "option.";

// Keys the foreign programs have but that have no faithful equivalent here, with the reason.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kRefusedKeys = {{
    {"conf", "engine 'conf=' reads a configuration file, which Vantorelle does not support"},
    {"debug", "per-engine 'debug=' has no equivalent; use -debug for all engines"},
    {"stderr", "engine 'stderr=' has no equivalent; use output.debug for transcripts"},
    {"tscale", "engine 'tscale=' (per-engine time scaling) has no equivalent in Vantorelle"},
}};

bool truth_value(std::string_view text) {
  return text == "on" || text == "yes" || text == "true" || text == "1";
}

// An integer when the text is a sign and digits within 64 bits, a boolean for exactly "true" or
// "false", else the text itself.
OptionValue option_value(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  std::string_view digits = text;
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
    // from_chars takes "-" but not "+", so the "+" is dropped first.
    std::string_view number = text.starts_with('+') ? text.substr(1) : text;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc() && end == number.data() + number.size()) return value;
  }
  return std::string(text);
}

template <typename T>
AppResult<T> unsigned_value(std::string_view text) {
  auto value = read_unsigned(text, std::numeric_limits<T>::max());
  if (!value) return std::unexpected(AppError(value.error()));
  return static_cast<T>(*value);
}

// Sets the field of `key`; false when no field has that key.
AppResult<bool> apply_key(CompatDialect dialect, EngineConfig& entry, std::string_view key,
                          std::string_view value) {
  const std::string_view tool = tool_name(dialect);
  if (key == "name") {
    entry.name = std::string(value);
  } else if (key == "cmd") {
    entry.cmd = std::string(value);
  } else if (key == "dir") {
    entry.dir = std::string(value);
  } else if (key == "arg") {
    entry.args.emplace_back(value);
  } else if (key == "initstr") {
    entry.init.emplace_back(value);
  } else if (key == "tc") {
    entry.tc = std::string(value);
  } else if (key == "st") {
    auto seconds = read_float(value);
    if (!seconds) return std::unexpected(AppError(seconds.error()));
    entry.st = *seconds;
  } else if (key == "depth" || key == "bookdepth") {
    auto plies = unsigned_value<uint32_t>(value);
    if (!plies) return std::unexpected(std::move(plies.error()));
    (key == "depth" ? entry.depth : entry.book_depth) = *plies;
  } else if (key == "nodes" || key == "timemargin") {
    auto number = unsigned_value<uint64_t>(value);
    if (!number) return std::unexpected(std::move(number.error()));
    (key == "nodes" ? entry.nodes : entry.timemargin) = *number;
  } else if (key == "book") {
    entry.book = std::string(value);
  } else if (key == "ponder") {
    entry.ponder = truth_value(value);
  } else if (key == "whitepov") {
    entry.whitepov = truth_value(value);
  } else if (key == "trust") {
    entry.trust = truth_value(value);
  } else if (key == "proto") {
    if (value == "uci") {
      entry.proto = Proto::Uci;
    } else if (value == "cecp" || value == "xboard") {
      entry.proto = Proto::Cecp;
    } else {
      return std::unexpected(AppError(fmt::format("{}: unknown protocol '{}'", tool, value)));
    }
  } else if (key == "restart") {
    auto mode = enum_from_spelling<RestartMode>(value);
    if (!mode) {
      return std::unexpected(AppError(fmt::format("{}: unknown restart mode '{}'", tool, value)));
    }
    entry.restart = *mode;
  } else if (key.starts_with(kOptionPrefix)) {
    entry.option.insert_or_assign(std::string(key.substr(kOptionPrefix.size())),
                                  option_value(value));
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::optional<KeyValue> split_key_value(std::string_view text) {
  auto equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return KeyValue{text.substr(0, equals), text.substr(equals + 1)};
}

std::vector<KeyValue> key_value_pairs(std::span<const std::string> values) {
  std::vector<KeyValue> pairs;
  for (const std::string& value : values) {
    if (auto pair = split_key_value(value)) pairs.push_back(*pair);
  }
  return pairs;
}

AppResult<EngineConfig> parse_compat_engine_params(CompatDialect dialect,
                                                   std::span<const std::string> values) {
  EngineConfig entry;
  for (const auto& [key, value] : key_value_pairs(values)) {
    auto known = apply_key(dialect, entry, key, value);
    if (!known) return std::unexpected(std::move(known.error()));
    if (*known) continue;
    for (const auto& [refused, reason] : kRefusedKeys) {
      if (key == refused) {
        return std::unexpected(AppError(fmt::format("{}: {}", tool_name(dialect), reason)));
      }
    }
    return std::unexpected(
        AppError(fmt::format("{}: unknown engine parameter '{}'", tool_name(dialect), key)));
  }
  return entry;
}

}  // namespace vantorelle
