/*
 * Compares two tournament configurations by serializing each to a JSON value and walking both
 * trees together, recording one difference per path whose values differ. Objects are compared over
 * the sorted union of their keys and arrays index by index up to the longer length, so a member or
 * element on one side only gives a difference with the other side absent. Each difference's path
 * is a JSON Pointer built with escape_token, its category comes from the path's leading text, and
 * its values pass through redact_env_value, which parses that pointer back into tokens and masks
 * environment variables.
 */
#include "diagnostics/config_diff.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "config/json_writer.hpp"

namespace vantorelle {
namespace {

// Replaces any value found at or under an environment variable, whatever its type.
constexpr std::string_view kRedacted = "<redacted>";

// A key as one token of a JSON Pointer.
std::string escape_token(std::string_view key) {
  // Each character is escaped on its own: the key "a/b~c" becomes "a~1b~0c", which pointer_tokens
  // turns back into "a/b~c".
  std::string token;
  for (char c : key) {
    if (c == '~') {
      token += "~0";
    } else if (c == '/') {
      token += "~1";
    } else {
      token += c;
    }
  }
  return token;
}

// The keys and indexes a JSON Pointer names, unescaped.
std::vector<std::string> pointer_tokens(std::string_view path) {
  std::vector<std::string> tokens;
  // Each pass takes the token after one leading '/'; the empty root path yields no tokens. Only
  // "~0" and "~1" are unescaped, so "/a~1b/~2" gives "a/b" and "~2".
  while (path.starts_with('/')) {
    path.remove_prefix(1);
    auto end = std::min(path.find('/'), path.size());
    std::string token;
    for (size_t i = 0; i < end; ++i) {
      if (path[i] == '~' && i + 1 < end && (path[i + 1] == '0' || path[i + 1] == '1')) {
        token += path[++i] == '0' ? '~' : '/';
      } else {
        token += path[i];
      }
    }
    tokens.push_back(std::move(token));
    path.remove_prefix(end);
  }
  return tokens;
}

// Whether the tokens name a variable in the environment of an engine, kibitzer or `each` entry
// (or something inside one).
bool is_env_variable(const std::vector<std::string>& tokens) {
  // An `each` entry holds its env map directly ("/each/env/NAME", three tokens), while engine and
  // kibitzer entries hold it one level deeper ("/engine/0/env/NAME", four tokens).
  if (tokens.size() >= 3 && tokens[0] == "each") return tokens[1] == "env";
  bool listed = !tokens.empty() && (tokens[0] == "engine" || tokens[0] == "kibitzer");
  return listed && tokens.size() >= 4 && tokens[2] == "env";
}

// The push and pop around each recursion keep `tokens` equal to the path of the value being
// visited, so every node is tested against its full path and the caller's tokens are unchanged on
// return.
json::Value masked(std::vector<std::string>& tokens, const json::Value& value) {
  if (is_env_variable(tokens)) return json::Value::string(std::string(kRedacted));
  if (const auto* members = value.as_object()) {
    json::Value out = json::Value::object();
    for (const auto& member : *members) {
      tokens.push_back(member.key);
      out.insert(member.key, masked(tokens, member.value));
      tokens.pop_back();
    }
    return out;
  }
  if (const auto* elements = value.as_array()) {
    json::Value out = json::Value::array();
    for (size_t i = 0; i < elements->size(); ++i) {
      tokens.push_back(std::to_string(i));
      out.push_back(masked(tokens, (*elements)[i]));
      tokens.pop_back();
    }
    return out;
  }
  return value;
}

bool starts_with_any(std::string_view path, std::initializer_list<std::string_view> prefixes) {
  return std::ranges::any_of(prefixes, [&](std::string_view p) { return path.starts_with(p); });
}

bool is_metadata(std::string_view path) {
  return path == "/site" || path == "/event";
}

// Prefixes are tested on the text, and the first match wins.
std::string_view category_of(std::string_view path) {
  if (starts_with_any(path, {"/engine", "/each"})) return "engine";
  if (path.starts_with("/resources") || path == "/concurrency") return "resources";
  if (starts_with_any(path, {"/openings", "/variant"})) return "openings";
  if (path.starts_with("/output")) return "output";
  if (is_metadata(path)) return "metadata";
  return "tournament";
}

std::optional<json::Value> shown(const std::string& path, const json::Value* value) {
  // A nullptr marks a side where the path does not exist; it becomes an absent value, not JSON
  // null.
  if (value == nullptr) return std::nullopt;
  return redact_env_value(path, *value);
}

// The member of an object side named `key`, or nullptr.
const json::Value* member(const json::Value* side, std::string_view key) {
  return side == nullptr ? nullptr : side->find(key);
}

const json::Value* element(const json::Value* side, size_t index) {
  if (side == nullptr) return nullptr;
  const auto* elements = side->as_array();
  return elements != nullptr && index < elements->size() ? &(*elements)[index] : nullptr;
}

CoreError serializing_error(std::string_view side, const CoreError& error) {
  // An I/O error keeps its full display text, any other its bare text, prefixed with the side that
  // could not be serialized.
  const std::string& message = error.kind() == CoreError::Kind::Io ? error.display() : error.text();
  return CoreError::config(fmt::format("serializing {}: {}", side, message));
}

}  // namespace

Result<std::vector<ConfigDifference>> diff_run_configs(const TournamentConfig& baseline,
                                                       const TournamentConfig& current) {
  auto b = tournament_config_to_json_value(baseline);
  if (!b) return std::unexpected(serializing_error("baseline", b.error()));
  auto c = tournament_config_to_json_value(current);
  if (!c) return std::unexpected(serializing_error("current", c.error()));
  std::vector<ConfigDifference> out;
  // The empty path stands for the root; each level below appends "/key" or "/index".
  diff_config_values("", &*b, &*c, out);
  return out;
}

void diff_config_values(const std::string& path, const json::Value* baseline,
                        const json::Value* current, std::vector<ConfigDifference>& out) {
  if (baseline == nullptr && current == nullptr) return;
  // Equal subtrees, or two missing sides, add nothing, which also stops the descent at the highest
  // equal level.
  if (baseline != nullptr && current != nullptr && *baseline == *current) return;
  const auto* b_members = baseline != nullptr ? baseline->as_object() : nullptr;
  const auto* c_members = current != nullptr ? current->as_object() : nullptr;
  if (b_members != nullptr && c_members != nullptr) {
    std::vector<std::string_view> keys;
    for (const auto& m : *b_members) keys.push_back(m.key);
    for (const auto& m : *c_members) keys.push_back(m.key);
    // Sorting and removing duplicates visits each key once, even when both sides have it, and
    // makes the order of differences independent of member order in either object.
    std::ranges::sort(keys);
    keys.erase(std::ranges::unique(keys).begin(), keys.end());
    for (std::string_view key : keys) {
      diff_config_values(path + "/" + escape_token(key), member(baseline, key),
                         member(current, key), out);
    }
    return;
  }
  const auto* b_elements = baseline != nullptr ? baseline->as_array() : nullptr;
  const auto* c_elements = current != nullptr ? current->as_array() : nullptr;
  if (b_elements != nullptr && c_elements != nullptr) {
    // Indexes past the shorter array get nullptr from element(), so [1,2] against [1,2,3] yields
    // only "/2" with no baseline value; elements are matched by position, so one removed in the
    // middle shows as changes to every later index.
    size_t longer = std::max(b_elements->size(), c_elements->size());
    for (size_t i = 0; i < longer; ++i) {
      diff_config_values(path + "/" + std::to_string(i), element(baseline, i), element(current, i),
                         out);
    }
    return;
  }
  // Reached for scalars and for sides of different kinds (object against array, scalar or
  // missing), which are reported whole at this path. Output and metadata paths are still recorded,
  // but are marked as not affecting performance.
  bool relevant = !path.starts_with("/output") && !is_metadata(path);
  out.push_back({path, std::string(category_of(path)), relevant, shown(path, baseline),
                 shown(path, current)});
}

json::Value redact_env_value(std::string_view path, const json::Value& value) {
  auto tokens = pointer_tokens(path);
  return masked(tokens, value);
}

void write_config_difference_json(json::Writer& w, const ConfigDifference& difference) {
  w.begin_object();
  w.key("path").string(difference.path);
  w.key("category").string(difference.category);
  w.key("performance_relevant").boolean(difference.performance_relevant);
  // Left out, not written as null, when that side lacks the path.
  if (difference.baseline) w.key("baseline").value(*difference.baseline);
  if (difference.current) w.key("current").value(*difference.current);
  w.end_object();
}

}  // namespace vantorelle
