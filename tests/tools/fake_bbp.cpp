// A stand-in for bbpPairings, for the adapter's tests. Called as bbpPairings is:
//
//   fake_bbp --dutch TRF-FILE -p
//
// Without VANTORELLE_FAKE_BBP_SCRIPT in its environment it reads the TRF file like bbpPairings
// (tournament rounds, initial colour, players with their round blocks), pairs the next round with
// the built-in Dutch pairer and prints the count line and one "White Black" row per board, the
// bye as "TPN 0". With the variable set it runs the named script, one command per line:
//
//   args          exit 2 unless the arguments are "--dutch", an existing file and "-p"
//   copy DIR      copy the TRF file into DIR under its own name
//   pair          print the built-in pairing as above
//   greedy        print a pairing found as bbpPairings finds one, without looking past the
//                 round: the bye to the lowest-ranked player who may have it and leaves the rest
//                 a pairing, the others paired down the ranking by the built-in pairer's rules
//                 (no repeat, colours within the limits); none: "No valid pairing exists" on
//                 standard error and exit 1, as bbpPairings answers then
//   out TEXT      TEXT on standard output      err TEXT   TEXT on standard error
//                 (\n, \r and \\ in TEXT stand for LF, CR and a backslash, \p and \P for the
//                 TRF file's path and name; no line end added)
//   sleep MS      pause                        exit CODE  end with CODE
//   signal N      end by signal N
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scheduler/dutch.hpp"
#include "scheduler/dutch_rules.hpp"

namespace {

using namespace vantorelle;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string unescape(const std::string& text, const std::filesystem::path& trf) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    char c = text[++i];
    if (c == 'p' || c == 'P') {
      out += c == 'p' ? trf.string() : trf.filename().string();
      continue;
    }
    out.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c);
  }
  return out;
}

// Columns counted from 1, blanks trimmed.
std::string field(const std::string& line, size_t column, size_t width) {
  if (line.size() < column) return "";
  std::string text = line.substr(column - 1, width);
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

struct Block {
  uint32_t opponent;
  char colour;
  char result;
};

struct TrfPlayer {
  uint32_t tpn;
  std::vector<Block> blocks;
};

int32_t block_points(const Block& b) {
  switch (b.result) {
    case '1':
    case '+':
    case 'U':
    case 'F':
      return 2;
    case '=':
    case 'D':
    case 'H':
      return 1;
    default:
      return 0;
  }
}

DutchEntryKind bye_kind(char result) {
  switch (result) {
    case 'U':
      return DutchEntryKind::PairingAllocatedBye;
    case 'H':
      return DutchEntryKind::HalfPointBye;
    case 'F':
      return DutchEntryKind::FullPointBye;
    default:
      return DutchEntryKind::ZeroPointBye;
  }
}

DutchRoundInput read_trf(const std::string& text) {
  DutchRoundInput input;
  std::vector<TrfPlayer> trf;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("142 ")) input.total_rounds = std::stoul(line.substr(4));
    if (line.starts_with("152 ")) {
      input.initial_colour = line.substr(4) == "B" ? InitialColor::Black : InitialColor::White;
    }
    if (!line.starts_with("001")) continue;
    TrfPlayer p{static_cast<uint32_t>(std::stoul(field(line, 5, 4))), {}};
    for (size_t col = 92; line.size() >= col + 7; col += 10) {
      p.blocks.push_back(
          {static_cast<uint32_t>(std::stoul(field(line, col, 4))), line[col + 4], line[col + 6]});
    }
    trf.push_back(std::move(p));
  }
  size_t played_rounds = 0;
  for (const auto& p : trf) played_rounds = std::max(played_rounds, p.blocks.size());
  input.round = static_cast<uint32_t>(played_rounds + 1);
  // Scores before each round decide the floats.
  auto score_before = [&](uint32_t tpn, size_t round) {
    int32_t score = 0;
    for (const auto& p : trf) {
      if (p.tpn != tpn) continue;
      for (size_t k = 0; k < round && k < p.blocks.size(); ++k) score += block_points(p.blocks[k]);
    }
    return score;
  };
  for (const auto& p : trf) {
    DutchPlayer player{.id = std::to_string(p.tpn), .tpn = p.tpn};
    for (size_t k = 0; k < p.blocks.size(); ++k) {
      const Block& b = p.blocks[k];
      DutchHistoryEntry e{.round = static_cast<uint32_t>(k + 1), .points = block_points(b)};
      if (b.opponent == 0) {
        e.kind = bye_kind(b.result);
        if (e.kind == DutchEntryKind::PairingAllocatedBye) e.float_direction = DutchFloat::Down;
        player.bye_ineligible |= e.kind == DutchEntryKind::PairingAllocatedBye;
      } else {
        e.opponent = std::to_string(b.opponent);
        e.played = b.colour != '-';
        if (e.played) e.colour = b.colour == 'w' ? Color::White : Color::Black;
        int32_t own = score_before(p.tpn, k);
        int32_t other = score_before(b.opponent, k);
        e.float_direction = own > other   ? DutchFloat::Down
                            : own < other ? DutchFloat::Up
                                          : DutchFloat::None;
        player.bye_ineligible |= b.result == '+';
      }
      player.score += e.points;
      player.history.push_back(std::move(e));
    }
    input.players.push_back(std::move(player));
  }
  return input;
}

