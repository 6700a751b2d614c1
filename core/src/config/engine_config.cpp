#include "config/engine_config.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>

#include "config/enum_reader.hpp"

namespace vantorelle {
namespace {

std::optional<int64_t> signed_value(const toml::Integer& integer) {
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (!integer.negative) {
    if (integer.magnitude > kMax) return std::nullopt;
    return static_cast<int64_t>(integer.magnitude);
  }
  if (integer.magnitude > kMax + 1) return std::nullopt;
  // -(m - 1) - 1 stays in range for m = 2^63.
  return -static_cast<int64_t>(integer.magnitude - 1) - 1;
}

constexpr auto kEngineFields = std::to_array<FieldSpec<EngineConfig>>({
    field<&EngineConfig::name, read_string>(
        "name",
        {.meaning = "the engine's display name; a name used twice gets \"#2\", \"#3\" added",
         .when_absent = "the file name of `cmd` without its extension"}),
    field<&EngineConfig::cmd, read_string>(
        "cmd", {.meaning = "the command that starts the engine: a program path, or a name looked "
                           "up in PATH"}),
    field<&EngineConfig::dir, read_path>("dir",
                                         {.meaning = "the working directory of the engine process",
                                          .when_absent = "the directory of `cmd` when it has one"}),
    field<&EngineConfig::args, read_sequence<read_string>>(
        "args", {.meaning = "command-line arguments, in the written order"}),
    field<&EngineConfig::env, read_map<read_string>>(
        "env",
        {.meaning = "environment variables set for the engine process (a table of strings)"}),
    field<&EngineConfig::proto, read_enum<Proto>>(
        "proto", {.meaning = "the protocol the engine speaks: UCI or CECP (xboard)",
                  .when_absent = "\"uci\"",
                  .peers = "cutechess-cli `proto=xboard` is `\"cecp\"` here"}),
    field<&EngineConfig::tc, read_string>(
        "tc", {.meaning = "time control: sessions joined by \":\", each "
                          "\"[moves/]seconds[+increment]\"; \"inf\" for none",
               .peers = "\":\" separates sessions here, it is not minutes:seconds: write one "
                        "minute plus one second as \"60+1\", not \"1:00+1\""}),
    field<&EngineConfig::st, read_f64>(
        "st", {.meaning = "a fixed time per move, in seconds (instead of `tc`)"}),
    field<&EngineConfig::delay, read_u64>(
        "delay", {.meaning = "simple delay of a `tc` session control, in milliseconds"}),
    field<&EngineConfig::bronstein, read_u64>(
        "bronstein", {.meaning = "Bronstein delay of a `tc` session control, in milliseconds"}),
    field<&EngineConfig::hourglass, read_bool>(
        "hourglass", {.meaning = "hourglass clock: the time a side uses goes to its opponent"}),
    field<&EngineConfig::depth, read_u32>("depth", {.meaning = "depth limit of each search"}),
    field<&EngineConfig::nodes, read_u64>("nodes", {.meaning = "node limit of each search"}),
    field<&EngineConfig::ponder, read_bool>(
        "ponder", {.meaning = "the engine thinks on the opponent's time", .when_absent = "false"}),
    field<&EngineConfig::option, read_map<read_option_value>>(
        "option", {.meaning = "engine options (booleans, integers or strings), sent after the "
                              "handshake in name order",
                   .peers = "a table here (`option.Hash = 64`); cutechess-cli and fastchess write "
                            "`option.Hash=64` on the line"}),
    field<&EngineConfig::init, read_sequence<read_string>>(
        "init",
        {.meaning =
             "lines written to the engine as soon as it starts, before the protocol greeting"}),
    field<&EngineConfig::restart, read_enum<RestartMode>>(
        "restart", {.meaning = "whether the engine process is restarted between games",
                    .when_absent = "\"auto\""}),
    field<&EngineConfig::timemargin, read_u64>(
        "timemargin",
        {.meaning = "milliseconds an engine may overrun its clock before it loses on time",
         .when_absent = "0"}),
    field<&EngineConfig::overhead, read_u64>(
        "overhead",
        {.meaning =
             "time overhead in milliseconds; kept with the engine, nothing in a run acts on it",
         .when_absent = "0"}),
    field<&EngineConfig::book, read_path>(
        "book",
        {.meaning = "a Polyglot opening book this engine plays from", .when_absent = "no book"}),
    field<&EngineConfig::book_depth, read_u32>(
        "book-depth",
        {.meaning = "how many moves of each game `book` may play", .when_absent = "10"}),
    field<&EngineConfig::whitepov, read_bool>(
        "whitepov", {.meaning = "the engine reports scores from White's point of view",
                     .when_absent = "false"}),
    field<&EngineConfig::trust, read_bool>(
        "trust",
        {.meaning = "kept with the engine; nothing in a run acts on it", .when_absent = "false"}),
    field<&EngineConfig::start_timeout, read_u64>(
        "start-timeout",
        {.meaning = "milliseconds allowed for the start-up handshake", .when_absent = "10000"}),
    field<&EngineConfig::stall_timeout, read_u64>(
        "stall-timeout", {.meaning = "milliseconds of grace after a search's time budget before "
                                     "the engine counts as stalled, at least 1",
                          .when_absent = "10000"}),
    field<&EngineConfig::resource_threads, read_u32>(
        "resource-threads", {.meaning = "search threads the engine uses, at least 1",
                             .when_absent = "the `Threads` option, else 1"}),
    field<&EngineConfig::resource_memory_mb, read_u64>(
        "resource-memory-mb", {.meaning = "memory the engine uses, in MiB, at least 1",
                               .when_absent = "the `Hash` option plus 64, else unknown"}),
    field<&EngineConfig::priority, read_enum<ProcessPriority>>(
        "priority",
        {.meaning = "process priority of the engine", .when_absent = "`resources.priority`"}),
});

constexpr RecordDescriptor<EngineConfig> kEngineDescriptor{"EngineConfig", kEngineFields};

}  // namespace

std::string fmt_option_value(const OptionValue& value) {
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  if (const auto* number = std::get_if<int64_t>(&value)) return fmt::format("{}", *number);
  return std::get<std::string>(value);
}

ReadResult<OptionValue> read_option_value(const toml::Value& value) {
  if (const auto* flag = std::get_if<bool>(&value.data)) return OptionValue(*flag);
  if (const auto* integer = std::get_if<toml::Integer>(&value.data)) {
    if (auto number = signed_value(*integer)) return OptionValue(*number);
  }
  if (const auto* text = std::get_if<std::string>(&value.data)) return OptionValue(*text);
  std::string message = "data did not match any variant of untagged enum OptionValue: ";
  if (std::holds_alternative<toml::Integer>(value.data)) {
    message += "an integer option must fit in 64 bits; write it in quotes, as a string";
  } else if (const auto* number = std::get_if<double>(&value.data)) {
    message += fmt::format(
        "an engine option is a boolean, an integer or a string; write \"{}\", in quotes", *number);
  } else {
    message += "an engine option is a boolean, an integer or a string";
  }
  return std::unexpected(read_error(std::move(message), value.span));
}

template <>
const RecordDescriptor<EngineConfig>& descriptor_of<EngineConfig>() {
  return kEngineDescriptor;
}

}  // namespace vantorelle
