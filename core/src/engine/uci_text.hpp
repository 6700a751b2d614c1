// The texts of a UCI search: the "position" and "go" lines we write, the evaluation read from
// the engine's "info" lines, and the limits of the ponder search that follows a reply.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/enums.hpp"
#include "engine/search.hpp"
#include "records/game_result.hpp"

namespace vantorelle {

// "position startpos" or "position fen FEN", then " moves" and the position's moves followed by
// `extra`, when there are any. `out` is replaced.
void format_position_line(std::string& out, const SearchPosition& position,
                          std::span<const std::string_view> extra = {});

// A search for the move to play, or a ponder search on the move the engine expects in reply.
enum class GoKind { Move, Ponder };

// "go" with " ponder" (for a ponder search), " movetime", " wtime", " btime", " winc", " binc", "
// movestogo", then each limit of kEntryLimits set (" depth", " nodes") as far as they apply, or
// " infinite" when nothing limits the search. `out` is replaced.
void format_go_line(std::string& out, const SearchLimits& limits, GoKind kind);

// The evaluation a search's "info" lines reported so far. Fields a line does not mention keep
// their values; scores count only on the principal line (no multipv, or multipv 1). Under
// ScoreLine::LastExact only principal lines with an exact score count, each as a whole: a line
// without a score or with a bound changes nothing.
class RunningEval {
 public:
  explicit RunningEval(ScoreLine rule = ScoreLine::Last) : rule_(rule) {}
  // `words`: the text after "info ".
  void update(std::string_view words);
  // Present once a line carried a readable score.
  std::optional<EvalInfo> result() const&;
  // The same, taking the evaluation over (its principal variation is not copied).
  std::optional<EvalInfo> result() &&;

 private:
  ScoreLine rule_;
  EvalInfo eval_;
  bool scored_ = false;
};

// The limits for pondering on the reply expected after a move of `elapsed_ms` in `position`:
// the mover's clock as it will stand once that move is charged (time used deducted, the
// increment added, one move fewer to go). A period that ends with the move leaves its next
// time unknown, so the engine is then told of no move count and only the time it surely has.
SearchLimits ponder_limits(const SearchPosition& position, const SearchLimits& limits,
                           std::uint64_t elapsed_ms);

}  // namespace vantorelle
