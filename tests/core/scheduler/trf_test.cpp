// The TRF file handed to bbpPairings: fixed-column fields, ASCII names and whole files.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dutch_builders.hpp"
#include "scheduler/trf_file.hpp"

namespace vantorelle {
namespace {

using testing::bye;
using testing::game;
using testing::player;

// Columns count from 1 and the field always ends up exactly width characters wide. The line is
// space-padded up to the column. Numeric text such as "7", "1.5" or "12345" is right-aligned,
// while names and "-1" are left-aligned. Text that is too long keeps its left part, characters
// past the field stay as they were, and a field may overwrite and extend the line's end ("abc"
// becomes "ab  7").
TEST(PutTrfField, AlignmentCuttingAndPlacement) {
  struct Case {
    std::string line;
    size_t column, width;
    std::string text, expected;
  };
  const Case cases[] = {
      {"", 5, 4, "7", "       7"},
      {"001", 5, 4, "12", "001   12"},
      {"", 1, 6, "Ann", "Ann   "},
      {"", 1, 4, "1.5", " 1.5"},
      {"", 1, 4, "12345", "1234"},
      {"", 1, 3, "Abcdef", "Abc"},
      {"", 1, 6, "12345", " 12345"},
      {"", 2, 3, "", "    "},
      {"", 1, 4, "-1", "-1  "},
      {"", 1, 8, "Møller", "M?ller  "},
      {"abcdefgh", 3, 2, "XY", "abXYefgh"},
      {"abc", 3, 3, "7", "ab  7"},
  };
  // The text is streamed with each check so that a failure names its case.
  for (const auto& c : cases) {
    std::string line = c.line;
    put_trf_field(line, c.column, c.width, c.text);
    EXPECT_EQ(line, c.expected) << c.text;
  }
}

// Each non-ASCII UTF-8 character becomes one '?', whatever its byte length, and so does a stray
// byte such as 0xFF. ASCII control characters pass unchanged.
TEST(AsciiTrfText, OneQuestionMarkPerCharacter) {
  EXPECT_EQ(ascii_trf_text("Møller"), "M?ller");
  EXPECT_EQ(ascii_trf_text("日本 Go"), "?? Go");
  EXPECT_EQ(ascii_trf_text("a\tb\x01"), "a\tb\x01");
  // A four-byte sequence still collapses to a single question mark.
  EXPECT_EQ(ascii_trf_text("\xF0\x9F\x98\x80!"), "?!");
  EXPECT_EQ(ascii_trf_text("x\xFFy"), "x?y");
}

// With no player config, the header carries the default event name, the round count, the pairing
// system and initial colour W. Each engine line gets a rating that falls with its pairing number
// (3999, 3998, 3997), a score of 0.0, and its pairing number again after the score. Every line
// ends in CRLF.
TEST(TrfText, FirstRoundOfAnEngineTournament) {
  TournamentConfig config{.rounds = 5};
  std::vector<DutchPlayer> players = {engine_dutch_player(1, "Alpha"),
                                      engine_dutch_player(2, "Beta"),
                                      engine_dutch_player(3, "Gamma")};
  // value_or turns a refused file into an empty string, so a failure shows up as a mismatch.
  EXPECT_EQ(trf_text(config, players).value_or(""),
            "012 Vantorelle tournament\r\n"
            "142 5\r\n"
            "092 FIDE_DUTCH_2026\r\n"
            "152 W\r\n"
            "001    1      Alpha                             3999                             "
            "0.0    1\r\n"
            "001    2      Beta                              3998                             "
            "0.0    2\r\n"
            "001    3      Gamma                             3997                             "
            "0.0    3\r\n");
}

// Config entries are matched to players by id, and the first of two entries with one id wins:
// player 1 is rated 2712, not 1000. The name always comes from the player, not the config. The
// event keeps its ø while player names get '?'.
TEST(TrfText, PlayerDataAndRoundBlocks) {
  TournamentConfig config{
      .event = "Møller Open", .initial_color = InitialColor::Black, .rounds = 0};
  config.player = {
      {.id = "engine-1",
       .name = "ignored",
       .rating = 2712,
       .title = PlayerTitle::Gm,
       .federation = "NOR",
       .fide_id = 1503014,
       .birth_date = "1990-11-30"},
      {.id = "engine-1", .rating = 1000},
      {.id = "engine-3", .rating = 2345},
  };
  constexpr auto W = Color::White;
  constexpr auto B = Color::Black;
  // A round block is opponent number, colour letter and result. With a colour, 2, 1 or 0 half
  // points read 1, = or 0; without one (colour '-') they read +, D or -. An id that matches no
  // player gives opponent 0, unlike the 0000 of a bye.
  std::vector<DutchPlayer> players = {
      player(1, 4,
             {game("engine-7", 2, W, DutchFloat::None, 1),
              bye(DutchEntryKind::PairingAllocatedBye, 2, 2)}),
      // Out of round order, to be sorted; "ghost" is nobody's id.
      player(2, 3,
             {game("engine-7", 1, B, DutchFloat::None, 2),
              game("engine-1", 2, std::nullopt, DutchFloat::None, 1),
              game("ghost", 0, W, DutchFloat::None, 3)}),
      player(3, 6,
             {bye(DutchEntryKind::HalfPointBye, 1), bye(DutchEntryKind::FullPointBye, 2),
              bye(DutchEntryKind::ZeroPointBye, 0), bye(DutchEntryKind::Game, 1),
              bye(DutchEntryKind::Game, 2), bye(DutchEntryKind::Game, 0)}),
      player(7, 1,
             {game("engine-1", 0, B, DutchFloat::None, 1),
              game("engine-2", 1, W, DutchFloat::None, 2)}),
      player(4001, 1, {game("engine-2", 0, std::nullopt), game("engine-7", 1, std::nullopt)}),
  };
  // Names are fitted like put_trf_field fields, so "12345" comes out right-aligned and player 3's
  // name is cut to its first 33 characters.
  players[0].name = "Magnus Møller";
  players[1].name = "12345";
  players[2].name = "A name that is longer than thirty-three characters";
  players[3].name = "Seven";
  players[4].name = "Last";
  // Byes print as 0000 - and a letter: U for a pairing-allocated bye, H, F and Z by kind, and a
  // Game-kind entry by its score (1 gives H, 2 gives U, 0 gives Z).
  EXPECT_EQ(trf_text(config, players).value_or(""),
            "012 Møller Open\r\n"
            "142 0\r\n"
            "092 FIDE_DUTCH_2026\r\n"
            "152 B\r\n"
            "001    1  GM  Magnus M?ller                     2712 NOR     1503014 1990-11-30  "
            "2.0    1     7 w 1  0000 - U\r\n"
            "001    2                                  12345 3998                             "
            "1.5    2     1 - +     7 b =     0 w 0\r\n"
            "001    3      A name that is longer than thirty 2345                             "
            "3.0    3  0000 - H  0000 - F  0000 - Z  0000 - H  0000 - U  0000 - Z\r\n"
            "001    7      Seven                             3993                             "
            "0.5    7     1 b 0     2 w =\r\n"
            "001 4001      Last                                 0                             "
            "0.5 4001     2 - -     7 - D\r\n");
}

// Every CR and LF in the event or a name becomes a space, so the event's CRLF turns into two
// spaces and its "001    9" cannot start a player line. The six LFs are four header lines plus two
// player lines.
TEST(TrfText, LineBreaksInTextsStayInsideTheirLine) {
  TournamentConfig config{.event = "Open\r\n001    9", .rounds = 1};
  std::vector<DutchPlayer> players = {engine_dutch_player(1, "Evil\nName"),
                                      engine_dutch_player(2, "B")};
  std::string text = trf_text(config, players).value_or("");
  EXPECT_TRUE(text.starts_with("012 Open  001    9\r\n")) << text;
  EXPECT_NE(text.find("001    1      Evil Name "), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
}

// A number cut to its columns would be another number (100.0 points read as 100, pairing number
// 10000 as 1000): the file is refused, naming the number and its player.
TEST(TrfText, NumbersWiderThanTheirColumnsFail) {
  // The "fits" case sits at every limit at once: pairing number 9999, 199 half points (99.5) and
  // rating 9999.
  const struct {
    const char* name;
    std::uint32_t tpn;
    std::int32_t score;  // in half points
    std::optional<std::uint32_t> rating;
    std::string message;
  } cases[] = {
      {"pairing number", 10000, 0, std::nullopt, "the pairing number 10000 of player 10000"},
      {"score", 1, 200, std::nullopt, "the score 100.0 of player 1"},
      {"rating", 1, 0, 12345, "the rating 12345 of player 1"},
      {"fits", 9999, 199, 9999, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TournamentConfig config{.rounds = 1};
    std::vector<DutchPlayer> players = {engine_dutch_player(c.tpn, "Wide"),
                                        engine_dutch_player(2, "B")};
    players[0].score = c.score;
    // A rating can only come from a config entry, so the player takes the id that entry matches.
    if (c.rating) {
      players[0].id = "wide";
      config.player.push_back(HumanPlayerConfig{.id = "wide", .rating = *c.rating});
    }
    auto text = trf_text(config, players);
    if (c.message.empty()) {
      EXPECT_TRUE(text) << text.error().display();
      continue;
    }
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), CoreError::Kind::Config);
    EXPECT_NE(text.error().display().find(c.message + " ('Wide') is wider than its "),
              std::string::npos)
        << text.error().display();
  }
}

// Player 10000's own pairing number is also too wide, yet the error reported is the one on player
// 1's row.
TEST(TrfText, OpponentNumberWiderThanItsColumnsFails) {
  constexpr auto W = Color::White;
  constexpr auto B = Color::Black;
  TournamentConfig config{.rounds = 2};
  std::vector<DutchPlayer> players = {
      player(1, 2, {game("engine-10000", 2, W, DutchFloat::None, 1)}),
      player(10000, 0, {game("engine-1", 0, B, DutchFloat::None, 1)})};
  players[0].name = "Low";
  auto text = trf_text(config, players);
  ASSERT_FALSE(text);
  EXPECT_NE(text.error().display().find("the opponent number 10000 of player 1 ('Low')"),
            std::string::npos)
      << text.error().display();
}

}  // namespace
}  // namespace vantorelle
