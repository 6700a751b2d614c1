/*
 * Turns PgnScanner's callbacks into whole PgnGame values one at a time. The collector builds the
 * open game and parks each finished game that has movetext in a single slot. PgnReader::next feeds
 * lines only until that slot fills.
 */
#include "records/pgn_reader.hpp"

#include <algorithm>
#include <utility>

namespace vantorelle {

const std::string* PgnGame::tag(std::string_view name) const {
  auto found = std::ranges::find(tags.rbegin(), tags.rend(), name, &PgnTag::name);
  return found == tags.rend() ? nullptr : &found->value;
}

std::optional<PgnGame> PgnGameCollector::take_game() {
  return std::exchange(ended_, std::nullopt);
}

void PgnGameCollector::game_started(std::uint64_t start) {
  current_ = PgnGame{};
  current_.start = start;
}

void PgnGameCollector::tag(std::string_view name, std::string_view value) {
  current_.tags.push_back(PgnTag{std::string(name), std::string(value)});
}

void PgnGameCollector::move(std::string_view token) {
  current_.moves.emplace_back(token);
}

void PgnGameCollector::game_ended(const PgnGameEnd& game) {
  // A tag section with no movetext yields no game and takes no number.
  if (!game.has_movetext) return;
  current_.number = ++games_;
  ended_ = std::move(current_);
}

std::optional<PgnGame> PgnReader::next() {
  while (at_ < text_.size()) {
    const std::size_t end = std::min(text_.find('\n', at_), text_.size());
    scanner_.line(text_.substr(at_, end - at_), at_);
    // The last line may lack a line feed; then at_ stops exactly at the end.
    at_ = end == text_.size() ? end : end + 1;
    if (auto game = games_.take_game()) return game;
  }
  // finish runs only once, so a game still open at the end of the text comes out of the first call
  // that finds no more lines.
  if (!finished_) {
    finished_ = true;
    scanner_.finish(text_.size());
  }
  return games_.take_game();
}

}  // namespace vantorelle
