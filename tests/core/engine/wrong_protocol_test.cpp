// An engine started with the protocol it does not speak: the start fails as soon as the engine
// writes what only the other protocol's engines write, and the error names that protocol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/protocol_signs.hpp"
#include "uci_test_support.hpp"

namespace vantorelle {
namespace {

const std::string kUciAsCecp = "engine 'fake': it seems to speak UCI, not CECP: it wrote ";
const std::string kCecpAsUci = "engine 'fake': it seems to speak CECP, not UCI: it wrote ";

TEST(WrongProtocol, TheStartFailsNamingTheProtocolTheEngineSpeaks) {
  struct Case {
    std::string what;
    Proto started_as;
    std::string cmd;
    std::vector<std::string> args;
    std::string error;  // the display text, or its beginning for a real engine
  };
  const std::string fake = VANTORELLE_TOOL_FAKE_ENGINE;
  const Case cases[] = {
      {"a CECP greeting to a UCI start",
       Proto::Uci,
       fake,
       {"--cecp", "--hello", "tellics say Fake 1.0"},
       kCecpAsUci + "\"tellics say Fake 1.0\" during the UCI handshake; set proto = \"cecp\" for "
                    "this engine"},
      {"CECP's answer to an unknown command",
       Proto::Uci,
       fake,
       {"--cecp", "--hello", "Error (unknown command): uci"},
       kCecpAsUci + "\"Error (unknown command): uci\" during the UCI handshake; set proto = "
                    "\"cecp\" for this engine"},
      {"Fairy-Max as UCI", Proto::Uci, "/usr/games/fairymax", {}, kCecpAsUci + "\"tellics say"},
      // It keeps silent about "xboard" and "protover 2", and answers the "uci" sent after the
      // feature wait to an engine whose protocol is to be found.
      {"a UCI engine as CECP",
       Proto::Auto,
       fake,
       {},
       kUciAsCecp + "\"id name Fake Engine\" during the CECP handshake; set proto = \"uci\" for "
                    "this engine"},
      {"a UCI identity written unasked",
       Proto::Cecp,
       fake,
       {"--hello", "id name Early"},
       kUciAsCecp + "\"id name Early\" during the CECP handshake; set proto = \"uci\" for this "
                    "engine"},
      {"Stockfish as CECP, asked \"uci\"",
       Proto::Auto,
       "/usr/games/stockfish",
       {},
       kUciAsCecp + "\"Unknown command: 'xboard'"},
      // An engine declared CECP is sent no "uci": Stockfish shows itself by its answer to the
      // first line of the CECP handshake.
      {"Stockfish declared CECP",
       Proto::Cecp,
       "/usr/games/stockfish",
       {},
       kUciAsCecp + "\"Unknown command: 'xboard'. Type help for more information.\" during the "
                    "CECP handshake; set proto = \"uci\" for this engine"},
      {"an older Stockfish's answer",
       Proto::Cecp,
       fake,
       {"--hello", "Unknown command: xboard", "--start-delay", "60000"},
       kUciAsCecp + "\"Unknown command: xboard\" during the CECP handshake; set proto = \"uci\" "
                    "for this engine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto profile = testing::fake_profile(c.args);
    profile.cmd = c.cmd;
    // Only a start that missed the sign waits this out, and then fails with another text.
    profile.start_timeout_ms = 60000;
    std::unique_ptr<Engine> engine;
    if (c.started_as == Proto::Uci) {
      engine = std::make_unique<UciEngine>(profile, std::nullopt);
    } else {
      // Only an engine whose protocol is to be found is asked "uci" by a CECP start.
      profile.proto = c.started_as;
      engine = std::make_unique<CecpEngine>(profile, std::nullopt);
    }
    auto started = engine->start();
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().display().starts_with(c.error)) << started.error().display();
    engine->quit();
    EXPECT_FALSE(engine->is_alive());
  }
}

// A UCI engine that kept silent through a CECP start's feature wait answers the "uci" sent after
// it: that process, still running, goes on with the UCI handshake, as for an engine whose
// protocol is to be found and that was too slow to start for its UCI attempt. A sign written
// unasked, or a failure of another kind, leaves nothing to take over.
TEST(WrongProtocol, AUciEngineThatAnsweredTheCecpStartGoesOnAsUci) {
  struct Case {
    std::string what;
    std::vector<std::string> args;
    bool taken;
  };
  const Case cases[] = {
      {"answers \"uci\"", {"--start-delay", "300"}, true},
      {"writes its identity unasked", {"--hello", "id name Early"}, false},
      {"exits at uci", {"--exit-on", "uci"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto profile = testing::fake_profile(c.args);
    profile.start_timeout_ms = 60000;
    profile.proto = Proto::Auto;
    CecpEngine cecp(profile, std::nullopt);
    ASSERT_FALSE(cecp.start());
    auto answer = cecp.take_uci_answer();
    ASSERT_EQ(answer.has_value(), c.taken);
    if (!answer) continue;
    EXPECT_EQ(answer->line, "id name Fake Engine");
    EXPECT_EQ(cecp.process(), nullptr);
    UciEngine uci(profile, std::nullopt);
    auto taken = uci.take_over_start(std::move(answer->process), answer->line);
    ASSERT_TRUE(taken) << taken.error().display();
    EXPECT_EQ(uci.id_name(), "Fake Engine");
    EXPECT_EQ(uci.options().size(), 4u);
    EXPECT_TRUE(uci.new_game(VariantKind::Standard));
    uci.quit();
    EXPECT_FALSE(uci.is_alive());
  }
}

// Banners and chatter show no protocol; only what one protocol defines does.
TEST(WrongProtocol, OnlyLinesOneProtocolDefinesAreSigns) {
  struct Case {
    std::string line;
    bool uci;
    bool cecp;
  };
  const Case cases[] = {
      {"id name Stockfish 15.1", true, false},
      {"option name Hash type spin default 16 min 1 max 1024", true, false},
      {"uciok", true, false},
      {"readyok", true, false},
      {"feature ping=1 setboard=1 done=1", false, true},
      {"tellics say     Fairy-Max 5.0b", false, true},
      {"telluser Hello", false, true},
      {"Error (unknown command): uci", false, true},
      {"Illegal move: uci", false, true},
      {"Stockfish 15.1 by the Stockfish developers (see AUTHORS file)", false, false},
      // No CECP engine refuses the start of the CECP handshake.
      {"Unknown command: 'xboard'. Type help for more information.", true, false},
      {"Unknown command: 'protover 2'. Type help for more information.", true, false},
      {"Unknown command: protover 2", true, false},
      {"Unknown command: 'go ponder'", false, false},
      {"Error (unknown command): xboard", false, true},
      {"info string NNUE evaluation enabled", false, false},
      {"id", false, false},
      {"pong 1", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shows_protocol(c.line, SpokenProtocol::Uci), c.uci) << c.line;
    EXPECT_EQ(shows_protocol(c.line, SpokenProtocol::Cecp), c.cecp) << c.line;
  }
}

}  // namespace
}  // namespace vantorelle
