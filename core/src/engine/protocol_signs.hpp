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

// What an engine wrote during a start that ended without its protocol's answer. A program that is
// no engine of this protocol (one that echoes its input, a script that prints a greeting) shows
// what it is by its own words, which the error of the start then quotes.
class StartChatter {
 public:
  explicit StartChatter(SpokenProtocol protocol) : protocol_(protocol) {}
  // Takes in a trimmed line of the engine's output.
  void note(std::string_view line);
  // To append to the error of the failed start: nothing once the engine wrote a line of the
  // protocol (it is such an engine, only slow or broken); else "; it wrote nothing", or
  // "; nothing it wrote is UCI: its first line is \"Hello\"".
  std::string detail() const;

 private:
  SpokenProtocol protocol_;
  bool spoke_ = false;
  bool heard_ = false;
  std::string first_;
};

}  // namespace vantorelle
