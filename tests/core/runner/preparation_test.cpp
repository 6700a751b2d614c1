// Preparing a tournament: the seed rule, carried-over withdrawals and the bus's numbering.
#include <gtest/gtest.h>

#include <string>

#include "config/loader.hpp"
#include "runner/tournament.hpp"

namespace vantorelle {
namespace {

// Prepends extra to a configuration of two engines, Alpha and Beta, and reports any parse error
// under the calling test.
TournamentConfig config(const std::string& extra = "") {
  auto parsed = parse_tournament_config(extra +
                                        "[[engine]]\nname = \"Alpha\"\ncmd = \"a\"\nst = 1\n"
                                        "[[engine]]\nname = \"Beta\"\ncmd = \"b\"\nst = 1\n");
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().display());
  return *parsed;
}

TEST(PrepareTournament, SeedComesFromTheCallerThenTheConfigurationThenTheClock) {
  // A carried-over seed wins over the configured one, even 0, which is kept rather than read as
  // unset.
  EXPECT_EQ(prepare_tournament(config("seed = 9\n"), CarriedOver{.seed = 7})->seed, 7u);
  EXPECT_EQ(prepare_tournament(config("seed = 9\n"), CarriedOver{.seed = 0})->seed, 0u);
  // Without a carried-over seed the configured one is used. Without either, two preparations get
  // different seeds.
  EXPECT_EQ(prepare_new_tournament(config("seed = 9\n"))->seed, 9u);
  const auto first = prepare_new_tournament(config());
  const auto second = prepare_new_tournament(config());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->seed, second->seed);
  EXPECT_GT(first->seed, 1'600'000'000'000'000'000u);  // nanoseconds after 2020
}

TEST(PrepareTournament, UnknownWithdrawalFailsNamingTheFirst) {
  // Beta is known. alpha differs from Alpha only in case and still fails, and the error names it
  // rather than Gamma, which comes later.
  auto prepared =
      prepare_tournament(config(), CarriedOver{.withdrawals = {{"Beta", "ok"},
                                                               {"alpha", "case differs"},
                                                               {"Gamma", "x"}}});
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().display(),
            "config error: the event log withdraws 'alpha', but that engine is not in the "
            "configuration");
}

TEST(PrepareTournament, CarriesOverWithdrawalsByesAndNumbering) {
  auto prepared = prepare_tournament(config(), CarriedOver{.byes = {{3, "Beta", 1.0}},
                                                          .withdrawals = {{"Beta", "disqualified"}},
                                                          .first_seq = 57});
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->control.withdrawal_reason("Beta"), "disqualified");
  EXPECT_FALSE(prepared->control.withdrawal_reason("Alpha"));
  // The awarded bye is found under the number and name it was carried over with.
  EXPECT_EQ(prepared->awarded_byes.at({3, "Beta"}), 1.0);
  // first_seq sets the sequence number of the bus's next event; a new tournament numbers its
  // events from 0.
  EXPECT_EQ(prepared->bus->emit_event(OperatorAction{"stop", {}, {}, "x"})->seq, 57u);
  EXPECT_EQ(prepare_new_tournament(config())->bus->emit_event(OperatorAction{})->seq, 0u);
}

}  // namespace
}  // namespace vantorelle
