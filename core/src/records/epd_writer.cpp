#include "records/epd_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "records/ending_text.hpp"
#include "records/record_file.hpp"
#include "util/fmt_instances.hpp"
#include "util/unicode.hpp"

namespace vantorelle {

std::string epd_line(const GameRecord& record) {
  std::string line;
  std::string_view fen = record.final_fen;
  for (int i = 0; i < 4; ++i) {
    std::string_view field = take_word(fen);
    if (field.empty()) break;
    if (!line.empty()) line += ' ';
    line += field;
  }
  const GameResult& result = record.result;
  // The ending may quote an engine's comment; a double quote in it would end the string early.
  std::string ending = ending_text(result);
  std::ranges::replace(ending, '"', '\'');
  fmt::format_to(std::back_inserter(line), " c0 \"{} {}\";\n", pgn_result(result.outcome), ending);
  return line;
}

Result<void> epd_result_line(const std::filesystem::path& path, const GameRecord& record) {
  return append_record_text(path, epd_line(record));
}

}  // namespace vantorelle
