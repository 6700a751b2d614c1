// OpeningList: the openings of one source in the order the source produced them.
//
// A list read from a file holds only where each opening starts in it and makes the opening when
// a game takes it, so that a book of a million positions costs a few megabytes; the file was
// checked whole when the list was made. Lists never change once made, so one list may serve the
// preflight and the run that follows it, and several suites at once.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "error.hpp"
#include "openings/opening.hpp"

namespace vantorelle {

class OpeningList {
 public:
  virtual ~OpeningList() = default;

  virtual std::size_t size() const = 0;

  // The opening at 0-based `position`, below size(). A file read again fails with an Opening
  // error when it no longer holds what it held when the list was made.
  virtual Result<SharedOpening> at(std::size_t position) const = 0;
};

// A list of openings held in memory; each is handed out as one shared copy.
std::shared_ptr<const OpeningList> held_openings(std::vector<Opening> openings);

// Every opening of the list, in order.
Result<std::vector<Opening>> all_openings(const OpeningList& list);

}  // namespace vantorelle
