// Kibitzers: extra UCI engines that watch a run without playing in it. After a move, when no other
// event is waiting, the kibitzers analyse the latest position of the lowest-numbered game in
// progress, one after another, and leave their score, depth and principal variation on the
// KibitzerBoard for the live PGN. An engine is started at its first analysis and again after a
// failure. No kibitzer failure touches the run: failures are warnings on standard error.
//
// A search without a fixed time is bounded by the engine adapter's hard cap. When the run is over
// the owner cancels the kibitzers: the engine searching is killed at once and the others quit, so
// the thread ends within a few seconds.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/engine_profile.hpp"
#include "events/events.hpp"
#include "live/kibitzer_board.hpp"
#include "util/channel.hpp"

namespace vantorelle {

// Shared by the kibitzer thread and its owner: which engine is searching, and whether the owner
// asked the thread to end.
class KibitzerCancel {
 public:
  // Kills the engine searching now (if any); later searches are not started.
  void cancel();
  bool cancelled() const;

  // The thread's side: false when cancelled already.
  bool begin_search(pid_t engine);
  void end_search();

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::optional<pid_t> searching_;
};

// "#{}" with the mate distance, else the centipawns in pawns with sign and two decimals; both
// turned to White's side when Black is to move. Nothing without either.
std::optional<std::string> kibitzer_score_text(const EvalInfo& eval, bool black_to_move);

// The thread body: ends after tournament_finished, when the subscription closes or once
// cancelled, in each case after shutting its engines down.
void kibitzer_thread(Receiver<SharedEvent> events, std::vector<EngineProfile> profiles,
                     std::shared_ptr<KibitzerBoard> board, std::shared_ptr<KibitzerCancel> cancel,
                     std::function<void(std::string_view)> warn);

}  // namespace vantorelle
