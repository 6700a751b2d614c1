// Decoder for the TOML conformance suite: reads a document on standard input and prints it as
// the suite's tagged JSON (exit 0), or prints the failure on standard error (exit 1).
//
// Given file names, it decodes each of them in turn and prints one JSON line per file:
// {"exit": 0, "out": DOCUMENT} or {"exit": 1, "err": MESSAGE}. A process per document costs more
// than the decoding itself, most of all under the sanitizers.
#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "util/toml.hpp"

namespace {

using vantorelle::toml::Array;
using vantorelle::toml::Datetime;
using vantorelle::toml::Integer;
using vantorelle::toml::Table;
using vantorelle::toml::Value;

void write_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\u{:04x}", c);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

void write_tagged(std::string& out, std::string_view type, std::string_view value) {
  out += fmt::format(R"({{"type": "{}", "value": )", type);
  write_string(out, value);
  out.push_back('}');
}

std::string_view datetime_type(Datetime::Kind kind) {
  switch (kind) {
    case Datetime::Kind::OffsetDateTime:
      return "datetime";
    case Datetime::Kind::LocalDateTime:
      return "datetime-local";
    case Datetime::Kind::LocalDate:
      return "date-local";
    case Datetime::Kind::LocalTime:
      return "time-local";
  }
  return "";
}

std::string float_text(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  return fmt::format("{}", d);
}

void write_value(std::string& out, const Value& value);

void write_table(std::string& out, const Table& table) {
  out.push_back('{');
  bool first = true;
  for (const auto& entry : table.entries) {
    if (!first) out += ", ";
    first = false;
    write_string(out, entry.key);
    out += ": ";
    write_value(out, entry.value);
  }
  out.push_back('}');
}

void write_value(std::string& out, const Value& value) {
  const auto& data = value.data;
  if (const auto* b = std::get_if<bool>(&data)) {
    write_tagged(out, "bool", *b ? "true" : "false");
  } else if (const auto* i = std::get_if<Integer>(&data)) {
    write_tagged(out, "integer", i->to_string());
  } else if (const auto* d = std::get_if<double>(&data)) {
    write_tagged(out, "float", float_text(*d));
  } else if (const auto* s = std::get_if<std::string>(&data)) {
    write_tagged(out, "string", *s);
  } else if (const auto* dt = std::get_if<Datetime>(&data)) {
    write_tagged(out, datetime_type(dt->kind), dt->to_string());
  } else if (const auto* a = std::get_if<Array>(&data)) {
    out.push_back('[');
    for (size_t k = 0; k < a->items.size(); ++k) {
      if (k > 0) out += ", ";
      write_value(out, a->items[k]);
    }
    out.push_back(']');
  } else {
    write_table(out, std::get<Table>(data));
  }
}

// The document as tagged JSON, or the reader's message for it.
struct Decoded {
  bool ok = false;
  std::string text;
};

Decoded decode(const std::string& text) {
  auto doc = vantorelle::toml::parse(text);
  if (!doc) return {false, vantorelle::toml::render_error(text, doc.error())};
  Decoded decoded{true, {}};
  write_value(decoded.text, *doc);
  return decoded;
}

int decode_files(int count, char** names) {
  for (int i = 0; i < count; ++i) {
    std::ifstream in(names[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", names[i]);
      return 2;
    }
    const Decoded decoded = decode(std::string(std::istreambuf_iterator<char>(in), {}));
    std::string line;
    if (decoded.ok) {
      line = R"({"exit": 0, "out": )" + decoded.text;
    } else {
      line = R"({"exit": 1, "err": )";
      write_string(line, decoded.text);
    }
    line += "}\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return decode_files(argc - 1, argv + 1);
  const Decoded decoded = decode(std::string(std::istreambuf_iterator<char>(std::cin), {}));
  if (!decoded.ok) {
    std::fwrite(decoded.text.data(), 1, decoded.text.size(), stderr);
    return 1;
  }
  const std::string out = decoded.text + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
