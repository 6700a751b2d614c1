/*
 * Writes and reads the JSON form of a GitBuildRecord. Serializing emits the members in a fixed
 * order, adding the artifact's size and digest only when present; reading parses the text, opens a
 * RecordReader over kBuildRecordFields and takes each member by its index in that table, so the
 * table, the indexes below and the record's member order must stay in step.
 */
#include "gittest/build_record.hpp"

#include <array>

#include "platform/path_text.hpp"
#include "util/json_decode.hpp"

namespace vantorelle {
namespace {

// Each name's position here is the index passed to required or optional when reading; inserting or
// reordering a name shifts every index after it.
constexpr std::array<std::string_view, 13> kBuildRecordFields = {
    "requested_ref", "commit",           "worktree",       "artifact",   "command",
    "args",          "environment_keys", "cached",         "elapsed_ms", "stdout_tail",
    "stderr_tail",   "artifact_size",    "artifact_sha256"};

void write_strings(json::Writer& w, const std::vector<std::string>& items) {
  w.begin_array();
  for (const auto& item : items) w.string(item);
  w.end_array();
}

json::Expected<std::vector<std::string>> read_strings(const json::Value& v) {
  return json::read_sequence(v, json::read_string);
}

}  // namespace

Result<void> serialize_git_build_record(json::Writer& w, const GitBuildRecord& record) {
  const std::string* worktree = path_utf8_text(record.worktree);
  const std::string* artifact = path_utf8_text(record.artifact);
  // Checked before anything is written, so a path that is not UTF-8 leaves the writer untouched.
  if (worktree == nullptr || artifact == nullptr) return std::unexpected(path_not_utf8_error());
  w.begin_object()
      .key("requested_ref")
      .string(record.requested_ref)
      .key("commit")
      .string(record.commit)
      .key("worktree")
      .string(*worktree)
      .key("artifact")
      .string(*artifact)
      .key("command")
      .string(record.command)
      .key("args");
  // Both lists are written as arrays of strings in their stored order.
  write_strings(w, record.args);
  w.key("environment_keys");
  write_strings(w, record.environment_keys);
  w.key("cached")
      .boolean(record.cached)
      .key("elapsed_ms")
      .unsigned_integer(record.elapsed_ms)
      .key("stdout_tail")
      .string(record.stdout_tail)
      .key("stderr_tail")
      .string(record.stderr_tail);
  // Absent members are left out rather than written as null, which the optional reads at 645 and
  // 646 accept.
  if (record.artifact_size) w.key("artifact_size").unsigned_integer(*record.artifact_size);
  if (record.artifact_sha256) w.key("artifact_sha256").string(*record.artifact_sha256);
  w.end_object();
  return {};
}

json::Expected<GitBuildRecord> read_git_build_record(std::string_view bytes) {
  auto value = json::parse(bytes);
  if (!value) return std::unexpected(std::move(value.error()));
  auto reader = json::RecordReader::open(*value, "struct GitBuildRecord", kBuildRecordFields,
                                         json::RecordReader::ShortArray::OptionalToo);
  if (!reader) return std::unexpected(std::move(reader.error()));
  GitBuildRecord record;
  auto requested_ref = reader->required(0, json::read_string);
  auto commit = reader->required(1, json::read_string);
  auto worktree = reader->required(2, json::read_string);
  auto artifact = reader->required(3, json::read_string);
  auto command = reader->required(4, json::read_string);
  auto args = reader->required(5, read_strings);
  auto environment_keys = reader->required(6, read_strings);
  auto cached = reader->required(7, json::read_bool);
  auto elapsed_ms = reader->required(8, json::read_u64);
  auto stdout_tail = reader->required(9, json::read_string);
  auto stderr_tail = reader->required(10, json::read_string);
  auto artifact_size = reader->optional(11, json::read_u64);
  auto artifact_sha256 = reader->optional(12, json::read_string);
  // The required values are dereferenced only after finish succeeds, which the code takes to mean
  // every required read succeeded.
  if (auto done = reader->finish(); !done) return std::unexpected(std::move(done.error()));
  // The worktree and artifact strings become paths here; the two optional members are passed on as
  // they came, empty when absent.
  return GitBuildRecord{*requested_ref, *commit,      *worktree,         *artifact,
                        *command,       *args,        *environment_keys, *cached,
                        *elapsed_ms,    *stdout_tail, *stderr_tail,      artifact_size,
                        artifact_sha256};
}

}  // namespace vantorelle
