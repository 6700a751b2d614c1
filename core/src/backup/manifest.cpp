/*
 * Reads and writes the backup manifest JSON, and converts between RelativePath name lists and the
 * "/"-joined path text the manifest stores. Reading parses the text, then read_closed_record
 * checks each record's keys against a fixed field list and passes each value, by field index, to a
 * lambda that stores it through store. The same helper serves the manifest and every file entry,
 * and accepts either an object or a positional array. Writing goes through json::Writer in the
 * same field order. manifest_path_text checks names on the way out and safe_manifest_path checks
 * text on the way in.
 */
#include "backup/manifest.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <span>

#include "util/read_messages.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// The position of each name is the field index the reader lambdas switch on, and also the element
// position in the array form, so the order must match those switches.
constexpr std::array<std::string_view, 4> kManifestFields = {"schema_version", "product",
                                                             "product_version", "files"};
constexpr std::array<std::string_view, 3> kFileFields = {"path", "bytes", "sha256"};

using FieldReader = std::function<json::Expected<void>(size_t field, const json::Value& value)>;

// Moves the position one column back so the error lands on the value's last character; a column of
// 0 is left alone rather than wrapped.
json::Position before_close(const json::Value& v) {
  json::Position p = v.end();
  if (p.column > 0) --p.column;
  return p;
}

// Moves the start position one column forward; it places the "trailing characters" error on the
// first surplus array element.
json::Position at_first_character(const json::Value& v) {
  json::Position p = v.start();
  ++p.column;
  return p;
}

// A record that admits only its own keys, each once, all of them. As an object its members are
// read in the order written, so the first fault in the text is the one reported; as an array,
// its values in field order.
json::Expected<void> read_closed_record(const json::Value& v, std::string_view expecting,
                                        std::span<const std::string_view> fields,
                                        const FieldReader& read_field) {
  // The array form needs exactly fields.size() elements. For example, a file entry given as ["a",
  // 3] reads two fields, then at i = 2 reports an invalid length of 2 against a struct of 3
  // elements, placed at the closing bracket.
  if (const json::Elements* items = v.as_array()) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i >= items->size()) {
        return std::unexpected(
            json::Error{read_messages::invalid_length(
                            i, read_messages::struct_with_elements(expecting, fields.size())),
                        before_close(v)});
      }
      if (auto read = read_field(i, (*items)[i]); !read) return read;
    }
    if (items->size() > fields.size()) {
      return std::unexpected(
          json::Error{"trailing characters", at_first_character((*items)[fields.size()])});
    }
    return {};
  }
  const json::Members* members = v.as_object();
  if (members == nullptr) return std::unexpected(json::invalid_type(v, expecting));
  // Marks each field as it is read, so a repeat is caught at its key and absent fields can be
  // found once the members are done.
  std::vector<bool> seen(fields.size(), false);
  for (const json::Member& m : *members) {
    auto field = std::ranges::find(fields, m.key);
    if (field == fields.end()) {
      return std::unexpected(json::Error{fmt::format("unknown field `{}`, expected {}", m.key,
                                                     read_messages::expected_names(fields)),
                                         m.key_end});
    }
    size_t index = static_cast<size_t>(field - fields.begin());
    if (seen[index]) {
      return std::unexpected(json::Error{read_messages::duplicate_field(m.key), m.key_end});
    }
    seen[index] = true;
    if (auto read = read_field(index, m.value); !read) return read;
  }
  // Missing fields are checked only after every member has been read, so an unknown or duplicate
  // key earlier in the text is reported first. Among missing fields, the first in field order is
  // named.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i]) {
      return std::unexpected(json::Error{read_messages::missing_field(fields[i]), before_close(v)});
    }
  }
  return {};
}

// Moves a successfully read value into its field, or passes the read error on unchanged so a
// lambda can return it directly.
template <typename T>
json::Expected<void> store(json::Expected<T> value, T& into) {
  if (!value) return std::unexpected(std::move(value.error()));
  into = std::move(*value);
  return {};
}

json::Expected<BackupFile> read_backup_file(const json::Value& v) {
  BackupFile file;
  auto read =
      read_closed_record(v, "struct BackupFile", kFileFields,
                         [&](size_t field, const json::Value& value) -> json::Expected<void> {
                           // The default branch is index 2 (sha256), because read_closed_record
                           // only passes indices below kFileFields.size().
                           switch (field) {
                             case 0:
                               return store(json::read_string(value), file.path);
                             case 1:
                               return store(json::read_u64(value), file.bytes);
                             default:
                               return store(json::read_string(value), file.sha256);
                           }
                         });
  if (!read) return std::unexpected(std::move(read.error()));
  return file;
}

