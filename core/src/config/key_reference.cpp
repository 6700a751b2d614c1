#include "config/key_reference.hpp"

#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <type_traits>
#include <vector>

#include "config/record_fields.hpp"
#include "util/member_traits.hpp"
#include "util/toml_write.hpp"

namespace vantorelle {
namespace {

constexpr auto kExamples = std::to_array<SpecificationExample>({
    {"A match with an SPRT and an opening book",
     R"(event = "candidate against base"
format = "match"
concurrency = 4

[each]
tc = "10+0.1"
option = { Hash = 16, Threads = 1 }

[[engine]]
name = "candidate"
cmd = "./engines/candidate"

[[engine]]
name = "base"
cmd = "./engines/base"

[openings]
file = "books/openings.epd"
order = "random"

[sprt]
elo0 = 0.0
elo1 = 5.0
max-games = 40000

[output]
dir = "runs/sprt"
pgn = "runs/sprt/games.pgn"
)"},
    {"A gauntlet: the first engine against each of the others",
     R"(format = "gauntlet"
seeds = 1
rounds = 10
games = 2

[each]
tc = "40/60+0.5"

[[engine]]
name = "mine"
cmd = "/opt/engines/mine"

[[engine]]
cmd = "/usr/games/stockfish"
option = { Threads = 1, "Skill Level" = 10 }

[[engine]]
cmd = "/usr/games/fairymax"
proto = "cecp"

[openings]
file = "books/openings.pgn"
plies = 8

[output]
dir = "runs/gauntlet"
)"},
    {"A round robin of four engines with adjudication",
     R"(format = "round-robin"
rounds = 2
games = 2
concurrency = 2

[each]
tc = "60+1"

[[engine]]
cmd = "/opt/engines/a"

[[engine]]
cmd = "/opt/engines/b"

[[engine]]
cmd = "/opt/engines/c"

[[engine]]
cmd = "/opt/engines/d"

[draw]
movenumber = 40
movecount = 8
score = 10

[resign]
movecount = 4
score = 900

[output]
dir = "runs/round-robin"
pgn = "runs/round-robin/games.pgn"
)"},
    {"A Swiss of six engines",
     R"(format = "swiss"
rounds = 5
games = 2

[each]
tc = "30+0.3"

[[engine]]
cmd = "/opt/engines/a"

[[engine]]
cmd = "/opt/engines/b"

[[engine]]
cmd = "/opt/engines/c"

[[engine]]
cmd = "/opt/engines/d"

[[engine]]
cmd = "/opt/engines/e"

[[engine]]
cmd = "/opt/engines/f"

[tie-breaks]
criteria = ["buchholz-cut1", "buchholz", "sonneborn-berger"]

[output]
dir = "runs/swiss"
)"},
    {"A knockout of four engines",
     R"(format = "knockout"
games = 2

[each]
st = 1.0

[[engine]]
cmd = "/opt/engines/a"

[[engine]]
cmd = "/opt/engines/b"

[[engine]]
cmd = "/opt/engines/c"

[[engine]]
cmd = "/opt/engines/d"

[output]
dir = "runs/knockout"
)"},
});

constexpr std::string_view kIntroduction =
    R"(A tournament specification is one TOML file. This page lists every table and key it may
hold, in the order the program writes them back into `config.toml`. Any other key is refused.
Keys are case-sensitive. A key left out takes the value in the "default" column; "not set" means
the feature it controls is off or the program chooses (as the meaning says). Check a file with
`vantorelle validate FILE` and see what it plans with `vantorelle plan FILE`.

This page is generated from the program's own field tables; do not edit it by hand.
)";

template <typename E>
std::string enum_words() {
  std::string out;
  for (std::string_view word : enum_spellings<E>()) {
    if (!out.empty()) out += ", ";
    out += fmt::format("`\"{}\"`", word);
  }
  return out;
}

// The kind of value a key takes, in the user's words.
template <typename T>
std::string type_text() {
  if constexpr (std::is_same_v<T, bool>) {
    return "true or false";
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    return "whole number, 0 to 4294967295";
  } else if constexpr (std::is_integral_v<T>) {
    return "whole number, 0 or more";
  } else if constexpr (std::is_same_v<T, double>) {
    return "number";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "text";
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    return "path";
  } else if constexpr (SpelledEnum<T>) {
    return "one of " + enum_words<T>();
  } else if constexpr (ModelRecord<T>) {
    return "table";
  } else if constexpr (RecordList<T>) {
    return "array of tables";
  } else if constexpr (ListMember<T>) {
    return "list; each element " + type_text<typename T::value_type>();
  } else if constexpr (std::is_same_v<typename T::mapped_type, std::string>) {
    return "table of texts";
  } else {
    static_assert(std::is_same_v<typename T::mapped_type, OptionValue>);
    return "table of true/false, whole numbers or texts";
  }
}

// A value as it would be written in the file; nothing for a table or a collection.
template <typename T>
std::optional<std::string> value_text(const T& value) {
  std::string out;
  if constexpr (std::is_same_v<T, bool>) {
    out = value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    out = fmt::format("{}", value);
  } else if constexpr (std::is_same_v<T, double>) {
    toml::append_float(out, value);
  } else if constexpr (SpelledEnum<T>) {
    toml::append_string(out, spelling(value));
  } else if constexpr (std::is_same_v<T, std::string>) {
    toml::append_string(out, value);
  } else {
    return std::nullopt;
  }
  return out;
}

// The value a record starts with, as it would be written in the file.
template <typename T>
std::string default_text(const T& value) {
  if constexpr (ModelRecord<T>) {
    return "every key at its default";
  } else if constexpr (ListMember<T> || MapMember<T>) {
    return "empty";
  } else {
    return fmt::format("`{}`", *value_text(value));
  }
}

// Markdown table cells may not hold "|".
std::string markdown_cell(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

struct Section {
  // The first section is the top level, which has no heading.
  std::string_view type_name;
  std::vector<std::string> headings;  // "[resources]", "[[engine]]", ...
  std::string rows;
};

struct PeerNote {
  size_t section;
  std::string_view key;
  std::string_view text;
};

class ReferenceWriter {
 public:
  template <ModelRecord Record>
  void walk(const std::string& heading, const std::string& dotted) {
    for (Section& section : sections_) {
      if (section.type_name == descriptor_of<Record>().type_name) {
        section.headings.push_back(heading);
        return;
      }
    }
    sections_.push_back(Section{descriptor_of<Record>().type_name, {heading}, {}});
    const size_t index = sections_.size() - 1;
    const Record start{};
    for_each_key<Record>([&](const auto& declared) {
      row(index, dotted, declared, start.*std::decay_t<decltype(declared)>::kMember);
    });
  }

  std::string finish() const {
    std::string out = "# Keys of the tournament specification\n\n";
    out += kIntroduction;
    for (const Section& section : sections_) {
      out += fmt::format("\n## {}\n\n", title(section));
      out += "| key | value | default | meaning |\n|---|---|---|---|\n";
      out += section.rows;
    }
    out += "\n## Examples\n";
    for (const SpecificationExample& example : kExamples) {
      out += fmt::format("\n### {}\n\n```toml\n{}```\n", example.title, example.toml);
    }
    out +=
        "\n## Where a word means something else than in a cutechess-cli or fastchess line\n\n"
        "`vantorelle cutechess` and `vantorelle fastchess` translate such a line; a "
        "specification written by hand follows this page.\n\n";
    for (const PeerNote& note : peer_notes_) {
      if (note.section == 0) {
        out += fmt::format("- `{}`: {}\n", note.key, note.text);
      } else {
        out +=
            fmt::format("- `{}` in {}: {}\n", note.key, title(sections_[note.section]), note.text);
      }
    }
    return out;
  }

 private:
  static std::string title(const Section& section) {
    std::string out;
    for (const std::string& heading : section.headings) {
      if (heading.empty()) return "The top level";
      if (!out.empty()) out += ", ";
      out += fmt::format("`{}`", heading);
    }
    return out;
  }

  // Kept out of line: inlined into the fold over a record's members, the rows of a large record
  // make one function that takes the optimizer (and the sanitizers' instrumentation) many seconds.
  template <typename Declared, typename T>
  [[gnu::noinline]] void row(size_t index, const std::string& dotted, const Declared& spec,
                             const T& start) {
    using Value = typename detail::OptionalValue<T>::Type;
    const std::string key_path =
        dotted.empty() ? std::string(spec.name) : fmt::format("{}.{}", dotted, spec.name);
    std::optional<std::string> declared_value;
    if constexpr (!std::is_same_v<std::decay_t<decltype(spec.fallback)>, std::monostate>) {
      if (spec.fallback) declared_value = value_text(*spec.fallback);
    }
    std::string absent;
    if (spec.presence == Presence::Required) {
      absent = "required";
    } else if (declared_value) {
      absent = *declared_value + std::string(spec.doc.when_absent);
    } else if (!spec.doc.when_absent.empty()) {
      absent = spec.doc.when_absent;
    } else if constexpr (OptionalMember<T>) {
      absent = "not set";
    } else {
      absent = default_text(start);
    }
    sections_[index].rows +=
        fmt::format("| `{}` | {} | {} | {} |\n", spec.name, markdown_cell(type_text<Value>()),
                    markdown_cell(absent), markdown_cell(spec.doc.meaning));
    if (!spec.doc.peers.empty()) peer_notes_.push_back(PeerNote{index, spec.name, spec.doc.peers});
    if constexpr (ModelRecord<Value>) {
      walk<Value>(fmt::format("[{}]", key_path), key_path);
    } else if constexpr (RecordList<Value>) {
      walk<typename Value::value_type>(fmt::format("[[{}]]", key_path), key_path);
    }
  }

  std::vector<Section> sections_;
  std::vector<PeerNote> peer_notes_;
};

}  // namespace

std::span<const SpecificationExample> specification_examples() {
  return kExamples;
}

std::string specification_key_reference() {
  ReferenceWriter writer;
  writer.walk<TournamentConfig>("", "");
  return writer.finish();
}

}  // namespace vantorelle
