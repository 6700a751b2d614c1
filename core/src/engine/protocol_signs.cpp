#include "engine/protocol_signs.hpp"

#include <fmt/format.h>

#include <array>

#include "engine/error_tail.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr std::array<std::string_view, 5> kUciPrefixes = {"id name ", "id author ", "option name ",
                                                          "uciok", "readyok"};
constexpr std::array<std::string_view, 5> kCecpPrefixes = {"feature ", "tellics ", "telluser",
                                                           "Error (", "Illegal move"};

struct ProtocolWords {
  std::string_view name;   // as the user reads it
  std::string_view proto;  // the `proto` value of a profile
};

ProtocolWords words(SpokenProtocol protocol) {
  return protocol == SpokenProtocol::Uci ? ProtocolWords{"UCI", "uci"}
                                         : ProtocolWords{"CECP", "cecp"};
}

// How the error of a start that waited in vain for the handshake's answer begins, before the
// protocol's name.
constexpr std::string_view kUnfinishedHandshake = "did not finish its ";
// What follows a failed start's error when the engine reported why it gave up.
constexpr std::string_view kToldError = "; it said \"";

// How much of a line of chatter an error quotes.
constexpr std::size_t kQuotedLineBytes = 120;
// How much of the error an engine reported is quoted: it is the whole answer to what went wrong.
constexpr std::size_t kQuotedErrorBytes = 400;

constexpr std::string_view kTellUserError = "tellusererror";

// What either start writes to an engine first: a program whose first line is one of these
// echoes its input.
bool is_start_command(std::string_view line) {
  return line == "uci" || line == "xboard" || line == "protover 2";
}

// An engine's answer that it does not know a command CECP begins with: no CECP engine writes it.
bool refuses_cecp_start(std::string_view line) {
  if (!line.starts_with("Unknown command")) return false;
  return line.find("xboard") != std::string_view::npos ||
         line.find("protover") != std::string_view::npos;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

bool shows_protocol(std::string_view line, SpokenProtocol protocol) {
  const auto& prefixes = protocol == SpokenProtocol::Uci ? kUciPrefixes : kCecpPrefixes;
  for (std::string_view prefix : prefixes) {
    if (line.starts_with(prefix)) return true;
  }
  return protocol == SpokenProtocol::Uci && refuses_cecp_start(line);
}

std::string other_protocol_detail(SpokenProtocol started, std::string_view line) {
  const ProtocolWords tried = words(started);
  const ProtocolWords spoken =
      words(started == SpokenProtocol::Uci ? SpokenProtocol::Cecp : SpokenProtocol::Uci);
  return fmt::format(
      "it seems to speak {}, not {}: it wrote \"{}\" during the {} handshake; set proto = "
      "\"{}\" for this engine",
      spoken.name, tried.name, escape_control_characters(line), tried.name, spoken.proto);
}

bool tells_error(std::string_view line) {
  return line.starts_with(kTellUserError);
}

void StartChatter::note(std::string_view line) {
  if (line.empty()) return;
  if (tells_error(line) && told_.empty()) {
    told_ = std::string(trim_white_space(line.substr(kTellUserError.size())));
  }
  if (shows_protocol(line, protocol_)) spoke_ = true;
  if (!heard_) echoed_ = is_start_command(line);
  repeated_only_ = !heard_ || (repeated_only_ && line == first_);
  several_ = heard_;
  if (!heard_) first_ = line;
  heard_ = true;
}

std::string StartChatter::detail() const {
  if (told_error()) return fmt::format("{}{}\"", kToldError, quoted_error());
  if (spoke_) return {};
  if (!heard_) return fmt::format("; {}", kWroteNothing);
  return fmt::format("; nothing it wrote is {}: its first line is \"{}\"", words(protocol_).name,
                     quoted_first());
}

std::string StartChatter::exit_text(std::string_view exited) const {
  if (!told_error()) return std::string(exited) + detail();
  return fmt::format("could not start: it said \"{}\"; {}", quoted_error(), exited);
}

std::string StartChatter::timeout_text(std::string_view awaited, std::uint64_t waited_ms,
                                       std::uint64_t start_timeout_ms,
                                       std::string_view missing) const {
  const std::string_view name = words(protocol_).name;
  // A live engine that has not answered may only be slow: under load a real engine can take
  // seconds to write more than its banner.
  const std::string within =
      waited_ms == start_timeout_ms
          ? fmt::format("within {} ({} ms)", kSlowStartKey, waited_ms)
          : fmt::format("within {} ms ({} {} ms)", waited_ms, kSlowStartKey, start_timeout_ms);
  std::string text = missing.empty() ? fmt::format("{}{} handshake {}: no {} came",
                                                   kUnfinishedHandshake, name, within, awaited)
                                     : fmt::format("{}{} handshake {}: {}", kUnfinishedHandshake,
                                                   name, within, missing);
  if (told_error()) return text + detail();
  // Waiting longer helps none of these programs: it writes back what it is sent, or one line
  // over and over.
  if (echoed_) {
    return fmt::format(
        "nothing it wrote is {}: it wrote back what it was sent, first \"{}\", and no {} came "
        "within {} ms: it is no {} engine",
        name, quoted_first(), awaited, waited_ms, name);
  }
  if (several_ && repeated_only_) {
    return fmt::format(
        "nothing it wrote is {}: it only wrote \"{}\" over and over, and no {} came within {} "
        "ms: it is no {} engine",
        name, quoted_first(), awaited, waited_ms, name);
  }
  if (!heard_) {
    text += fmt::format(", and {}", kWroteNothing);
  } else if (!spoke_) {
    text += fmt::format(", and its {} line is \"{}\"", several_ ? "first" : "only", quoted_first());
  }
  text += fmt::format("; if it is slow to start, raise {}", kSlowStartKey);
  if (!spoke_) text += fmt::format("; if it is no {} engine, check its command", name);
  return text;
}

std::string check_timeout_text(std::string_view timed_out, std::uint64_t waited_ms) {
  return fmt::format("{} within {} ({} ms); if it is slow to answer, raise {}", timed_out,
                     kSlowStartKey, waited_ms, kSlowStartKey);
}

std::string with_slow_start_option(std::string detail, std::string_view option,
                                   std::string_view advice) {
  if (!advice.empty()) replace_all(detail, fmt::format("raise {}", kSlowStartKey), advice);
  if (option != kSlowStartKey) replace_all(detail, kSlowStartKey, option);
  return detail;
}

std::string StartChatter::quoted_error() const {
  return escape_control_characters(cut_long_text(told_, kQuotedErrorBytes));
}

std::string StartChatter::quoted_first() const {
  return escape_control_characters(cut_long_text(first_, kQuotedLineBytes));
}

bool start_timed_out(std::string_view detail) {
  // The engine's own words on its standard error tell nothing of how the start ended.
  detail = detail.substr(0, error_output_start(detail));
  if (detail.find(kToldError) != std::string_view::npos) return false;
  for (const ProtocolWords& protocol : {words(SpokenProtocol::Uci), words(SpokenProtocol::Cecp)}) {
    const std::string lead =
        fmt::format("{}{} handshake within ", kUnfinishedHandshake, protocol.name);
    if (detail.find(lead) != std::string_view::npos) return true;
  }
  return detail.find(kReadyokTimeout) != std::string_view::npos ||
         detail.find(kPongTimeout) != std::string_view::npos;
}

}  // namespace vantorelle
