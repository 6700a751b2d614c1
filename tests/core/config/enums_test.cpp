/*
 * Tests the spellings that config enums are read and written with: each value's spelling, its
 * reading through read_enum and enum_from_spelling, the compile-time count of enumerators, the
 * accepted string and one-entry-table forms with their refusal messages, the debug names, and
 * tie-break criteria read from text. Spelling lists are given in enumerator order, because
 * expect_spellings maps the word at index i to the value i.
 */
#include "config/enums.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/enum_reader.hpp"
#include "read_cases.hpp"

namespace vantorelle::config_test {
namespace {

// Wraps a bare string as the TOML value that read_enum takes, with the second member left empty.
toml::Value text_value(std::string text) {
  return toml::Value{std::move(text), std::nullopt};
}

// Every value reads back from its spelling, and its spelling is the expected word.
template <typename E>
void expect_spellings(const std::vector<std::string>& words) {
  // The spelling table must hold one word per listed value, and a mismatch stops the check before
  // either list is indexed past its end.
  ASSERT_EQ(enum_spellings<E>().size(), words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(words[i]);
    // Casting the index relies on values numbered from 0 without gaps, the same numbering that
    // enumerator_count counts.
    const auto value = static_cast<E>(i);
    EXPECT_EQ(spelling(value), words[i]);
    auto read = read_enum<E>(text_value(words[i]));
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(*read, value);
    EXPECT_EQ(enum_from_spelling<E>(words[i]), value);
  }
}

TEST(ConfigEnums, EveryValueReadsBackFromItsSpelling) {
  // Hyphens join words, and title spellings are upper case.
  expect_spellings<FormatKind>({"match", "round-robin", "double-round-robin", "gauntlet", "pyramid",
                                "swiss", "knockout", "scheduled"});
  expect_spellings<TournamentMode>({"engine", "human"});
  expect_spellings<SwissPairingSystem>({"score-swiss-legacy", "fide-dutch-2026"});
  expect_spellings<DutchPairingBackend>({"bbp-pairings", "builtin-preview"});
  expect_spellings<InitialColor>({"white", "black"});
  expect_spellings<VariantKind>({"standard", "chess960", "dfrc"});
  expect_spellings<Proto>({"uci", "cecp", "auto"});
  expect_spellings<RestartMode>({"auto", "on", "off"});
  expect_spellings<ProcessPriority>({"idle", "below-normal", "normal", "above-normal", "high"});
  expect_spellings<AffinityMode>({"off", "compact", "spread"});
  expect_spellings<BookFormat>({"epd", "pgn", "polyglot"});
  expect_spellings<BookOrder>({"sequential", "random"});
  expect_spellings<AdvancePolicy>({"default", "encounter", "round", "game"});
  expect_spellings<ExhaustionPolicy>({"wrap", "reshuffle", "stop"});
  expect_spellings<TieBreakMode>({"shared", "ordered"});
  expect_spellings<EloModel>({"logistic", "normalized"});
  expect_spellings<PlayerTitle>({"GM", "IM", "WGM", "FM", "WIM", "CM", "WFM", "WCM"});
  expect_spellings<TieBreakCriterion>({"direct-encounter", "buchholz-cut1", "buchholz",
                                       "sonneborn-berger", "wins", "black-wins", "koya",
                                       "progressive", "tournament-pairing-number"});
  expect_spellings<PlayerStatus>(
      {"active", "zero-point-bye", "half-point-bye", "full-point-bye", "withdrawn"});
}

// The count behind the compile-time check that an enum's spellings cover it: contiguous values
// from 0, a gap ending the count, and a fixed underlying type of one byte.
enum class OneValue { Only };
enum class FourValues : uint8_t { A, B, C, D };
enum class WithGap { A, B, D = 3 };
// WithGap has A and B at 0 and 1, and D at 3 is never reached because 2 is missing, so the count
// is 2.
static_assert(enumerator_count<OneValue>() == 1);
static_assert(enumerator_count<FourValues>() == 4);
static_assert(enumerator_count<WithGap>() == 2);
// The real enums match their spelling lists above: 8 formats and 9 criteria.
static_assert(enumerator_count<FormatKind>() == 8);
static_assert(enumerator_count<TieBreakCriterion>() == 9);
static_assert(kSpelledWhole<ClockStart> && kSpelledWhole<VariantKind>);

TEST(ConfigEnums, StringAndOneEntryTableForms) {
  const std::string formats =
      "one of `match`, `round-robin`, `double-round-robin`, `gauntlet`, `pyramid`, `swiss`, "
      "`knockout`, `scheduled`";
  // A variant reads from a string, or from a table with exactly one key whose value is an empty
  // table or an empty array, and a [variant] header counts as such a table. Any other value kind,
  // a nonempty table or array, zero or two keys, or a bare number, array or date is refused with
  // the messages shown.
  const ReadCase<VariantKind> variants[] = {
      {"variant = { chess960 = {} }\n", VariantKind::Chess960},
      {"variant = { chess960 = [] }\n", VariantKind::Chess960},
      {"[variant]\ndfrc = []\n", VariantKind::Dfrc},
      {"variant = { chess960 = 1 }\n", "expected table, found integer"},
      {"variant = { chess960 = \"x\" }\n", "expected table, found string"},
      {"variant = { chess960 = 1.0 }\n", "expected table, found float"},
      {"variant = { chess960 = true }\n", "expected table, found boolean"},
      {"variant = { chess960 = 1979-05-27 }\n", "expected table, found datetime"},
      {"variant = { chess960 = { a = 1 } }\n", "expected empty table"},
      {"variant = { chess960 = [1] }\n", "expected empty array"},
      {"variant = {}\n", "wanted exactly 1 element, found 0 elements"},
      {"variant = { standard = {}, dfrc = {} }\n", "wanted exactly 1 element, more than 1 element"},
      {"variant = 960\n", "wanted string or table"},
      {"variant = [\"dfrc\"]\n", "wanted string or table"},
      {"variant = 1979-05-27\n", "wanted string or table"},
      // The key is checked before its value.
      {"variant = { fischer = { a = 1 } }\n",
       "unknown variant `fischer`, expected one of `standard`, `chess960`, `dfrc`"},
  };
  expect_reads<VariantKind>(variants, [](const TournamentConfig& c) { return c.variant; });

  // Spellings match case-sensitively and exactly, and an empty one shows as two backticks. The int
  // type and the accessor returning 0 mean only refusals are checked here. Two-value enums list
  // their spellings joined with or, and longer ones after one of.
  const ReadCase<int> misspelt[] = {
      {"format = \"Swiss\"\n", "unknown variant `Swiss`, expected " + formats},
      {"format = \"roundrobin\"\n", "unknown variant `roundrobin`, expected " + formats},
      {"format = { Swiss = {} }\n", "unknown variant `Swiss`, expected " + formats},
      {"mode = \"Human\"\n", "unknown variant `Human`, expected `engine` or `human`"},
      {"initial-color = \"Black\"\n", "unknown variant `Black`, expected `white` or `black`"},
      {"pairing-system = \"dutch\"\n",
       "unknown variant `dutch`, expected `score-swiss-legacy` or `fide-dutch-2026`"},
      {"dutch-backend = \"\"\n",
       "unknown variant ``, expected `bbp-pairings` or `builtin-preview`"},
  };
  expect_reads<int>(misspelt, [](const TournamentConfig&) { return 0; });
}

TEST(ConfigEnums, DebugNames) {
  // Debug names are the enumerator names as written in code, distinct from the spellings, such as
  // BelowNormal against below-normal.
  EXPECT_EQ(debug_name(VariantKind::Standard), "Standard");
  EXPECT_EQ(debug_name(VariantKind::Chess960), "Chess960");
  EXPECT_EQ(debug_name(VariantKind::Dfrc), "Dfrc");
  EXPECT_EQ(debug_name(BookOrder::Sequential), "Sequential");
  EXPECT_EQ(debug_name(BookOrder::Random), "Random");
  EXPECT_EQ(debug_name(AffinityMode::Off), "Off");
  EXPECT_EQ(debug_name(AffinityMode::Compact), "Compact");
  EXPECT_EQ(debug_name(AffinityMode::Spread), "Spread");
  EXPECT_EQ(debug_name(ProcessPriority::Idle), "Idle");
  EXPECT_EQ(debug_name(ProcessPriority::BelowNormal), "BelowNormal");
  EXPECT_EQ(debug_name(ProcessPriority::Normal), "Normal");
  EXPECT_EQ(debug_name(ProcessPriority::AboveNormal), "AboveNormal");
  EXPECT_EQ(debug_name(ProcessPriority::High), "High");
}

TEST(ConfigEnums, CriterionFromText) {
  // Matching is exact, so Koya is refused, and the message lists every criterion in enumerator
  // order.
  EXPECT_EQ(tie_break_criterion_from_str("koya"), TieBreakCriterion::Koya);
  auto wrong = tie_break_criterion_from_str("Koya");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error(),
            "unknown variant `Koya`, expected one of `direct-encounter`, `buchholz-cut1`, "
            "`buchholz`, `sonneborn-berger`, `wins`, `black-wins`, `koya`, `progressive`, "
            "`tournament-pairing-number`");
}

}  // namespace
}  // namespace vantorelle::config_test
