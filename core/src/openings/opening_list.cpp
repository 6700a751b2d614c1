/*
 * Keeps a list of openings in memory, each wrapped once in a SharedOpening so that every at() for
 * a position hands out the same shared copy. all_openings copies any list's openings back out in
 * order.
 */
#include "openings/opening_list.hpp"

#include <utility>

namespace vantorelle {
namespace {

class HeldOpenings final : public OpeningList {
 public:
  explicit HeldOpenings(std::vector<Opening> openings) {
    openings_.reserve(openings.size());
    for (Opening& opening : openings) openings_.emplace_back(std::move(opening));
  }

  std::size_t size() const override { return openings_.size(); }
  Result<SharedOpening> at(std::size_t position) const override { return openings_[position]; }

 private:
  std::vector<SharedOpening> openings_;
};

}  // namespace

std::shared_ptr<const OpeningList> held_openings(std::vector<Opening> openings) {
  return std::make_shared<const HeldOpenings>(std::move(openings));
}

Result<std::vector<Opening>> all_openings(const OpeningList& list) {
  std::vector<Opening> openings;
  openings.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto opening = list.at(i);
    // The first opening that cannot be made ends the copy with its error, and the openings already
    // copied are dropped.
    if (!opening) return std::unexpected(std::move(opening).error());
    openings.push_back(**opening);
  }
  return openings;
}

}  // namespace vantorelle
