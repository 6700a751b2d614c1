/*
 * Renders a finished GameRecord as one PGN game and appends it to the output file. render_pgn_game
 * normalizes the start FEN once, add_tags writes the tag section, and add_movetext writes the
 * moves. For each move it takes a number from PgnMoveNumbers and a comment from move_comment, and
 * wrap_movetext places the piece while keeping the pending line across calls. Outside strings pass
 * through append_clean_text, either as escaped tag values or as brace comment text.
 */
#include "records/pgn_writer.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <iterator>
#include <optional>

#include "chess/chess_game.hpp"
#include "platform/local_time.hpp"
#include "records/ending_text.hpp"
#include "records/record_file.hpp"
#include "util/fmt_instances.hpp"
#include "util/number_reading.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr std::size_t kMaxLineLength = 80;

// Appends `text` with the characters a PGN reader would trip over replaced as pgn_comment_text
// says; braces too when `in_comment`.
void append_clean_text(std::string& out, std::string_view text, bool in_comment) {
  // Invalid UTF-8 is replaced lossily first; valid text leaves this copy empty and is scanned in
  // place.
  const std::string valid = is_valid_utf8(text) ? std::string() : utf8_lossy(text);
  if (!valid.empty()) text = valid;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // U+0080 to U+009F, the second set of control characters, are C2 80 to C2 9F.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // Skipping the lead byte here, and the second byte through the loop's ++i, drops the whole
      // two-byte character.
      ++i;
    } else if (byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r') {
      out += ' ';
    } else if (byte < 0x20 || byte == 0x7F) {
      continue;
    } else if (in_comment && byte == '{') {
      out += '(';
    } else if (in_comment && byte == '}') {
      out += ')';
    } else {
      out += static_cast<char>(byte);
    }
  }
}

void add_tag(std::string& out, std::string_view name, std::string_view value) {
  fmt::format_to(std::back_inserter(out), "[{} \"{}\"]\n", name, value);
}

// A result a trusted engine claimed in its own words ended the game by the engine's word, not by
// an adjudication: as in cutechess-cli's games, no Termination tag says otherwise.
std::optional<std::string_view> termination_tag(const GameResult& result) {
  // A trusted engine's commented claim gets no Termination tag whatever its reason; an
  // unterminated outcome always reaches the switch.
  if (result.outcome != GameOutcome::Unterminated && is_commented_trusted_claim(result)) {
    return std::nullopt;
  }
  switch (result.reason) {
    case Termination::DrawAdjudication:
    case Termination::ResignAdjudication:
    case Termination::TbAdjudication:
    case Termination::MaxMoves:
    case Termination::OperatorDecision:
      return "adjudication";
    case Termination::TimeForfeit:
      return "time forfeit";
    case Termination::IllegalMove:
    case Termination::ProtocolViolation:
      return "rules infraction";
    case Termination::EngineCrash:
    case Termination::EngineStall:
      return "abandoned";
    case Termination::Unterminated:
      return "unterminated";
    // Every other reason, TimeForfeitDraw included, writes no Termination tag.
    default:
      return std::nullopt;
  }
}

std::string today() {
  platform::LocalDateTime now = platform::local_date_time_now();
  return fmt::format("{:04}.{:02}.{:02}", now.year, now.month, now.day);
}

void add_tags(std::string& out, const PgnContext& context, const GameRecord& record,
              const std::optional<std::string>& start_fen) {
  add_tag(out, "Event", pgn_tag_value(context.event));
  add_tag(out, "Site", pgn_tag_value(context.site));
  add_tag(out, "Date", today());
  add_tag(out, "Round", fmt::format("{}", record.setup.round));
  add_tag(out, "White", pgn_tag_value(record.white));
  add_tag(out, "Black", pgn_tag_value(record.black));
  add_tag(out, "Result", pgn_result(record.result.outcome));
  add_tag(out, "GameNumber", fmt::format("{}", record.setup.game));
  if (chess960_rules(record.variant)) add_tag(out, "Variant", "Fischerandom");
  if (start_fen) {
    add_tag(out, "SetUp", "1");
    add_tag(out, "FEN", *start_fen);
  }
  if (record.white_time_control == record.black_time_control) {
    add_tag(out, "TimeControl", format_time_control(record.white_time_control));
  } else {
    add_tag(out, "WhiteTimeControl", format_time_control(record.white_time_control));
    add_tag(out, "BlackTimeControl", format_time_control(record.black_time_control));
  }
  add_tag(out, "PlyCount", fmt::format("{}", record.moves.size()));
  if (auto termination = termination_tag(record.result)) {
    add_tag(out, "Termination", *termination);
  }
  // The result above is the board's; standings count a draw of this game as Black's win.
  if (record.setup.armageddon) add_tag(out, "Armageddon", "1");
  const auto& opening = record.setup.opening;
  // OpeningFEN appears only when there is no FEN tag, so the two never both appear.
  if (!start_fen && opening && opening->fen) {
    add_tag(out, "OpeningFEN", pgn_fen_tag_value(*opening->fen, record.variant));
  }
  out += '\n';
}

