// The backup manifest: its written form, the reader's refusals and the rules for path texts.
#include "backup/manifest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantorelle {
namespace {

// A 64-character digest, the length of a hexadecimal SHA-256; the array-form read below shows the
// reader also accepts a one-letter digest, so the length is not checked on reading.
const std::string kDigest(64, 'a');

TEST(BackupManifest, WrittenFormReadsBack) {
  // The second path holds double quotes, so the written form must escape them as \" inside the
  // JSON string, and its byte count of 0 checks that zero is written as a plain number.
  BackupManifest manifest{
      1, "Vantorelle", "0.2.0-rc.1", {{"config.toml", 12, kDigest}, {"sub/\"q\".txt", 0, kDigest}}};
  const std::string text = render_backup_manifest(manifest);
  // The written form is fixed byte for byte: two-space indentation, keys in declaration order, one
  // key per line, entries in the order given, and a newline after the closing brace.
  EXPECT_EQ(text,
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"product\": \"Vantorelle\",\n"
            "  \"product_version\": \"0.2.0-rc.1\",\n"
            "  \"files\": [\n"
            "    {\n"
            "      \"path\": \"config.toml\",\n"
            "      \"bytes\": 12,\n"
            "      \"sha256\": \"" +
                kDigest +
                "\"\n"
                "    },\n"
                "    {\n"
                "      \"path\": \"sub/\\\"q\\\".txt\",\n"
                "      \"bytes\": 0,\n"
                "      \"sha256\": \"" +
                kDigest +
                "\"\n"
                "    }\n"
                "  ]\n"
                "}\n");
  // Reading the rendered text back must give an equal manifest, so the quote escaping and both
  // byte counts survive the round trip.
  EXPECT_EQ(read_backup_manifest(text), manifest);

  BackupManifest empty{1, "Vantorelle", "x", {}};
  const std::string empty_text = render_backup_manifest(empty);
  // An empty file list is written as [] on the key's own line rather than as an opened and closed
  // block; only that fragment is searched for.
  EXPECT_NE(empty_text.find("\"files\": []\n"), std::string::npos) << empty_text;
  EXPECT_EQ(read_backup_manifest(empty_text), empty);
  // The array form of both records.
  EXPECT_EQ(read_backup_manifest(R"([1, "Vantorelle", "x", [["a", 1, "d"]]])"),
            (BackupManifest{1, "Vantorelle", "x", {{"a", 1, "d"}}}));
}

TEST(BackupManifest, ReaderRefusesWhatIsNotTheFormat) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const std::string entry = R"({"path": "a", "bytes": 1, "sha256": "d"})";
  // Each expected error holds the reader's exact wording and its line and column. Arrays of the
  // wrong length differ in how they are reported: the three-element manifest array is refused by
  // its length against the 4 elements it needs, while a fifth element is reported as trailing
  // characters.
  const Case cases[] = {
      {"unknown_key",
       R"({"schema_version": 1, "comment": "x", "product": "Vantorelle", "product_version": "v", "files": []})",
       "unknown field `comment`, expected one of `schema_version`, `product`, `product_version`, "
       "`files` at line 1 column 31"},
      {"unknown_key_in_entry",
       R"({"schema_version": 1, "product": "P", "product_version": "v", "files": [{"path": "a", "mode": 1}]})",
       "unknown field `mode`, expected one of `path`, `bytes`, `sha256` at line 1 column 92"},
      {"missing_key", R"({"schema_version": 1, "product": "P", "files": []})",
       "missing field `product_version` at line 1 column 49"},
      {"duplicate_key", R"({"schema_version": 1, "schema_version": 1})",
       "duplicate field `schema_version` at line 1 column 38"},
      {"null_version",
       R"({"schema_version": null, "product": "P", "product_version": "v", "files": []})",
       "invalid type: unit value, expected u32 at line 1 column 23"},
      {"bytes_as_text",
       R"({"schema_version": 1, "product": "P", "product_version": "v", "files": [{"path": "a", "bytes": "1", "sha256": "d"}]})",
       "invalid type: string \"1\", expected u64 at line 1 column 98"},
      {"entry_not_a_record",
       R"({"schema_version": 1, "product": "P", "product_version": "v", "files": [5]})",
       "invalid type: integer `5`, expected struct BackupFile at line 1 column 73"},
      {"short_array", R"([1, "P", "v"])",
       "invalid length 3, expected struct BackupManifest with 4 elements at line 1 column 12"},
      {"long_array", R"([1, "P", "v", [], 5])", "trailing characters at line 1 column 19"},
      {"short_entry_array", R"([1, "P", "v", [["a", 1]]])",
       "invalid length 2, expected struct BackupFile with 3 elements at line 1 column 22"},
      {"text_after_value", "{} x", "trailing characters at line 1 column 4"},
  };
  // Every case must be refused, and its whole error text must match, so any change to the wording
  // or to the reported position shows up here.
  for (const Case& c : cases) {
    auto read = read_backup_manifest(c.text);
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_EQ(read.error().to_string(), c.error) << c.name;
  }
}

