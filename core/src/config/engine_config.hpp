// One engine entry as written: an element of `engine` or `kibitzer`, or the `each` template.
//
// Every single-valued key is optional so that `each` can supply it; the four collections are
// empty when absent. Defaults, names and checks of meaning come later, when an entry is resolved
// into an engine profile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/enums.hpp"
#include "config/table_reader.hpp"
#include "util/toml.hpp"

namespace vantorelle {

// The value of one engine option: a boolean, a signed 64-bit integer or a string, in that order.
using OptionValue = std::variant<bool, int64_t, std::string>;

// "true"/"false", the decimal integer, or the string's characters as stored.
std::string fmt_option_value(const OptionValue& value);

struct EngineConfig {
  std::optional<std::string> name{};
  std::optional<std::string> cmd{};
  std::optional<std::filesystem::path> dir{};
  std::vector<std::string> args{};
  std::map<std::string, std::string> env{};  // ascending byte order of the variable names
  std::optional<Proto> proto{};
  std::optional<std::string> tc{};
  std::optional<double> st{};
  std::optional<uint64_t> delay{};
  std::optional<uint64_t> bronstein{};
  std::optional<bool> hourglass{};
  std::optional<uint32_t> depth{};
  std::optional<uint64_t> nodes{};
  std::optional<bool> ponder{};
  std::map<std::string, OptionValue> option{};  // ascending byte order of the option names
  std::vector<std::string> init{};
  std::optional<RestartMode> restart{};
  std::optional<uint64_t> timemargin{};
  std::optional<uint64_t> overhead{};
  std::optional<std::filesystem::path> book{};
  std::optional<uint32_t> book_depth{};
  std::optional<bool> whitepov{};
  std::optional<bool> trust{};
  std::optional<uint64_t> start_timeout{};
  std::optional<uint64_t> stall_timeout{};
  std::optional<uint32_t> resource_threads{};
  std::optional<uint64_t> resource_memory_mb{};
  std::optional<ProcessPriority> priority{};

  friend bool operator==(const EngineConfig&, const EngineConfig&) = default;
};

// What the keys of an entry left out stand for, where the engine's profile needs a value: the key
// declarations show them in the key reference, and EngineProfile starts from them.
struct EntryDefaults {
  static constexpr Proto kProto = Proto::Uci;
  static constexpr RestartMode kRestart = RestartMode::Auto;
  static constexpr uint64_t kTimemarginMs = 0;
  static constexpr uint64_t kOverheadMs = 0;
  static constexpr uint32_t kBookDepth = 10;  // full moves, opening moves included
  static constexpr bool kPonder = false;
  static constexpr bool kWhitepov = false;
  static constexpr bool kTrust = false;
  static constexpr uint64_t kStartTimeoutMs = 10000;
  static constexpr uint64_t kStallTimeoutMs = 10000;
};

// Boolean, then an integer within the signed 64-bit range, then a string; anything else fails.
ReadResult<OptionValue> read_option_value(const toml::Value& value);

template <>
const RecordDescriptor<EngineConfig>& descriptor_of<EngineConfig>();

}  // namespace vantorelle
