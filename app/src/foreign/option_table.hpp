// Every option of the two foreign command lines, one row each: its name, the dialects that have
// it, how many values it takes, and either what it does to the translation or why it is refused.
// A name missing from the table, or present only for the other dialect, is unknown.
#pragma once

#include <cstdint>
#include <string_view>

#include "error_chain.hpp"
#include "foreign/compat_values.hpp"
#include "foreign/dialect.hpp"
#include "foreign/translation_state.hpp"

namespace vantorelle {

enum class Dialects : uint8_t { Cutechess = 1, Fastchess = 2, Both = 3 };

// How many values follow the option; the count is checked before the handler runs.
enum class Arity {
  Switch,     // none: whatever follows is ignored
  One,        // exactly one
  AtMostOne,  // none or one
  Items,      // key=value items only
  Any,        // the handler reads them (engine parameters, file lists)
};

using OptionHandler = AppResult<void> (*)(const CompatOption& option, TranslationState& state);

struct ForeignOption {
  std::string_view name;
  Dialects dialects;
  Arity arity;
  OptionHandler handler = nullptr;  // nothing for a refused option
  std::string_view refusal{};       // why it is refused
};

// The row of `name` in `dialect`, or nothing when the dialect has no such option.
const ForeignOption* find_foreign_option(CompatDialect dialect, std::string_view name);

// Whether the option is fastchess's -config with discard=true, which drops every option written
// before it: a line that names its engines before it has none left.
bool discards_earlier_options(const CompatOption& option);

// Applies one option of the line: a refusal ends the translation with its reason whatever
// values follow; otherwise the values are counted against the arity and handed to the handler.
AppResult<void> apply_foreign_option(const ForeignOption& row, const CompatOption& option,
                                     TranslationState& state);

}  // namespace vantorelle
