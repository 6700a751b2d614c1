// Opening: one opening of a suite, whatever its source (EPD/FEN line, PGN game, Polyglot walk,
// Chess960/DFRC start number, engine-generated FEN).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chess/variant.hpp"

namespace vantorelle {

struct Opening {
  // The source's name: a file's or book's name, or a variant label such as "chess960:518/518".
  std::string label{};
  // The FEN reported as the opening's FEN.
  std::optional<std::string> fen{};
  // The opening's moves in SAN, separated by single spaces.
  std::optional<std::string> san_line{};
  // 0-based position of the opening in the list its source produced.
  std::uint64_t index = 0;
  // UCI moves played from the set-up position before the engines take over.
  std::vector<std::string> moves{};
  // The FEN the game is set up from; absent for the standard initial position.
  std::optional<std::string> setup_fen{};
  // The rules the game is set up and played under: Standard or Chess960.
  VariantKind variant = VariantKind::Standard;

  friend bool operator==(const Opening&, const Opening&) = default;
};

// An opening that jobs share instead of each holding a copy: the games of a pair, a job and its
// replay. It never changes once made; two compare equal when their openings do.
class SharedOpening {
 public:
  // The empty opening; one for the whole program, so an empty job allocates nothing.
  SharedOpening() : opening_(empty()) {}
  explicit SharedOpening(Opening opening)
      : opening_(std::make_shared<const Opening>(std::move(opening))) {}

  const Opening& operator*() const { return *opening_; }
  const Opening* operator->() const { return opening_.get(); }

  friend bool operator==(const SharedOpening& a, const SharedOpening& b) {
    return a.opening_ == b.opening_ || *a.opening_ == *b.opening_;
  }

 private:
  static const std::shared_ptr<const Opening>& empty() {
    static const std::shared_ptr<const Opening> none = std::make_shared<const Opening>();
    return none;
  }

  std::shared_ptr<const Opening> opening_;
};

}  // namespace vantorelle
