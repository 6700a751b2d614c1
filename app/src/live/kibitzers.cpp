#include "live/kibitzers.hpp"

#include <fmt/format.h>

#include <chrono>
#include <map>

#include "engine/engine_start.hpp"
#include "engine/uci.hpp"
#include "live/burst_receiver.hpp"
#include "util/text.hpp"

namespace vantorelle {
namespace {

struct KibitzerGame {
  SearchPosition position;
  bool black_to_move = false;
  size_t analysed_moves = 0;  // the moves of the position last analysed
};

bool starts_with_black(const std::optional<std::string>& fen) {
  if (!fen) return false;
  std::string_view rest = *fen;
  auto first = rest.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  rest.remove_prefix(first);
  auto gap = rest.find_first_of(" \t");
  if (gap == std::string_view::npos) return false;
  rest.remove_prefix(gap);
  auto second = rest.find_first_not_of(" \t");
  if (second == std::string_view::npos) return false;
  rest.remove_prefix(second);
  return rest.substr(0, rest.find_first_of(" \t")) == "b";
}

class Kibitzers {
 public:
  Kibitzers(std::vector<EngineProfile> profiles, KibitzerTranscripts transcripts,
            std::shared_ptr<KibitzerBoard> board, std::shared_ptr<KibitzerCancel> cancel,
            std::function<void(std::string_view)> warn)
      : board_(std::move(board)), cancel_(std::move(cancel)), warn_(std::move(warn)) {
    for (size_t i = 0; i < profiles.size(); ++i) {
      std::optional<std::filesystem::path> transcript;
      if (i < transcripts.size()) transcript = std::move(transcripts[i]);
      slots_.push_back(Slot{std::move(profiles[i]), std::move(transcript), nullptr});
    }
  }
  Kibitzers(const Kibitzers&) = delete;
  Kibitzers& operator=(const Kibitzers&) = delete;
  ~Kibitzers() { shut_down(); }

  void run(BurstReceiver& events) {
    while (auto next = events.next()) {
      if (cancel_->cancelled()) return;
      if (!take(**next)) return;
      // Whatever is queued is taken before the analysis, which is then of the latest position:
      // events behind a move never put it off. The subscription's bound caps the events taken.
      for (size_t taken = 0; taken < EventBus::kSubscriberCapacity && events.waiting(); ++taken) {
        if (!take(**events.next())) return;
      }
      if (cancel_->cancelled()) return;
      analyse_lowest();
    }
  }

 private:
  struct Slot {
    EngineProfile profile;
    std::optional<std::filesystem::path> transcript;
    EnginePtr engine;
    // It failed to start, or stopped answering: starting it again would only fail again, or hold
    // up every later round as long.
    bool dropped = false;
    // A CECP engine plays the move it found on its own board, which the game may not: each search
    // then begins a game of its own, set up from the position.
    bool fresh_game_each_search = false;
    bool just_started = false;  // its new game is the one it was started with
  };

  // Follows one event; false at the end of the tournament.
  bool take(const LoggedEvent& event) {
    const Event& e = event.event;
    if (const auto* start = std::get_if<GameStarted>(&e)) {
      games_.insert_or_assign(start->game,
                              KibitzerGame{SearchPosition{start->start_fen, {}, start->variant},
                                           starts_with_black(start->start_fen)});
    } else if (const auto* move = std::get_if<MovePlayed>(&e)) {
      if (auto game = games_.find(move->game); game != games_.end()) {
        game->second.position.moves.push_back(move->uci);
        game->second.black_to_move = !game->second.black_to_move;
      }
    } else if (const auto* ended = std::get_if<GameEnded>(&e)) {
      games_.erase(ended->game);
      board_->remove(ended->game);
    } else if (std::holds_alternative<TournamentFinished>(e)) {
      return false;
    }
    return true;
  }

  // The latest position of the lowest-numbered game in progress, unless it was analysed already
  // or no move was played in it yet.
  void analyse_lowest() {
    if (games_.empty()) return;
    auto& [number, game] = *games_.begin();
    if (game.analysed_moves == game.position.moves.size()) return;
    game.analysed_moves = game.position.moves.size();
    analyse_round(number, game);
  }

  void analyse_round(uint64_t number, const KibitzerGame& game) {
    std::vector<KibitzerComment> comments;
    for (Slot& slot : slots_) {
      if (auto comment = analyse(slot, game)) comments.push_back(std::move(*comment));
    }
    if (!comments.empty()) board_->set(number, std::move(comments));
  }

