// The `draw` and `resign` tables: ending games early by the engines' evaluations.
//
// Reading accepts any values of the right types; neither table is validated further.
#pragma once

#include <cstdint>

#include "config/table_reader.hpp"
#include "util/toml.hpp"

namespace vantorelle {

struct DrawAdjudication {
  uint32_t movenumber = 0;
  uint32_t movecount = 0;
  uint32_t score = 0;  // centipawns

  friend bool operator==(const DrawAdjudication&, const DrawAdjudication&) = default;
};

struct ResignAdjudication {
  uint32_t movecount = 0;
  uint32_t score = 0;  // centipawns
  bool twosided = false;

  friend bool operator==(const ResignAdjudication&, const ResignAdjudication&) = default;
};

template <>
const RecordDescriptor<DrawAdjudication>& descriptor_of<DrawAdjudication>();

template <>
const RecordDescriptor<ResignAdjudication>& descriptor_of<ResignAdjudication>();

}  // namespace vantorelle
