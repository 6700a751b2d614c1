// The record of one successful build of one commit under one build spec, kept in the build cache
// and copied into the git-test report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "util/json_reader.hpp"
#include "util/json_writer.hpp"

namespace vantorelle {

struct GitBuildRecord {
  std::string requested_ref;
  std::string commit;
  std::filesystem::path worktree;
  std::filesystem::path artifact;
  std::string command;
  std::vector<std::string> args;
  std::vector<std::string> environment_keys;  // names only, ascending
  bool cached = false;
  uint64_t elapsed_ms = 0;
  std::string stdout_tail;
  std::string stderr_tail;
  // What the build left at `artifact`, so that a file changed since is not taken for it. Records
  // written before these were kept have neither.
  std::optional<uint64_t> artifact_size;
  std::optional<std::string> artifact_sha256;  // 64 lower-case hexadecimal digits

  friend bool operator==(const GitBuildRecord&, const GitBuildRecord&) = default;
};

// The members in declaration order, as one object; the artifact's size and digest only when
// known. Fails when a path is not UTF-8.
Result<void> serialize_git_build_record(json::Writer& w, const GitBuildRecord& record);

// Every member required and none null, except the artifact's size and digest, which older
// records lack; unknown members are skipped.
json::Expected<GitBuildRecord> read_git_build_record(std::string_view bytes);

}  // namespace vantorelle
