/*
 * Builds a JSON tree from a TournamentConfig, with JsonBuilder::value choosing a conversion by
 * each member's type and recursing through optionals, lists, maps, records and option variants.
 * The key order sets the two entry points apart: the value tree inserts object keys sorted by
 * bytes, while the compact rendering keeps insertion order. A path that is not UTF-8 does not stop
 * the walk. It becomes null and sets bad_path, which build checks afterwards to return an error
 * instead of the tree.
 */
#include "config/json_writer.hpp"

#include <type_traits>
#include <variant>

#include "color.hpp"
#include "config/record_fields.hpp"
#include "platform/path_text.hpp"

namespace vantorelle {
namespace {

// Declaration keeps keys in insertion order; Bytes inserts each key at its sorted place.
enum class KeyOrder { Declaration, Bytes };

class JsonBuilder {
 public:
  explicit JsonBuilder(KeyOrder order) : order_(order) {}

  // Set by path() and never reset, so each builder serves one build.
  bool bad_path = false;

  template <typename T>
  json::Value value(const T& v) {
    // An unset optional becomes null; a set one is converted as its held type.
    if constexpr (OptionalMember<T>) {
      return v ? value(*v) : json::Value();
    } else if constexpr (std::is_same_v<T, bool>) {
      return json::Value::boolean(v);
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
      return json::Value::unsigned_integer(v);
    } else if constexpr (std::is_integral_v<T>) {
      return json::Value::integer(v);
    } else if constexpr (std::is_same_v<T, double>) {
      // NaN and the infinities have no JSON spelling, so they become null.
      return std::isfinite(v) ? json::Value::number(v) : json::Value();
    } else if constexpr (std::is_same_v<T, std::string>) {
      return json::Value::string(v);
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
      return path(v);
    } else if constexpr (std::is_same_v<T, InitialColor>) {
      // This case is tested before SpelledEnum, so InitialColor is written as its colour's name.
      return json::Value::string(std::string(color_name(as_color(v))));
    } else if constexpr (SpelledEnum<T>) {
      return json::Value::string(std::string(spelling(v)));
    } else if constexpr (ListMember<T>) {
      json::Elements items;
      for (const auto& item : v) items.push_back(value(item));
      return json::Value::array(std::move(items));
    } else if constexpr (MapMember<T>) {
      json::Value object = json::Value::object();
      for (const auto& [key, item] : v) put(object, key, value(item));
      return object;
    } else if constexpr (ModelRecord<T>) {
      json::Value object = json::Value::object();
      for_each_field(v, [&](std::string_view key, const auto& item) {
        put(object, std::string(key), value(item));
      });
      return object;
    } else {
      // The only type left is OptionValue; the visit converts whichever alternative it holds.
      static_assert(std::is_same_v<T, OptionValue>);
      return std::visit([&](const auto& option) { return value(option); }, v);
    }
  }

 private:
  // `initial-color` is written as the colour it names.
  static Color as_color(InitialColor color) {
    return color == InitialColor::White ? Color::White : Color::Black;
  }

  json::Value path(const std::filesystem::path& p) {
    const std::string* text = path_utf8_text(p);
    if (text == nullptr) {
      bad_path = true;
      return json::Value();
    }
    return json::Value::string(*text);
  }

  void put(json::Value& object, std::string key, json::Value item) const {
    if (order_ == KeyOrder::Bytes) {
      object.insert_sorted(std::move(key), std::move(item));
    } else {
      object.insert(std::move(key), std::move(item));
    }
  }

  KeyOrder order_;
};

Result<json::Value> build(const TournamentConfig& config, KeyOrder order) {
  JsonBuilder builder(order);
  json::Value tree = builder.value(config);
  // The tree built so far is discarded; the error is the only result.
  if (builder.bad_path) return std::unexpected(path_not_utf8_error());
  return tree;
}

}  // namespace

Result<json::Value> tournament_config_to_json_value(const TournamentConfig& config) {
  return build(config, KeyOrder::Bytes);
}

Result<void> tournament_config_to_json(const TournamentConfig& config, std::string& out) {
  auto tree = build(config, KeyOrder::Declaration);
  if (!tree) return std::unexpected(std::move(tree).error());
  // Nothing is written until the whole tree is built, so a failed build leaves `out` untouched.
  json::Writer(out).value(*tree);
  return {};
}

}  // namespace vantorelle
