// Reads the published perft fixture files: "id NAME", "epd FEN", "perft DEPTH NODES" lines.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vantorelle {

// One fixture position; counts keeps the expected node totals as depth/node pairs in the order the
// file lists them.
struct PerftCase {
  std::string id;
  std::string fen;
  std::vector<std::pair<int, std::uint64_t>> counts;  // depth, nodes
};

// Each "id" line starts a new case, and later "epd" and "perft" lines fill in the newest one.
// Lines before the first "id" and lines with unknown keys are skipped. A path that cannot be
// opened gives an empty vector. Perft fields that fail to parse are stored as zero.
inline std::vector<PerftCase> read_perft_file(const std::string& path) {
  std::vector<PerftCase> cases;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "id") {
      cases.emplace_back();
      words >> cases.back().id;
    } else if (key == "epd" && !cases.empty()) {
      // std::ws drops the spaces after the key, so the rest of the line, inner spaces included,
      // becomes the FEN.
      std::getline(words >> std::ws, cases.back().fen);
    } else if (key == "perft" && !cases.empty()) {
      int depth = 0;
      std::uint64_t nodes = 0;
      words >> depth >> nodes;
      cases.back().counts.emplace_back(depth, nodes);
    }
  }
  return cases;
}

inline std::string shared_perft_file(const std::string& name) {
  return std::string(VANTORELLE_SHARED_FIXTURES) + "/perft/" + name;
}

}  // namespace vantorelle
