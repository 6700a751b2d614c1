// How wide text shows in a terminal, for output laid out in columns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantorelle {

// The columns a terminal uses to show `text`: East Asian wide characters take two, combining
// marks and format characters none, every other character (an ill-formed byte included) one.
std::size_t display_width(std::string_view text);

// The longest start of `text` that fits in `columns`, never splitting a character.
std::string_view cut_to_width(std::string_view text, std::size_t columns);

// `text` followed by blanks up to `columns` (unchanged when it is as wide or wider).
std::string pad_to_width(std::string_view text, std::size_t columns);

}  // namespace vantorelle
