#include "config/tie_break_policy.hpp"

#include <array>

#include "config/enum_reader.hpp"

namespace vantorelle {
namespace {

constexpr auto kFields = std::to_array<FieldSpec<TieBreakPolicy>>({
    field<&TieBreakPolicy::mode, read_enum<TieBreakMode>>(
        "mode", {.meaning = "\"ordered\": the criteria separate players level on points; "
                            "\"shared\": they stay level"}),
    field<&TieBreakPolicy::criteria, read_sequence<read_enum<TieBreakCriterion>>>(
        "criteria", {.meaning = "tie-break criteria, highest priority first"}),
});

constexpr RecordDescriptor<TieBreakPolicy> kDescriptor{"TieBreakPolicy", kFields};

}  // namespace

template <>
const RecordDescriptor<TieBreakPolicy>& descriptor_of<TieBreakPolicy>() {
  return kDescriptor;
}

}  // namespace vantorelle
