#include "config/key_tables.hpp"

#include <fmt/format.h>

#include "config/record_fields.hpp"

namespace vantorelle {
namespace {

class TableWalk {
 public:
  explicit TableWalk(std::string_view key) : key_(key) {}

  // The tables below `Record`, whose own header is `header` (empty for the top level) and whose
  // keys are reached through `dotted`.
  template <ModelRecord Record>
  void record(const std::string& header, const std::string& dotted) {
    for_each_key<Record>([&](const auto& declared) { key(declared, header, dotted); });
  }

  std::vector<std::string> found() && { return std::move(found_); }

 private:
  // Kept out of line, so that the fold over a large record stays a row of calls.
  template <typename Declared>
  [[gnu::noinline]] void key(const Declared& declared, const std::string& header,
                             const std::string& dotted) {
    using Value = typename Declared::Value;
    if (!header.empty() && declared.name == key_) found_.push_back(header);
    const std::string path =
        dotted.empty() ? std::string(declared.name) : fmt::format("{}.{}", dotted, declared.name);
    if constexpr (ModelRecord<Value>) {
      record<Value>(fmt::format("[{}]", path), path);
    } else if constexpr (RecordList<Value>) {
      record<typename Value::value_type>(fmt::format("[[{}]]", path), path);
    }
  }

  std::string_view key_;
  std::vector<std::string> found_;
};

}  // namespace

std::vector<std::string> tables_declaring(std::string_view key) {
  TableWalk walk(key);
  walk.record<TournamentConfig>("", "");
  return std::move(walk).found();
}

}  // namespace vantorelle
