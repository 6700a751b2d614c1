// Printing a report as one JSON document, the form every `--json` flag asks for: rendered by the
// report's own writer, pretty-printed (two spaces per level, one member per line), then one
// newline. A rendering failure prints nothing and becomes the command's error.
#pragma once

#include <string>
#include <utility>

#include "console.hpp"
#include "error_chain.hpp"
#include "util/json_writer.hpp"

namespace vantorelle {

// `write` renders the report into the writer and returns a core Result.
template <typename Write>
AppResult<void> print_json_report(Write&& write) {
  std::string text;
  json::Writer writer(text, json::Style::Pretty);
  if (auto written = std::forward<Write>(write)(writer); !written) {
    return std::unexpected(AppError::from_core(written.error()));
  }
  print_out(text + "\n");
  return {};
}

}  // namespace vantorelle
