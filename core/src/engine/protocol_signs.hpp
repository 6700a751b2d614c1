// What an engine's output shows of the protocol it speaks, for an engine started with the other
// one: a UCI engine configured as CECP, or the reverse, would otherwise start and then lose every
// game on time.
//
// Only lines that one protocol defines and the other never uses count as a sign: "id name",
// "option name", "uciok" and "readyok" for UCI; "feature", "tellics", "telluser", the
// "Error (...)" answer to an unknown command and "Illegal move" for CECP. One more shows UCI: an
// "Unknown command" answer to the start of a CECP handshake, "xboard" or "protover" (Stockfish:
// "Unknown command: 'xboard'. Type help for more information."), as every CECP engine knows
// them. Banners and other chatter show nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantorelle {

enum class SpokenProtocol { Uci, Cecp };

// The key that gives an engine longer to start, as the errors of a start name it; a command that
// sets the time otherwise puts its own name in its place.
inline constexpr std::string_view kSlowStartKey = "`start-timeout`";

// What the error of a start says of an engine that wrote no line.
inline constexpr std::string_view kWroteNothing = "it wrote nothing";

// The errors of a start whose engine, still running, did not answer a check in time.
inline constexpr std::string_view kReadyokTimeout = "timeout waiting for readyok";
inline constexpr std::string_view kPongTimeout = "timeout waiting for pong";

// The error of such a check, `timed_out` (kReadyokTimeout or kPongTimeout), that waited
// `waited_ms`, the engine's `start-timeout`: it names the limit and the key that gives the engine
// longer, as a handshake's does ("timeout waiting for readyok within `start-timeout` (10000 ms);
// if it is slow to answer, raise `start-timeout`"). A loaded machine can hold an engine's answer
// back for seconds.
std::string check_timeout_text(std::string_view timed_out, std::uint64_t waited_ms);

// Whether the error detail of a failed start, as a run's log records it, is one that waited the
// whole time for an engine that kept running without finishing its start: it may only be slow,
// as a busy machine makes an engine. Not so for an engine that ended, one that reported an error
// of its own, or a program that showed it is no engine of its protocol.
bool start_timed_out(std::string_view detail);

// `detail`, an error of a start, with every kSlowStartKey in it replaced by `option`, and, given
// an `advice`, its advice to raise the key replaced by that: for a command that cannot set the
// time at all (a cutechess-cli line), what the user can do instead.
std::string with_slow_start_option(std::string detail, std::string_view option,
                                   std::string_view advice = {});

// Whether the trimmed output line `line` is a sign of `protocol`.
bool shows_protocol(std::string_view line, SpokenProtocol protocol);

// The error detail for an engine started with `started` that wrote `line`, a sign of the other
// protocol: it names the protocol the engine seems to speak, quotes the line and says which
// `proto` to give it.
std::string other_protocol_detail(SpokenProtocol started, std::string_view line);

// Whether the trimmed output line `line` is the engine's own report of an error that stops it:
// CECP's "tellusererror", which adapters such as PolyGlot write (to either protocol) before they
// give up ("tellusererror POLYGLOT: main(): Can't open config file ...").
bool tells_error(std::string_view line);

// What an engine wrote during a start that ended without its protocol's answer. A program that is
// no engine of this protocol (one that echoes its input, a script that prints a greeting) shows
// what it is by its own words, which the error of the start then quotes; an engine that said why
// it gave up is quoted instead.
class StartChatter {
 public:
  explicit StartChatter(SpokenProtocol protocol) : protocol_(protocol) {}
  // Takes in a trimmed line of the engine's output.
  void note(std::string_view line);
  // Whether the engine reported an error of its own (tells_error).
  bool told_error() const { return !told_.empty(); }
  // Whether what it wrote shows that no wait makes it start: it reported an error, writes back
  // what it is sent, or writes one line over and over.
  bool shows_no_start() const { return told_error() || echoed_ || (several_ && repeated_only_); }
  // To append to the error of the failed start: "; it said \"{its error}\"" when it reported
  // one; else nothing once the engine wrote a line of the protocol (it is such an engine, only
  // slow or broken); else "; it wrote nothing", or "; nothing it wrote is UCI: its first line is
  // \"Hello\"".
  std::string detail() const;
  // The error of a start the engine ended, `exited` saying how ("engine exited during handshake
  // (exit status 1)"): once the engine reported an error, "could not start: it said \"...\"; "
  // and `exited`, with no guess at its protocol; else `exited` and detail().
  std::string exit_text(std::string_view exited) const;
  // The error of a start that waited `waited_ms` (the engine's `start_timeout_ms`, or more where
  // the protocol waits longer) for the `awaited` answer ("uciok") while the engine kept running.
  // A program that plainly is no engine of the protocol, one that writes back what it is sent or
  // one line over and over, is told so: "nothing it wrote is UCI: ...", quoting its first line.
  // Any other is not judged: "did not finish its UCI handshake within `start-timeout` ({ms} ms)",
  // what it wrote (nothing, its first line, or the error it reported), and the ways on: a larger
  // `start-timeout` if it is slow to start, a look at its command if it is no UCI engine (the
  // latter left out once it wrote a line of the protocol, and both once it reported an error).
  // Given `missing`, that says what did not come, in place of "no {awaited} came" (an engine that
  // declared features may still owe their end).
  std::string timeout_text(std::string_view awaited, std::uint64_t waited_ms,
                           std::uint64_t start_timeout_ms, std::string_view missing = {}) const;

 private:
  std::string quoted_first() const;
  std::string quoted_error() const;

  SpokenProtocol protocol_;
  bool spoke_ = false;
  bool heard_ = false;
  bool several_ = false;        // more than one line heard
  bool echoed_ = false;         // the first line heard is the start's first command
  bool repeated_only_ = false;  // every line heard is the first
  std::string first_;
  std::string told_;  // the error the engine reported, without "tellusererror"
};

}  // namespace vantorelle