int pair(const std::string& trf_path) {
  auto output = pair_dutch_round(read_trf(read_text(trf_path)));
  if (!output) {
    std::cerr << output.error().display() << "\n";
    return 1;
  }
  std::cout << output->boards.size() + (output->bye ? 1 : 0) << "\n";
  for (const auto& b : output->boards) std::cout << b.white << " " << b.black << "\n";
  if (output->bye) std::cout << *output->bye << " 0\n";
  std::cout.flush();
  return 0;
}

// Pairs `ranked` down the ranking: its first player with the first other it may meet.
bool pair_down(const DutchRoundRules& rules, std::vector<size_t> ranked,
               std::vector<std::pair<size_t, Color>>& pairs, std::vector<size_t>& opponents) {
  if (ranked.empty()) return true;
  const size_t first = ranked.front();
  for (size_t k = 1; k < ranked.size(); ++k) {
    const size_t other = ranked[k];
    if (!rules.dutch_pair_allowed(first, other)) continue;
    auto colours = rules.choose_pair_colours(first, other);
    if (!colours) continue;
    std::vector<size_t> rest = ranked;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(k));
    rest.erase(rest.begin());
    pairs.emplace_back(first, colours->first_colour);
    opponents.push_back(other);
    if (pair_down(rules, std::move(rest), pairs, opponents)) return true;
    pairs.pop_back();
    opponents.pop_back();
  }
  return false;
}

int greedy(const std::string& trf_path) {
  const DutchRoundInput input = read_trf(read_text(trf_path));
  const DutchRoundRules rules(input);
  std::vector<size_t> ranked;
  for (size_t i = 0; i < input.players.size(); ++i) ranked.push_back(i);
  std::ranges::sort(ranked, [&](size_t a, size_t b) { return rules.higher_ranked(a, b); });
  std::vector<std::optional<size_t>> byes;
  if (ranked.size() % 2 == 0) byes.emplace_back();
  for (auto it = ranked.rbegin(); it != ranked.rend() && ranked.size() % 2 == 1; ++it) {
    if (!input.players[*it].bye_ineligible) byes.emplace_back(*it);
  }
  for (const std::optional<size_t>& bye : byes) {
    std::vector<size_t> rest = ranked;
    if (bye) std::erase(rest, *bye);
    std::vector<std::pair<size_t, Color>> pairs;
    std::vector<size_t> opponents;
    if (!pair_down(rules, rest, pairs, opponents)) continue;
    std::cout << pairs.size() + (bye ? 1 : 0) << "\n";
    for (size_t k = 0; k < pairs.size(); ++k) {
      const bool first_white = pairs[k].second == Color::White;
      const DutchPlayer& first = input.players[pairs[k].first];
      const DutchPlayer& other = input.players[opponents[k]];
      std::cout << (first_white ? first.id : other.id) << " " << (first_white ? other.id : first.id)
                << "\n";
    }
    if (bye) std::cout << input.players[*bye].id << " 0\n";
    std::cout.flush();
    return 0;
  }
  std::cerr << "No valid pairing exists\n";
  return 1;
}

// The exit code when the script ends the program, or -1 to go on.
int run(const std::string& line, const std::vector<std::string>& args) {
  auto space = line.find(' ');
  std::string cmd = line.substr(0, space);
  std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
  const std::string trf = args.size() > 1 ? args[1] : "";
  if (cmd == "args") {
    bool ok = args.size() == 3 && args[0] == "--dutch" && std::filesystem::is_regular_file(trf) &&
              args[2] == "-p";
    if (!ok) std::cerr << "unexpected arguments\n";
    return ok ? -1 : 2;
  }
  if (cmd == "copy") {
    std::filesystem::path from(trf);
    std::filesystem::copy_file(from, std::filesystem::path(arg) / from.filename());
  } else if (cmd == "pair") {
    if (int code = pair(trf); code != 0) return code;
  } else if (cmd == "greedy") {
    if (int code = greedy(trf); code != 0) return code;
  } else if (cmd == "out") {
    std::cout << unescape(arg, trf) << std::flush;
  } else if (cmd == "err") {
    std::cerr << unescape(arg, trf) << std::flush;
  } else if (cmd == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(arg)));
  } else if (cmd == "exit") {
    return std::stoi(arg);
  } else if (cmd == "signal") {
    std::signal(std::stoi(arg), SIG_DFL);
    std::raise(std::stoi(arg));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const char* script = std::getenv("VANTORELLE_FAKE_BBP_SCRIPT");
  if (script == nullptr) return pair(args.size() > 1 ? args[1] : "");
  std::istringstream lines(read_text(script));
  for (std::string line; std::getline(lines, line);) {
    if (int code = run(line, args); code >= 0) return code;
  }
  return 0;
}
