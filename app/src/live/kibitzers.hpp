// Kibitzers: extra engines that watch a run without playing in it, each spoken to over the protocol
// of its entry. Whenever they are free, once they have taken every event queued, the kibitzers
// analyse the latest position of the lowest-numbered game in progress if a move was played in it
// since they last did, one after another, and leave their score, depth and principal variation on
// the KibitzerBoard for the live PGN. An engine is started at its first analysis and again after it
// failed; one that failed to start, or stopped answering (a search without a reply, a new game
// without its answer), is dropped for the rest of the run, with one warning. A CECP engine, which
// plays on its own board the move it found, is given a new game before each search but its first.
// No kibitzer failure touches the run: failures are warnings on standard error.
//
// A search without a fixed time is bounded by the engine adapter's hard cap. When the run is over
// the owner cancels the kibitzers: a search in progress is told to stop and given a short grace
// for its reply (2 s; one that does not come is said as above, as the kibitzer stopped
// answering), whatever else a kibitzer is waiting for (its start, its exit) ends at once, and
// every kibitzer engine is killed, so analysis never holds back the end of the run for long.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/engine_profile.hpp"
#include "engine/engine_wait_set.hpp"
#include "events/events.hpp"
#include "live/kibitzer_board.hpp"
#include "util/channel.hpp"

namespace vantorelle {

// Shared by the kibitzer thread and its owner: the wait set of the kibitzer engines, which the
// owner interrupts to end the thread.
class KibitzerCancel {
 public:
  // Every wait on a kibitzer engine ends now, but for a search's short wait for its reply to
  // "stop"; no engine is started afterwards, and none is waited for to exit.
  void cancel();
  bool cancelled() const { return cancelled_.load(); }

  // The thread's side: the wait set its engines join.
  const std::shared_ptr<EngineWaitSet>& waits() const { return waits_; }

 private:
  std::atomic<bool> cancelled_{false};
  std::shared_ptr<EngineWaitSet> waits_ = EngineWaitSet::create();
};

// "#{}" with the mate distance, else the centipawns in pawns with sign and two decimals; both
// turned to White's side when Black is to move, unless the engine reports them from White's point
// of view already (`whitepov`). Nothing without either.
std::optional<std::string> kibitzer_score_text(const EvalInfo& eval, bool black_to_move,
                                               bool whitepov);

// Where each kibitzer, in the order of the profiles, writes its dialogue; nothing for none (the
// list may be shorter than the profiles).
using KibitzerTranscripts = std::vector<std::optional<std::filesystem::path>>;

// The thread body: ends after tournament_finished, when the subscription closes or once
// cancelled, in each case after shutting its engines down.
void kibitzer_thread(Receiver<SharedEvent> events, std::vector<EngineProfile> profiles,
                     KibitzerTranscripts transcripts, std::shared_ptr<KibitzerBoard> board,
                     std::shared_ptr<KibitzerCancel> cancel,
                     std::function<void(std::string_view)> warn);

}  // namespace vantorelle
