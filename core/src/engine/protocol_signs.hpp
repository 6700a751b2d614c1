// What an engine's output shows of the protocol it speaks, for an engine started with the other
// one: a UCI engine configured as CECP, or the reverse, would otherwise start and then lose every
// game on time.
//
// Only lines that one protocol defines and the other never uses count as a sign: "id name",
// "option name", "uciok" and "readyok" for UCI; "feature", "tellics", "telluser", the
// "Error (...)" answer to an unknown command and "Illegal move" for CECP. Banners and other
// chatter show nothing.
#pragma once

#include <string>
#include <string_view>

namespace vantorelle {

enum class SpokenProtocol { Uci, Cecp };

// Whether the trimmed output line `line` is a sign of `protocol`.
bool shows_protocol(std::string_view line, SpokenProtocol protocol);

// The error detail for an engine started with `started` that wrote `line`, a sign of the other
// protocol: it names the protocol the engine seems to speak, quotes the line and says which
// `proto` to give it.
std::string other_protocol_detail(SpokenProtocol started, std::string_view line);

}  // namespace vantorelle