// Refused texts: empty, a backslash, a leading slash or double slash, a drive-letter prefix such
// as C:a or z:, a leading "." name, and any ".." name.
TEST(BackupManifest, PathTextSafety) {
  const char* unsafe[] = {"",   "a\\b", "/a",  "//server/share/a", "C:a", "z:", "./a", "a/../b",
                          "..", ".",    "a/.."};
  for (const char* text : unsafe) EXPECT_EQ(safe_manifest_path(text), std::nullopt) << text;
  struct Safe {
    const char* text;
    RelativePath names;
  };
  // Accepted texts are split at '/'. Empty names from doubled or trailing slashes and inner "."
  // names are dropped, so "a//b", "a/./b" and "a/b" all give {"a","b"}. A name that only starts
  // with a dot, "...", or a colon after the first name passes unchanged.
  const Safe safe[] = {
      {"a/b", {"a", "b"}}, {"a//b", {"a", "b"}}, {"a/./b", {"a", "b"}},
      {"a/", {"a"}},       {"...", {"..."}},     {"a/.b/c:d", {"a", ".b", "c:d"}},
  };
  for (const Safe& s : safe) EXPECT_EQ(safe_manifest_path(s.text), s.names) << s.text;
}

// Comparing whole texts would put "a-b/x" before "a/x", because '-' (0x2D) is below '/' (0x2F).
// Comparing name by name puts {"a","x"} first, since "a" is a prefix of "a-b". "B" (0x42) sorts
// before every lowercase name, a path comes before its own longer paths, and "a-b" precedes
// "a.txt" because '-' is below '.'.
TEST(BackupManifest, EntriesSortNameByNameBytewise) {
  std::vector<RelativePath> paths = {{"a.txt"}, {"a-b", "x"}, {"a", "x"}, {"B"}, {"a", "b"}, {"a"}};
  std::ranges::sort(paths, backup_path_less);
  EXPECT_EQ(paths, (std::vector<RelativePath>{
                       {"B"}, {"a"}, {"a", "b"}, {"a", "x"}, {"a-b", "x"}, {"a.txt"}}));
}

TEST(BackupManifest, PathTextOfNamesThatCannotBeWritten) {
  // Names are joined with '/'.
  EXPECT_EQ(manifest_path_text({"dir", "file"}), "dir/file");
  // A name ending in byte 0xFF is not valid UTF-8. The error message shows that byte replaced by
  // U+FFFD, whose UTF-8 bytes are the ones in the expected text.
  auto not_utf8 = manifest_path_text({"dir", "bad\xff"});
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().message, "backup path is not UTF-8: dir/bad\xEF\xBF\xBD");
  // A ".." name is refused even though it arrives already split into names, so these checks do not
  // rely on the names coming from safe_manifest_path.
  auto parent = manifest_path_text({"dir", ".."});
  ASSERT_FALSE(parent);
  EXPECT_EQ(parent.error().message, "backup path is not relative: dir/..");
}

}  // namespace
}  // namespace vantorelle
