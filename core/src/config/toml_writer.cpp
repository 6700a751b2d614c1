/*
 * Writes a TournamentConfig as TOML text by walking its record fields at compile time.
 * TomlWriter::table writes a header, then one line for each scalar, list or present optional
 * field, and then recurses into nested records, lists of records and maps as sub-tables, all
 * appending to the one string `out`. A path with no UTF-8 text is written as nothing and noted in
 * `bad_path`. tournament_config_to_toml checks that flag only after the whole walk and then
 * returns an error in place of the text.
 */
#include "config/toml_writer.hpp"

#include <fmt/format.h>

#include <string_view>
#include <type_traits>
#include <vector>

#include "config/record_fields.hpp"
#include "platform/path_text.hpp"
#include "util/toml_write.hpp"

namespace vantorelle {
namespace {

using TablePath = std::vector<std::string_view>;

// A table's header: "[a.b]", or "[[a.b]]" for an element of an array of tables.
enum class Header { Table, ArrayElement };

// A table's key lines are written before its sub-tables, and every table is written whole before
// the walk of its parent goes on.
class TomlWriter {
 public:
  std::string out;
  // Once set, it stays set for the rest of the walk.
  bool bad_path = false;

  template <ModelRecord Record>
  void table(const TablePath& path, Header kind, const Record& record) {
    // The root is called with an empty path, so it gets no header and its key lines open the text.
    if (!path.empty()) header(path, kind);
    // Two passes over the fields: all key lines come first, because in TOML a key line written
    // after a sub-table header would belong to that sub-table.
    for_each_field(record, [&](std::string_view key, const auto& value) { key_line(key, value); });
    for_each_field(record,
                   [&](std::string_view key, const auto& value) { sub_tables(path, key, value); });
  }

 private:
  void header(const TablePath& path, Header kind) {
    const bool array_element = kind == Header::ArrayElement;
    // The leading newline leaves the empty line before each header, since the line before it
    // already ended with '\n'.
    out += array_element ? "\n[[" : "\n[";
    for (size_t i = 0; i < path.size(); ++i) {
      if (i > 0) out += '.';
      // append_key writes each segment of the dotted path as a TOML key, e.g. path {"output",
      // "pgn"} gives "[output.pgn]".
      toml::append_key(out, path[i]);
    }
    out += array_element ? "]]\n" : "]\n";
  }

  template <typename T>
  void key_line(std::string_view key, const T& value) {
    if constexpr (OptionalMember<T>) {
      // An empty optional writes nothing, so keys whose values hold nothing are left out of the
      // text; a present one is written as its content.
      if (value) key_line(key, *value);
    } else if constexpr (ModelRecord<T> || MapMember<T>) {
      // written as a table of its own
    } else if constexpr (RecordList<T>) {
      // An empty list of tables has no header to stand under.
      if (value.empty()) {
        toml::append_key(out, key);
        out += " = []\n";
      }
    } else {
      // Every remaining field type is a single value written on one line; append_value decides how
      // it is spelled.
      put_line(key, value);
    }
  }

  template <typename T>
  void put_line(std::string_view key, const T& value) {
    toml::append_key(out, key);
    out += " = ";
    append_value(value);
    out += '\n';
  }

  template <typename T>
  void sub_tables(const TablePath& path, std::string_view key, const T& value) {
    TablePath inner = path;
    inner.push_back(key);
    if constexpr (OptionalMember<T>) {
      // This recurses with `path`, not `inner`, because the call appends `key` again itself;
      // passing `inner` would repeat the key in the header.
      if (value) sub_tables(path, key, *value);
    } else if constexpr (ModelRecord<T>) {
      table(inner, Header::Table, value);
    } else if constexpr (RecordList<T>) {
      // Each element gets its own "[[a.b]]" header. An empty list has no elements here and was
      // already written by key_line as `key = []`.
      for (const auto& element : value) table(inner, Header::ArrayElement, element);
    } else if constexpr (MapMember<T>) {
      // A map becomes a header followed by one `name = value` line per entry, in the map's own
      // iteration order.
      header(inner, Header::Table);
      for (const auto& [name, entry] : value) put_line(name, entry);
    }
  }

  template <typename T>
  void append_value(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
      // bool is tested before the integral branch because bool is itself an integral type and
      // would otherwise print as 1 or 0.
      out += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
      out += fmt::format("{}", value);
    } else if constexpr (std::is_same_v<T, double>) {
      toml::append_float(out, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
      toml::append_string(out, value);
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
      append_path(value);
    } else if constexpr (SpelledEnum<T>) {
      toml::append_string(out, spelling(value));
    } else if constexpr (ListMember<T>) {
      out += '[';
      for (size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ", ";
        append_value(value[i]);
      }
      out += ']';
    } else {
      // Any field type not handled above stops compilation here; OptionValue is a variant, and
      // each of its alternatives goes back through append_value.
      static_assert(std::is_same_v<T, OptionValue>);
      std::visit([&](const auto& option) { append_value(option); }, value);
    }
  }

  void append_path(const std::filesystem::path& path) {
    const std::string* text = path_utf8_text(path);
    bad_path = bad_path || text == nullptr;
    if (text != nullptr) toml::append_string(out, *text);
  }
};

}  // namespace

Result<std::string> tournament_config_to_toml(const TournamentConfig& config) {
  TomlWriter writer;
  writer.table({}, Header::Table, config);
  // A single non-UTF-8 path anywhere in the record fails the whole write.
  if (writer.bad_path) return std::unexpected(path_not_utf8_error());
  return std::move(writer.out);
}

}  // namespace vantorelle
