#include "engine/protocol_signs.hpp"

#include <fmt/format.h>

#include <array>

#include "util/text.hpp"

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

// How much of a line of chatter an error quotes.
constexpr std::size_t kQuotedLineBytes = 120;

}  // namespace

bool shows_protocol(std::string_view line, SpokenProtocol protocol) {
  const auto& prefixes = protocol == SpokenProtocol::Uci ? kUciPrefixes : kCecpPrefixes;
  for (std::string_view prefix : prefixes) {
    if (line.starts_with(prefix)) return true;
  }
  return false;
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

void StartChatter::note(std::string_view line) {
  if (line.empty()) return;
  if (shows_protocol(line, protocol_)) spoke_ = true;
  if (!heard_) first_ = line;
  heard_ = true;
}

std::string StartChatter::detail() const {
  if (spoke_) return {};
  if (!heard_) return "; it wrote nothing";
  return fmt::format("; nothing it wrote is {}: its first line is \"{}\"", words(protocol_).name,
                     escape_control_characters(cut_long_text(first_, kQuotedLineBytes)));
}

}  // namespace vantorelle