// Matches a letter followed by a colon, such as "C:" or "c:x", so text like "c:dir/f" is refused
// as a drive path even on systems without drives.
bool is_drive_designator(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

}  // namespace

void serialize_backup_file(json::Writer& w, const BackupFile& file) {
  w.begin_object();
  w.key("path").string(file.path);
  w.key("bytes").unsigned_integer(file.bytes);
  w.key("sha256").string(file.sha256);
  w.end_object();
}

std::string render_backup_manifest(const BackupManifest& manifest) {
  std::string text;
  json::Writer w(text, json::Style::Pretty);
  w.begin_object();
  w.key("schema_version").unsigned_integer(manifest.schema_version);
  w.key("product").string(manifest.product);
  w.key("product_version").string(manifest.product_version);
  w.key("files").begin_array();
  for (const BackupFile& file : manifest.files) serialize_backup_file(w, file);
  w.end_array();
  w.end_object();
  // The writer ends at the closing brace, so the final line feed is added here.
  text += '\n';
  return text;
}

json::Expected<BackupManifest> read_backup_manifest(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  BackupManifest manifest;
  auto read = read_closed_record(*value, "struct BackupManifest", kManifestFields,
                                 [&](size_t field, const json::Value& v) -> json::Expected<void> {
                                   switch (field) {
                                     case 0:
                                       return store(json::read_u32(v), manifest.schema_version);
                                     case 1:
                                       return store(json::read_string(v), manifest.product);
                                     case 2:
                                       return store(json::read_string(v), manifest.product_version);
                                     // The default branch is index 3, the files array, and each
                                     // element is read as a closed BackupFile record.
                                     default:
                                       return store(json::read_sequence(v, read_backup_file),
                                                    manifest.files);
                                   }
                                 });
  if (!read) return std::unexpected(std::move(read.error()));
  return manifest;
}

BackupResult<std::string> convert_manifest_component(std::string_view name,
                                                     const RelativePath& whole) {
  // A name containing '/' is refused because, once joined, it would read back as several names.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return std::unexpected(
        BackupError{fmt::format("backup path is not relative: {}", relative_path_display(whole))});
  }
  if (!is_valid_utf8(name)) {
    return std::unexpected(
        BackupError{fmt::format("backup path is not UTF-8: {}", relative_path_display(whole))});
  }
  return std::string(name);
}

BackupResult<std::string> manifest_path_text(const RelativePath& path) {
  std::string text;
  for (const std::string& name : path) {
    auto converted = convert_manifest_component(name, path);
    if (!converted) return std::unexpected(std::move(converted.error()));
    // The separator goes only between names, so a single name has none and an empty path gives
    // empty text.
    if (!text.empty()) text += '/';
    text += *converted;
  }
  return text;
}

std::optional<RelativePath> safe_manifest_path(std::string_view text) {
  // Backslashes are refused outright rather than treated as separators.
  if (text.empty() || text.find('\\') != std::string_view::npos) return std::nullopt;
  if (text.front() == '/' || is_drive_designator(text)) return std::nullopt;
  RelativePath names;
  bool first = true;
  // Using <= lets the last segment run to text.size(). For example, "a/./b/" gives "a", then "."
  // (skipped, since it is not first), then "b", then an empty name (skipped); start then becomes
  // size + 1 and the loop ends with {"a", "b"}.
  for (size_t start = 0; start <= text.size();) {
    size_t end = std::min(text.find('/', start), text.size());
    std::string_view name = text.substr(start, end - start);
    if (name == "..") return std::nullopt;
    // Only a "." in first position is refused, so "./a" fails while "a/./b" passes.
    if (name == ".") {
      if (first) return std::nullopt;
    } else if (!name.empty()) {
      names.emplace_back(name);
    }
    first = false;
    start = end + 1;
  }
  if (names.empty()) return std::nullopt;
  return names;
}

bool backup_path_less(const RelativePath& a, const RelativePath& b) {
  // Each name is compared as a std::string, whose ordering compares bytes as unsigned char, so
  // names with bytes above 0x7F sort after ASCII ones; {"a"} sorts before {"a", "b"} because it
  // runs out first.
  return std::ranges::lexicographical_compare(a, b);
}

std::string relative_path_display(const RelativePath& path) {
  std::string text;
  for (const std::string& name : path) {
    if (!text.empty()) text += '/';
    // Invalid UTF-8 is replaced rather than refused, so this is for display only and cannot be
    // parsed back into the same names.
    append_utf8_lossy(text, name);
  }
  return text;
}

}  // namespace vantorelle
