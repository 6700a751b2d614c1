// Pondering: the ponder search after a reply, its hit and miss, and a ponder reply that comes
// too late to be drained.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

using testing::budget_of;
using testing::fake_choice;
using testing::sent_from;

using Lines = std::vector<std::string>;

class UciPonder : public testing::FakeEngineTest {
 protected:
  UciEngine& start_pondering(std::vector<std::string> args = {}) {
    return start(std::move(args), [](EngineProfile& p) { p.ponder = true; });
  }

  // The first search, from the initial position with increments; its reply starts the ponder
  // search.
  SearchReply first_search(UciEngine& engine) {
    auto outcome = engine.search({}, limits_, budget_of(1000, 1000));
    EXPECT_TRUE(outcome) << failure_debug_form(outcome.error());
    return outcome.value_or(SearchReply{});
  }

  SearchOutcome search_after(UciEngine& engine, Lines moves) {
    return engine.search({std::nullopt, std::move(moves)}, limits_, budget_of(1000, 1000));
  }

  SearchLimits limits_ = [] {
    SearchLimits limits;
    limits.wtime = 10000;
    limits.btime = 10000;
    limits.winc = 100;
    limits.binc = 100;
    return limits;
  }();
};

TEST_F(UciPonder, HitSendsPonderhitAfterAPonderSearchWithTheClocksAfterTheMove) {
  auto& engine = start_pondering();
  auto reply = first_search(engine);
  ASSERT_TRUE(reply.ponder_move);
  auto hit = search_after(engine, {reply.best_move, *reply.ponder_move});
  ASSERT_TRUE(hit) << failure_debug_form(hit.error());
  EXPECT_EQ(hit->info_string, "search 2");
  EXPECT_EQ(hit->best_move, fake_choice({reply.best_move, *reply.ponder_move}));
  // White's clock as it stands once the move is charged: time used off, increment on.
  auto wtime = 10000 - reply.elapsed_ms + 100;
  EXPECT_EQ(sent_from(transcript(), "go wtime 10000 btime 10000 winc 100 binc 100"),
            (Lines{"go wtime 10000 btime 10000 winc 100 binc 100",
                   "position startpos moves " + reply.best_move + " " + *reply.ponder_move,
                   "go ponder wtime " + std::to_string(wtime) + " btime 10000 winc 100 binc 100",
                   "ponderhit",
                   "position startpos moves " + reply.best_move + " " + *reply.ponder_move + " " +
                       hit->best_move + " " + *hit->ponder_move,
                   "go ponder wtime " + std::to_string(10000 - hit->elapsed_ms + 100) +
                       " btime 10000 winc 100 binc 100"}));
}

TEST_F(UciPonder, MissStopsTheSearchDrainsItAndSearchesAgain) {
  auto& engine = start_pondering();
  auto reply = first_search(engine);
  ASSERT_TRUE(reply.ponder_move);
  Lines moves = {reply.best_move, "h7h6"};
  ASSERT_NE(*reply.ponder_move, "h7h6");
  auto missed = search_after(engine, moves);
  ASSERT_TRUE(missed) << failure_debug_form(missed.error());
  EXPECT_EQ(missed->info_string, "search 3");
  EXPECT_EQ(missed->best_move, fake_choice(moves));
  auto sent = sent_from(transcript(), "stop");
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[1], "position startpos moves " + reply.best_move + " h7h6");

  // stop() between games ends the new ponder search; the next game starts clean.
  engine.stop();
  ASSERT_TRUE(engine.new_game(VariantKind::Standard));
  auto fresh = engine.search({}, limits_, budget_of(1000, 1000));
  ASSERT_TRUE(fresh) << failure_debug_form(fresh.error());
  EXPECT_EQ(fresh->info_string, "search 5");
}

TEST_F(UciPonder, APonderReplyTooLateForTheDrainIsNotTakenByTheNextSearch) {
  // The drain of a miss waits 1 s (the stall timeout is shorter); the ponder reply takes longer.
  auto& engine = start_pondering({"--stop-delay", "1300"});
  auto reply = first_search(engine);
  ASSERT_TRUE(reply.ponder_move);
  Lines moves = {reply.best_move, "h7h6"};
  auto missed = search_after(engine, moves);
  ASSERT_TRUE(missed) << failure_debug_form(missed.error());
  EXPECT_EQ(missed->info_string, "search 3");
  EXPECT_EQ(missed->best_move, fake_choice(moves));
}

}  // namespace
}  // namespace vantorelle
