#include "live/score_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "standings/ratings.hpp"
#include "util/fmt_instances.hpp"
#include "util/text_width.hpp"

namespace vantorelle {
namespace {

constexpr size_t kNameColumns = 24;
constexpr size_t kCrossNameColumns = 20;
constexpr size_t kCellColumns = 11;
constexpr std::string_view kEmptyCell = "\u00b7";
constexpr std::string_view kForfeitMark = "*";
constexpr std::string_view kArmageddonMark = "\u2020";  // a dagger

std::string centred(std::string_view text, size_t columns) {
  size_t width = display_width(text);
  if (width >= columns) return std::string(text);
  size_t left = (columns - width) / 2;
  std::string out(left, ' ');
  out.append(text);
  out.append(columns - width - left, ' ');
  return out;
}

// The cell of `row` against `col`, if they met.
const CrosstableCell* find_cell(const Crosstable& table, uint64_t row, uint64_t col) {
  auto cell = std::ranges::find_if(
      table.cells, [&](const CrosstableCell& c) { return c.row == row && c.col == col; });
  return cell == table.cells.end() ? nullptr : &*cell;
}

std::string cell_text(const Crosstable& table, size_t row, size_t col) {
  const CrosstableCell* cell = row == col ? nullptr : find_cell(table, row, col);
  if (cell == nullptr) return std::string(kEmptyCell);
  // The marks send the reader to the cell's lines of forfeits and armageddon draws under the
  // table.
  return fmt::format("+{} -{} ={}{}{}", cell->wins, cell->losses, cell->draws,
                     cell->forfeits.any() ? kForfeitMark : "",
                     cell->armageddon_draws.any() ? kArmageddonMark : "");
}

// "1 of these 7 games was an armageddon draw, won by B as Black": the draws among `games` between
// `first` and `second`, counted from `first`'s side, and who won them.
std::string armageddon_draw_text(const ArmageddonDraws& draws, std::string_view first,
                                 std::string_view second, uint64_t games) {
  const uint64_t count = draws.won + draws.lost;
  std::string text = fmt::format("{} of these {} games {}", count, games,
                                 count == 1 ? "was an armageddon draw" : "were armageddon draws");
  if (draws.lost == 0 || draws.won == 0) {
    fmt::format_to(std::back_inserter(text), ", won by {} as Black",
                   draws.lost == 0 ? first : second);
  } else {
    fmt::format_to(std::back_inserter(text), ", each won by Black: {} {}, {} {}", first, draws.won,
                   second, draws.lost);
  }
  return text;
}

// One line per pair of participants whose games include forfeits, then one per pair whose games
// include armageddon draws, each from the first one's side.
std::string footnote_lines(const Crosstable& table) {
  std::string forfeits;
  std::string armageddon;
  for (const CrosstableCell& cell : table.cells) {
    if (cell.row >= cell.col || cell.col >= table.names.size()) continue;
    const uint64_t games = cell.wins + cell.losses + cell.draws;
    if (const ForfeitCounts& f = cell.forfeits; f.any()) {
      fmt::format_to(std::back_inserter(forfeits),
                     "{} {} vs {}: {} - {} - {} of these {} games were decided without play\n",
                     kForfeitMark, table.names[cell.row], table.names[cell.col], f.wins, f.losses,
                     f.draws, games);
    }
    if (const ArmageddonDraws& a = cell.armageddon_draws; a.any()) {
      fmt::format_to(std::back_inserter(armageddon), "{} {} vs {}: {}\n", kArmageddonMark,
                     table.names[cell.row], table.names[cell.col],
                     armageddon_draw_text(a, table.names[cell.row], table.names[cell.col], games));
    }
  }
  return forfeits + armageddon;
}

// "{lead}: Gamma 2, Alpha 1" with each row's `count`, leaving out rows where it is 0; empty when
// all are. The most first, equal counts by name: the rows' order (by points, or as the engines
// were listed) says nothing of who lost the most.
std::string per_engine_line(std::string_view lead, std::span<const StandingRow> rows,
                            uint64_t StandingRow::*count) {
  std::vector<const StandingRow*> counted;
  for (const StandingRow& row : rows) {
    if (row.*count != 0) counted.push_back(&row);
  }
  if (counted.empty()) return {};
  std::ranges::sort(counted, [count](const StandingRow* a, const StandingRow* b) {
    if (a->*count != b->*count) return a->*count > b->*count;
    return a->name < b->name;
  });
  std::string text(lead);
  text += ": ";
  for (const StandingRow* row : counted) {
    if (row != counted.front()) text += ", ";
    fmt::format_to(std::back_inserter(text), "{} {}", row->name, row->*count);
  }
  text += '\n';
  return text;
}

// How the encounter was settled, as said after the two names: nothing for its own games.
std::string settled_by(const DecidedEncounter& d) {
  switch (d.by) {
    case DecidedBy::FirstTieBreakMatch:
      return " in the first tie-break match";
    case DecidedBy::SecondTieBreakMatch:
      return " in the second tie-break match";
    case DecidedBy::Armageddon:
      return " in the armageddon game";
    case DecidedBy::ExtraGames:
      return fmt::format(" after {} extra game{}", d.extra_games, d.extra_games == 1 ? "" : "s");
    case DecidedBy::Games:
    case DecidedBy::Bye:
      break;
  }
  return {};
}

bool any_pair(const std::array<uint64_t, 5>& counts) {
  return std::ranges::any_of(counts, [](uint64_t c) { return c != 0; });
}

// "Of these, N were lost {how} got S CPU seconds a second of its thinking (the median): starved of
// CPU{why}"; empty for no games.
std::string starved_games_line(const StarvedTimeLosses::Games& starved, std::string_view how,
                               std::string_view why) {
  if (starved.games == 0) return {};
  return fmt::format(
      "Of these, {} {} lost {} got {:.3f} CPU seconds a second of its thinking{}: starved of "
      "CPU{}\n",
      starved.games, starved.games == 1 ? "was" : "were", how, starved.median_share,
      starved.games == 1 ? "" : " (the median)", why);
}

}  // namespace

std::string match_score_lines(std::span<const std::string> participants, const MatchTally& tally,
                              std::optional<SprtBounds> sprt, bool knockout) {
  const uint64_t n = tally.wins + tally.losses + tally.draws;
  if (n == 0 || participants.size() < 2) return {};
  const double games = static_cast<double>(n);
  const double score =
      (static_cast<double>(tally.wins) + 0.5 * static_cast<double>(tally.draws)) / games;
  std::string text = fmt::format("Score of {} vs {}: {} - {} - {}  [{:.3f}] {}\n", participants[0],
                                 participants[1], tally.wins, tally.losses, tally.draws, score, n);
  if (const ForfeitCounts& f = tally.forfeits; f.any()) {
    fmt::format_to(std::back_inserter(text),
                   "Forfeits: {} - {} - {} of these {} games were decided without play\n", f.wins,
                   f.losses, f.draws, n);
  }
  if (const ArmageddonDraws& a = tally.armageddon_draws; a.any()) {
    fmt::format_to(std::back_inserter(text), "Armageddon: {}\n",
                   armageddon_draw_text(a, participants[0], participants[1], n));
  }
  if (knockout) {
    fmt::format_to(std::back_inserter(text), "DrawRatio: {:.2f} %\n",
                   100.0 * static_cast<double>(tally.draws) / games);
    return text;
  }
  const bool paired = any_pair(tally.pentanomial);
  EloEstimate elo;
  double los = 0.5;
  if (paired) {
    const Pentanomial counts{tally.pentanomial};
    elo = pentanomial_elo(counts);
    los = pentanomial_los(counts);
  } else {
    // Before any pair completed, each game is taken on its own.
    const MeanScore games_only = game_mean_score(tally.wins, tally.losses, tally.draws);
    elo = score_elo(games_only.score, games_only.sigma);
    los = score_los(games_only.score, games_only.sigma);
  }
  // A clean sweep has no finite Elo estimate: the model's cap and its error would be figures of
  // the formula, not of the games. The stored figures keep the cap.
  std::string difference = fmt::format("{:.2f} +/- {:.2f}", elo.elo, elo.error);
  if (tally.wins == n) difference = "+inf (no game lost or drawn)";
  if (tally.losses == n) difference = "-inf (no game won or drawn)";
  fmt::format_to(std::back_inserter(text),
                 "Elo difference: {}, LOS: {:.2f} %, DrawRatio: {:.2f} %\n", difference,
                 100.0 * los, 100.0 * static_cast<double>(tally.draws) / games);
  if (paired) {
    const auto& p = tally.pentanomial;
    fmt::format_to(std::back_inserter(text), "Ptnml(0-2): [{}, {}, {}, {}, {}]\n", p[0], p[1], p[2],
                   p[3], p[4]);
  }
  if (tally.sprt && sprt) {
    fmt::format_to(std::back_inserter(text),
                   "LLR: {:.2f} ({:.2f}, {:.2f}) [{:.2f}, {:.2f}] ({} model)\n", tally.sprt->llr,
                   tally.sprt->lower, tally.sprt->upper, sprt->elo0, sprt->elo1,
                   spelling(sprt->model));
  }
  return text;
}

std::string standings_row_line(const StandingRow& row) {
  // A rating fitted to no game says nothing of the engine.
  std::string elo =
      row.elo && row.games != 0 ? fmt::format("  elo {:+.1f}", *row.elo) : std::string();
  // Forfeits are in the results (and the Elo) as well: the tail tells how much no game earned.
  if (const ForfeitCounts& f = row.forfeits; f.any()) {
    fmt::format_to(std::back_inserter(elo), "  forfeits +{} -{} ={}", f.wins, f.losses, f.draws);
  }
  // So are the armageddon draws, as the wins and losses they count as.
  if (const ArmageddonDraws& a = row.armageddon_draws; a.any()) {
    fmt::format_to(std::back_inserter(elo), "  armageddon draws +{} -{}", a.won, a.lost);
  }
  return fmt::format("{} {:>6.1f}/{:<5} (+{} -{} ={}){}\n", pad_to_width(row.name, kNameColumns),
                     row.points, row.games, row.wins, row.losses, row.draws, elo);
}

std::string time_loss_line(std::span<const StandingRow> rows) {
  return per_engine_line("Games lost on time", rows, &StandingRow::time_losses);
}

std::string starved_time_loss_line(const StarvedTimeLosses& starved) {
  return starved_games_line(starved.below_normal, "while the engine ran below normal priority and",
                            " on a busy machine, as the warning at the start said") +
         starved_games_line(starved.busy, "on a busy machine while the engine",
                            "; fewer games at once (`concurrency`), a longer time control (`tc`) "
                            "or a less loaded machine helps");
}

std::string engine_fault_lines(std::span<const StandingRow> rows) {
  return time_loss_line(rows) +
         per_engine_line("Games lost by a crash or stall", rows, &StandingRow::crashes) +
         per_engine_line("Games lost by an illegal move or protocol violation", rows,
                         &StandingRow::illegal);
}

std::string crosstable_lines(const Crosstable& table) {
  const size_t n = table.names.size();
  if (n < 2 || table.cells.empty()) return {};
  size_t width = 0;
  for (const std::string& name : table.names) width = std::max(width, display_width(name));
  width = std::min(width, kCrossNameColumns);
  std::string text = "\n" + std::string(width + 1, ' ');
  for (size_t j = 1; j <= n; ++j) text += centred(fmt::format("({})", j), kCellColumns);
  text += '\n';
  for (size_t i = 0; i < n; ++i) {
    text += pad_to_width(cut_to_width(table.names[i], width), width);
    text += ' ';
    for (size_t j = 0; j < n; ++j) text += centred(cell_text(table, i, j), kCellColumns);
    fmt::format_to(std::back_inserter(text), "  ({})\n", i + 1);
  }
  text += footnote_lines(table);
  return text;
}

std::string decided_encounter_lines(const Crosstable& table) {
  std::string text;
  const size_t n = table.names.size();
  for (const DecidedEncounter& d : table.decided) {
    if (d.through >= n || d.out >= n) continue;
    if (d.by == DecidedBy::Bye) {
      fmt::format_to(std::back_inserter(text), "Round {}: {} went through with a bye\n", d.round,
                     table.names[d.through]);
      continue;
    }
    fmt::format_to(std::back_inserter(text), "Round {}: {} went through against {}{}", d.round,
                   table.names[d.through], table.names[d.out], settled_by(d));
    const CrosstableCell* through = find_cell(table, d.through, d.out);
    const CrosstableCell* out = find_cell(table, d.out, d.through);
    if (through != nullptr && out != nullptr) {
      fmt::format_to(std::back_inserter(text), ", {:.1f} - {:.1f}", through->points, out->points);
      // Only the cap on games beyond the encounter's length ends one level.
      if (through->points == out->points) text += ", still level: the upper slot goes through";
    }
    text += '\n';
  }
  return text;
}

std::string knockout_winner_line(const Crosstable& table) {
  auto last =
      std::ranges::find_if(table.decided.rbegin(), table.decided.rend(),
                           [](const DecidedEncounter& d) { return d.by != DecidedBy::Bye; });
  if (last == table.decided.rend() || last->through >= table.names.size()) return {};
  return fmt::format("Winner: {}\n", table.names[last->through]);
}

}  // namespace vantorelle