std::string score_text(const EvalInfo& eval, bool negate) {
  // The sign is 64-bit, so negating the most negative 32-bit value cannot overflow.
  const std::int64_t sign = negate ? -1 : 1;
  // A mate wins over a centipawn score: mate 3 gives "+3M", score_cp -125 gives "-1.25", and
  // neither gives "?".
  if (eval.mate) return fmt::format("{:+}M", sign * *eval.mate);
  if (eval.score_cp)
    return fmt::format("{:+.2f}", static_cast<double>(sign * *eval.score_cp) / 100);
  return "?";
}

std::string move_comment(const PgnContext& context, const MoveRecord& move) {
  if (move.book) return "{book}";
  const std::string secs = fmt::format("{:.2f}", static_cast<double>(move.ms_used) / 1000);
  // Without an eval, the comment is the time alone, e.g. ms_used 1234 gives "{1.23s}"; doubled
  // braces are literal.
  if (!move.eval) return fmt::format("{{{}s}}", secs);
  const EvalInfo& eval = *move.eval;
  // Only a Black move from an engine reporting from White's view is negated.
  const bool negate =
      move.side == Color::Black && context.white_pov[static_cast<std::size_t>(Color::Black)];
  std::string score = score_text(eval, negate);
  if (eval.depth) score += fmt::format("/{}", *eval.depth);
  // The principal variation is cleaned because a brace from an engine would end the comment early.
  std::string pv = context.pgn_pv && eval.pv ? " pv " + pgn_comment_text(*eval.pv) : "";
  return fmt::format("{{{} {}s{}}}", score, secs, pv);
}

void add_movetext(std::string& out, const PgnContext& context, const GameRecord& record,
                  const std::optional<std::string>& start_fen) {
  std::string line;
  PgnMoveNumbers numbers(start_fen);
  for (const MoveRecord& move : record.moves) {
    std::string piece;
    numbers.before_move(piece, move.side);
    fmt::format_to(std::back_inserter(piece), "{} {}", move.san, move_comment(context, move));
    wrap_movetext(out, line, piece);
  }
  const GameResult& result = record.result;
  // A forfeit's comment says why the game was not played; the reason may quote an engine.
  const std::string ending = ending_text(result) + not_played_note(result, record.moves.size()) +
                             armageddon_note(result.outcome, record.setup.armageddon);
  // The closing comment and result form one piece, so a piece over 80 bytes is broken at its
  // spaces like any other.
  wrap_movetext(out, line,
                fmt::format("{{{}}} {}", pgn_comment_text(ending), pgn_result(result.outcome)));
  // wrap_movetext never flushes the line it is filling, so the last line is written here.
  if (!line.empty()) out += line + '\n';
  out += '\n';
}

}  // namespace

std::string pgn_fen_tag_value(std::string_view start_fen, VariantKind variant) {
  auto game = game_from_fen(start_fen, variant);
  // A FEN the variant cannot read goes out unchanged instead of failing the record.
  return game ? position_fen(*game) : std::string(start_fen);
}

std::string pgn_tag_value(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (char c : value) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  std::string clean;
  append_clean_text(clean, escaped, false);
  return clean;
}

std::string pgn_comment_text(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  append_clean_text(clean, text, true);
  return clean;
}

PgnMoveNumbers::PgnMoveNumbers(const std::optional<std::string>& start_fen) : number_(1) {
  if (!start_fen) return;
  std::string_view rest = *start_fen;
  std::string_view field;
  // After six take_word calls, field holds the sixth field, e.g. "23" from "... w KQkq - 0 23"; if
  // it does not parse, the number stays 1.
  for (int i = 0; i < 6; ++i) field = take_word(rest);
  number_ = parse_u32_text(field).value_or(1);
}

void PgnMoveNumbers::before_move(std::string& out, Color side) {
  if (side == Color::White) {
    fmt::format_to(std::back_inserter(out), "{}. ", number_);
  } else {
    // Only a Black first move carries a number, as "23... "; each Black move then advances the
    // count.
    if (first_) fmt::format_to(std::back_inserter(out), "{}... ", number_);
    ++number_;
  }
  first_ = false;
}

void wrap_movetext(std::string& output, std::string& line, std::string_view piece) {
  // An over-long piece with spaces is fed back one word at a time; an over-long single word falls
  // through and ends up on a line of its own.
  if (piece.size() > kMaxLineLength && piece.find(' ') != std::string_view::npos) {
    for (std::size_t start = 0;;) {
      std::size_t space = piece.find(' ', start);
      // When no space remains, the npos length still reaches the end, so the last word is taken
      // too.
      wrap_movetext(output, line, piece.substr(start, space - start));
      if (space == std::string_view::npos) return;
      start = space + 1;
    }
  }
  if (!line.empty()) {
    // A 75-byte line and a 4-byte piece make 80 bytes and join; a 5-byte piece would start a new
    // line.
    if (line.size() + 1 + piece.size() <= kMaxLineLength) {
      line += ' ';
    } else {
      output += line;
      output += '\n';
      line.clear();
    }
  }
  line += piece;
}

std::string render_pgn_game(const PgnContext& context, const GameRecord& record) {
  std::string out;
  std::optional<std::string> start_fen;
  if (record.start_fen) start_fen = pgn_fen_tag_value(*record.start_fen, record.variant);
  add_tags(out, context, record, start_fen);
  add_movetext(out, context, record, start_fen);
  return out;
}

Result<void> append_pgn_game(const std::filesystem::path& path, const PgnContext& context,
                             const GameRecord& record) {
  return append_record_text(path, render_pgn_game(context, record));
}

}  // namespace vantorelle
