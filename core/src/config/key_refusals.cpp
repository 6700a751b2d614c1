#include "config/key_refusals.hpp"

#include <fmt/format.h>

#include <string_view>

#include "config/engine_profile.hpp"

namespace vantorelle::key_refusals {

// Zero is no count a user means: the schedule would still play one game per encounter and one
// round, and a length limit of 0 would draw every game before its first move.

KeyRefusal rounds(const uint32_t& rounds, const KeyHolder& /*holder*/) {
  if (rounds != 0) return std::nullopt;
  return Refusal{
      "`rounds` must be at least 1: it is the number of rounds, each pairing the "
      "engines once",
      "Write `rounds = 1` or more, or leave it out for 1."};
}

KeyRefusal games(const uint32_t& games, const KeyHolder& /*holder*/) {
  if (games != 0) return std::nullopt;
  return Refusal{"`games` must be at least 1: it is the number of games per encounter",
                 "Write `games = 2` to play each opening with both colours, or `games = 1`."};
}

KeyRefusal concurrency(const size_t& games_at_once, const KeyHolder& /*holder*/) {
  if (games_at_once >= 1) return std::nullopt;
  return Refusal{"concurrency must be at least 1",
                 "Write the number of games to play at once, such as `concurrency = 1`."};
}

KeyRefusal maxmoves(const uint32_t& moves, const KeyHolder& /*holder*/) {
  if (moves != 0) return std::nullopt;
  return Refusal{"`maxmoves` must be at least 1; leave it out for games without a length limit",
                 "Write the number of moves after which a game is drawn, or leave `maxmoves` out."};
}

// A run of 0 moves is reached before any evaluation is judged: every game would be adjudicated at
// its first move, whatever the scores.
KeyRefusal resign_movecount(const uint32_t& moves, const KeyHolder& /*holder*/) {
  if (moves != 0) return std::nullopt;
  return Refusal{
      "`resign.movecount` must be at least 1: with 0 no run of losing scores is "
      "needed, and games are adjudicated lost from their first move",
      "Write the number of moves in a row a side must score at most -`score`, such as "
      "`movecount = 3`, or leave `[resign]` out."};
}

namespace {

// A depth or node limit of 0 would reach the engine as "go depth 0" or "go nodes 0", which engines
// take as no limit at all.
KeyRefusal zero_limit(std::string_view key, const KeyHolder& holder) {
  return Refusal{fmt::format("{} '{}': `{}` must be at least 1", holder.role, holder.name, key),
                 fmt::format("Write `{}` = 1 or more, or leave it out for no limit.", key)};
}

// With no time for its handshake every start of a sound engine would fail as the engine's own,
// and with no grace after its budget every search would end as a stall.
KeyRefusal zero_timeout(std::string_view key, uint64_t usual_ms, std::string_view what,
                        const KeyHolder& holder) {
  return Refusal{
      fmt::format("{} '{}': `{}` must be at least 1 ms: it is the time the {} has {}; leave it "
                  "out for {}",
                  holder.role, holder.name, key, holder.role, what, usual_ms),
      fmt::format("Write `{}` in milliseconds, such as `{} = {}`.", key, key, usual_ms)};
}

}  // namespace

KeyRefusal depth(const uint32_t& plies, const KeyHolder& holder) {
  return plies == 0 ? zero_limit("depth", holder) : std::nullopt;
}

KeyRefusal nodes(const uint64_t& nodes, const KeyHolder& holder) {
  return nodes == 0 ? zero_limit("nodes", holder) : std::nullopt;
}

KeyRefusal start_timeout(const uint64_t& ms, const KeyHolder& holder) {
  if (ms != 0) return std::nullopt;
  return zero_timeout("start-timeout", EngineProfile{}.start_timeout_ms, "to answer its handshake",
                      holder);
}

KeyRefusal stall_timeout(const uint64_t& ms, const KeyHolder& holder) {
  if (ms != 0) return std::nullopt;
  return zero_timeout("stall-timeout", EngineProfile{}.stall_timeout_ms,
                      "to answer once its search budget is spent", holder);
}

}  // namespace vantorelle::key_refusals
