// The reference of the tournament specification's keys, as Markdown.
//
// Every table and key comes from the configuration's own field tables, in declaration order, with
// its type and allowed words taken from the model, its default from the record's initial value (or
// from the key's documentation where a consumer supplies it) and its meaning from the key's
// documentation. A short example per format follows, and a list of the keys that mean something
// else than the same word in a cutechess-cli or fastchess line. The text checked in beside the
// sources must equal what this gives; a test holds them together.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vantorelle {

struct SpecificationExample {
  std::string_view title;
  std::string_view toml;  // a whole specification that loads and validates
};

std::span<const SpecificationExample> specification_examples();

std::string specification_key_reference();

// Where the reference stands, relative to the root of the source tree.
inline constexpr std::string_view kKeyReferencePath = "docs/specification-keys.md";

}  // namespace vantorelle
