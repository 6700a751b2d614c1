#include "config/adjudication.hpp"

#include <array>

namespace vantorelle {
namespace {

constexpr auto kDrawFields = std::to_array<FieldSpec<DrawAdjudication>>({
    required_field<&DrawAdjudication::movenumber, read_u32>("movenumber"),
    required_field<&DrawAdjudication::movecount, read_u32>("movecount"),
    required_field<&DrawAdjudication::score, read_u32>("score"),
});

constexpr RecordDescriptor<DrawAdjudication> kDrawDescriptor{"DrawAdjudication", kDrawFields};

constexpr auto kResignFields = std::to_array<FieldSpec<ResignAdjudication>>({
    required_field<&ResignAdjudication::movecount, read_u32>("movecount"),
    required_field<&ResignAdjudication::score, read_u32>("score"),
    field<&ResignAdjudication::twosided, read_bool>("twosided"),
});

constexpr RecordDescriptor<ResignAdjudication> kResignDescriptor{"ResignAdjudication",
                                                                 kResignFields};

}  // namespace

template <>
const RecordDescriptor<DrawAdjudication>& descriptor_of<DrawAdjudication>() {
  return kDrawDescriptor;
}

template <>
const RecordDescriptor<ResignAdjudication>& descriptor_of<ResignAdjudication>() {
  return kResignDescriptor;
}

}  // namespace vantorelle
