/*
 * Reads a build spec from TOML through a field table and derives its cache key by hashing a fixed
 * JSON rendering of every member.
 */
#include "gittest/build_spec.hpp"

#include <fmt/format.h>

#include <array>

#include "config/table_reader.hpp"
#include "util/fnv.hpp"
#include "util/json_writer.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// cmd and artifact must be present; args, env and timeout_seconds may be absent.
constexpr auto kBuildSpecFields = std::to_array<FieldSpec<BuildSpec>>({
    required_field<&BuildSpec::cmd, read_string>("cmd"),
    field<&BuildSpec::args, read_sequence<read_string>>("args"),
    field<&BuildSpec::env, read_map<read_string>>("env"),
    required_field<&BuildSpec::artifact, read_path>("artifact"),
    field<&BuildSpec::timeout_seconds, read_u64>("timeout_seconds"),
});

constexpr RecordDescriptor<BuildSpec> kBuildSpecDescriptor{"BuildSpec", kBuildSpecFields};

}  // namespace

template <>
const RecordDescriptor<BuildSpec>& descriptor_of<BuildSpec>() {
  return kBuildSpecDescriptor;
}

std::expected<BuildSpec, std::string> parse_build_spec(std::string_view text) {
  auto document = toml::parse(text);
  // Both parse and read errors are rendered against the original text, so the message can point
  // into it.
  if (!document) return std::unexpected(toml::render_error(text, document.error()));
  auto spec = read_table<BuildSpec>(*document);
  if (!spec) return std::unexpected(toml::render_error(text, spec.error()));
  return std::move(*spec);
}

std::string build_spec_key(const BuildSpec& spec) {
  std::string text;
  json::Writer w(text);
  w.begin_object().key("cmd").string(spec.cmd).key("args").begin_array();
  for (const auto& arg : spec.args) w.string(arg);
  w.end_array().key("env").begin_object();
  // Environment entries are written in the map's own iteration order, so the same spec always
  // renders the same text.
  for (const auto& [name, value] : spec.env) w.key(name).string(value);
  w.end_object()
      .key("artifact")
      .string(utf8_lossy(spec.artifact.native()))
      .key("timeout_seconds")
      .unsigned_integer(spec.timeout_seconds)
      .end_object();
  // The 64-bit hash is printed as 16 zero-padded hexadecimal digits: a hash of 0xab gives
  // 00000000000000ab.
  return fmt::format("{:016x}", fnv1a_64(text));
}

}  // namespace vantorelle
