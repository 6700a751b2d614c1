#include "util/toml_write.hpp"

#include <charconv>
#include <cmath>

namespace vantorelle::toml {
namespace {

// The two forms of a string: on one line, or between tripled delimiters across lines.
enum class Lines { Single, Multi };

// Below 0x20 or DEL; the tab is allowed raw everywhere, the line feed in the multi-line form.
bool is_control(unsigned char c, Lines lines) {
  if (c == '\t' || (c == '\n' && lines == Lines::Multi)) return false;
  return c < 0x20 || c == 0x7f;
}

struct TextTraits {
  bool control = false;
  bool backslash = false;
  bool double_quote = false;
  bool single_quote = false;
  bool line_feed = false;
  bool three_double_quotes = false;
  bool three_single_quotes = false;
};

TextTraits traits_of(std::string_view text, Lines lines) {
  TextTraits t;
  for (unsigned char c : text) {
    t.control = t.control || is_control(c, lines);
    t.backslash = t.backslash || c == '\\';
    t.double_quote = t.double_quote || c == '"';
    t.single_quote = t.single_quote || c == '\'';
    t.line_feed = t.line_feed || c == '\n';
  }
  t.three_double_quotes = text.find(R"(""")") != std::string_view::npos;
  t.three_single_quotes = text.find("'''") != std::string_view::npos;
  return t;
}

void append_unicode_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\u00";
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0xf]);
}

// The body of a basic string. The multi-line form keeps line feeds and escapes a double quotation
// mark only where it would make a third in a row.
void append_basic_body(std::string& out, std::string_view text, Lines lines) {
  const bool multi_line = lines == Lines::Multi;
  int quote_run = 0;
  for (unsigned char c : text) {
    int run = 0;
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += multi_line ? "\n" : "\\n";
        break;
      case '"':
        if (multi_line && quote_run < 2) {
          out.push_back('"');
          run = quote_run + 1;
        } else {
          out += "\\\"";
        }
        break;
      default:
        if (is_control(c, Lines::Single)) {
          append_unicode_escape(out, c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    quote_run = run;
  }
}

// A multi-line string starts with a line feed, which readers drop, only when the text holds one.
void open_string(std::string& out, std::string_view delimiter, std::string_view text, Lines lines) {
  out += delimiter;
  if (lines == Lines::Multi && text.find('\n') != std::string_view::npos) out.push_back('\n');
}

void append_literal(std::string& out, std::string_view text, Lines lines) {
  std::string_view delimiter = lines == Lines::Multi ? "'''" : "'";
  open_string(out, delimiter, text, lines);
  out += text;
  out += delimiter;
}

void append_basic(std::string& out, std::string_view text, Lines lines) {
  std::string_view delimiter = lines == Lines::Multi ? R"(""")" : R"(")";
  open_string(out, delimiter, text, lines);
  append_basic_body(out, text, lines);
  out += delimiter;
}

}  // namespace

bool is_bare_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void append_key(std::string& out, std::string_view key) {
  if (is_bare_key(key)) {
    out += key;
    return;
  }
  TextTraits t = traits_of(key, Lines::Single);
  if (!t.control && (t.backslash || t.double_quote) && !t.single_quote) {
    append_literal(out, key, Lines::Single);
    return;
  }
  append_basic(out, key, Lines::Single);
}

void append_string(std::string& out, std::string_view text) {
  TextTraits t = traits_of(text, Lines::Multi);
  if (!t.control && !t.backslash && !t.double_quote && !t.line_feed) {
    append_basic(out, text, Lines::Single);
  } else if (!t.control && !t.single_quote && !t.line_feed) {
    append_literal(out, text, Lines::Single);
  } else if (!t.control && !t.backslash && !t.three_double_quotes) {
    append_basic(out, text, Lines::Multi);
  } else if (!t.control && !t.three_single_quotes) {
    append_literal(out, text, Lines::Multi);
  } else {
    append_basic(out, text, t.line_feed ? Lines::Multi : Lines::Single);
  }
}

void append_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // The longest positional form, of the smallest subnormal, has about 330 characters.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  (void)ec;
  std::string_view digits(buf, static_cast<size_t>(end - buf));
  out += digits;
  if (digits.find('.') == std::string_view::npos) out += ".0";
}

}  // namespace vantorelle::toml
