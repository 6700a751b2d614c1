// PgnScanner: the one reading of PGN text, line by line, that opening suites, PGN books and the
// repair of a PGN output file's tail share.
//
// A game is a run of tag lines followed by movetext. A line that starts with "[" outside a brace
// comment is a tag line; when movetext came before it, it ends that game and begins the next.
// Every other non-empty line is movetext; empty lines end nothing. A line whose first character
// is "%" outside a brace comment is an escape line and is ignored, and ";" outside a brace
// comment makes the rest of its line a comment. In movetext, brace comments may run over
// several lines, parentheses nest variations, and of the main line only the move tokens reach
// the visitor: move numbers ("12." and "12..."), NAGs ("$1") and result tokens are left out,
// castling written with zeros is read as castling, and a token is otherwise handed on as
// written; whether it is a move is the visitor's business.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantorelle {

// How a game ended in the text.
struct PgnGameEnd {
  std::uint64_t start = 0;  // offset of its first line
  std::uint64_t end = 0;    // offset of the line that began the next game, or the end
  bool has_movetext = false;
  // Its movetext ends, outside every comment and variation, with a result token ("1-0", "0-1",
  // "1/2-1/2" or "*"): nothing of it was torn off.
  bool complete = false;
};

class PgnVisitor {
 public:
  virtual void game_started(std::uint64_t /*start*/) {}
  // A tag pair: `Name "value"` with \" and \\ unescaped; without quotes the rest of the line.
  virtual void tag(std::string_view /*name*/, std::string_view /*value*/) {}
  virtual void move(std::string_view /*token*/) {}
  virtual void game_ended(const PgnGameEnd& /*game*/) {}

 protected:
  ~PgnVisitor() = default;
};

class PgnScanner {
 public:
  explicit PgnScanner(PgnVisitor& visitor) : visitor_(visitor) {}

  // One line of the text, without its line feed, starting at byte `start`.
  void line(std::string_view text, std::uint64_t start);
  // The text ended at byte `end`: a game still open ends there.
  void finish(std::uint64_t end);

  // Whether a tag line now would begin a game of its own, as at the start of a text: no game is
  // open, or the open one has movetext and no brace comment is open in it.
  bool between_games() const { return !in_comment_ && part_ != Part::Tags; }

 private:
  enum class Part { None, Tags, Moves };

  void begin_game(std::uint64_t start);
  void end_game(std::uint64_t end);
  void take_tag(std::string_view line);
  void take_movetext(std::string_view line);
  void flush_token();

  PgnVisitor& visitor_;
  Part part_ = Part::None;
  std::uint64_t game_start_ = 0;
  bool in_comment_ = false;
  int depth_ = 0;
  bool result_last_ = false;  // the last token outside comments and variations was a result
  std::string token_;
  std::string value_;
};

}  // namespace vantorelle