  std::optional<KibitzerComment> analyse(Slot& slot, const KibitzerGame& game) {
    if (slot.dropped || cancel_->cancelled()) return std::nullopt;
    if (!slot.engine && !start(slot, game.position.variant)) return std::nullopt;
    if (slot.fresh_game_each_search && !slot.just_started) {
      if (auto ready = slot.engine->new_game(game.position.variant); !ready) {
        if (!cancel_->cancelled()) drop(slot, ready.error().display());
        return std::nullopt;
      }
    }
    slot.just_started = false;
    const EngineProfile& profile = slot.profile;
    SearchLimits limits = profile.search_limits;
    limits.movetime = profile.tc.move_time_ms();
    const SearchBudget budget{profile.tc.move_time_ms(), profile.stall_timeout_ms};
    SearchOutcome outcome = slot.engine->search(game.position, limits, budget);
    if (!outcome) {
      // A search the end of the run cut short that found no answer to "stop" is a stall too.
      if (outcome.error().kind == EngineFailureKind::Stall) {
        drop(slot, escape_control_characters(outcome.error().detail));
        return std::nullopt;
      }
      if (cancel_->cancelled()) return std::nullopt;
      warn_(fmt::format("warning: kibitzer '{}' stopped ({}): {}\n", profile.name,
                        engine_failure_kind_text(outcome.error().kind),
                        escape_control_characters(outcome.error().detail)));
      slot.engine->quit();
      slot.engine.reset();
      return std::nullopt;
    }
    if (!outcome->eval) return std::nullopt;
    auto score = kibitzer_score_text(*outcome->eval, game.black_to_move, profile.whitepov);
    if (!score) return std::nullopt;
    return KibitzerComment{profile.name, std::move(*score), outcome->eval->pv.value_or(""),
                           outcome->eval->depth};
  }

  bool start(Slot& slot, VariantKind variant) {
    if (cancel_->cancelled()) return false;
    auto engine =
        start_engine(new_engine(slot.profile, slot.transcript, cancel_->waits(), notices_),
                     slot.profile, slot.transcript, cancel_->waits(), notices_);
    if (!engine) {
      if (cancel_->cancelled()) return false;
      // What kept it from starting keeps it so at the next analysis: once said is enough.
      warn_(fmt::format(
          "warning: kibitzer '{}' failed to start and is left out for the rest of the run: {}\n",
          slot.profile.name, engine.error().display()));
      slot.dropped = true;
      return false;
    }
    slot.engine = std::move(*engine);
    slot.fresh_game_each_search = dynamic_cast<UciEngine*>(slot.engine.get()) == nullptr;
    slot.just_started = true;
    if (auto ready = slot.engine->new_game(variant); !ready) {
      if (!cancel_->cancelled()) drop(slot, ready.error().display());
      return false;
    }
    return true;
  }

  // Once, for good: the engine is shut down (at the end of the run killed at once) and the slot is
  // never started again.
  void drop(Slot& slot, std::string_view why) {
    warn_(fmt::format("warning: kibitzer '{}' stopped answering and was dropped: {}\n",
                      slot.profile.name, why));
    if (!cancel_->cancelled()) slot.engine->quit();
    slot.engine.reset();
    slot.dropped = true;
  }

  // Once cancelled, dropping an engine kills it: nobody waits for its exit.
  void shut_down() {
    for (Slot& slot : slots_) {
      if (!slot.engine) continue;
      if (!cancel_->cancelled()) slot.engine->quit();
      slot.engine.reset();
    }
  }

  std::vector<Slot> slots_;
  std::shared_ptr<KibitzerBoard> board_;
  std::shared_ptr<KibitzerCancel> cancel_;
  std::function<void(std::string_view)> warn_;
  // A kibitzer started again says its start warnings once.
  std::shared_ptr<EngineNotices> notices_ = std::make_shared<EngineNotices>();
  std::map<uint64_t, KibitzerGame> games_;
};

}  // namespace

void KibitzerCancel::cancel() {
  cancelled_.store(true);
  waits_->interrupt();
}

std::optional<std::string> kibitzer_score_text(const EvalInfo& eval, bool black_to_move,
                                               bool whitepov) {
  const int sign = black_to_move && !whitepov ? -1 : 1;
  if (eval.mate) return fmt::format("#{}", sign * *eval.mate);
  if (eval.score_cp) return fmt::format("{:+.2f}", sign * *eval.score_cp / 100.0);
  return std::nullopt;
}

void kibitzer_thread(Receiver<SharedEvent> events, std::vector<EngineProfile> profiles,
                     KibitzerTranscripts transcripts, std::shared_ptr<KibitzerBoard> board,
                     std::shared_ptr<KibitzerCancel> cancel,
                     std::function<void(std::string_view)> warn) {
  if (profiles.empty()) {
    while (events.recv()) {
    }
    return;
  }
  Kibitzers kibitzers(std::move(profiles), std::move(transcripts), std::move(board),
                      std::move(cancel), std::move(warn));
  BurstReceiver bursts(std::move(events));
  kibitzers.run(bursts);
}

}  // namespace vantorelle
