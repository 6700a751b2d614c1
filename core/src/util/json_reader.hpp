// The strict JSON reader.
//
// The whole text must be one JSON value (RFC 8259), with only blanks, tabs, line feeds and
// carriage returns around it. Beyond the grammar it refuses a key given twice in one object,
// nesting deeper than 128 levels, and strings that are not valid UTF-8. Every value of the tree
// carries its place in the text, so decoding failures can say where they are.
//
// Failures read "{message} at line {} column {}", the column counting the bytes read on the line
// up to and including the offending one (0 when it is the line's first character). Messages:
// "EOF while parsing a value" / "a list" / "an object" / "a string", "expected value",
// "expected ident", "expected `:`", "expected `,` or `]`", "expected `,` or `}`",
// "key must be a string", "trailing comma", "trailing characters", "invalid number",
// "number out of range", "invalid escape", "invalid unicode code point",
// "lone leading surrogate in hex escape", "unexpected end of hex escape",
// "control character (\u0000-\u001F) found while parsing a string", "recursion limit exceeded"
// and "duplicate field `{}`".
#pragma once

#include <expected>
#include <string_view>

#include "util/json_value.hpp"

namespace vantorelle::json {

template <typename T>
using Expected = std::expected<T, Error>;

Expected<Value> parse(std::string_view text);

}  // namespace vantorelle::json
