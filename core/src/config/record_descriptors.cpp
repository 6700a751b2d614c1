// The reading descriptors of the specification's records, made once from their key declarations.
#include "config/tournament_keys.hpp"

namespace vantorelle {

// Each expansion defines the descriptor_of specialization that the record's header declares,
// returning keyed_descriptor<Record>(). The #undef keeps the macro inside this file.
#define VANTORELLE_KEYED_DESCRIPTOR(Record)                 \
  template <>                                               \
  const RecordDescriptor<Record>& descriptor_of<Record>() { \
    return keyed_descriptor<Record>();                      \
  }

// Eleven records are defined here. A record given key declarations needs its own line here for its
// declared descriptor_of specialization to get a definition.
VANTORELLE_KEYED_DESCRIPTOR(TournamentConfig)
VANTORELLE_KEYED_DESCRIPTOR(EngineConfig)
VANTORELLE_KEYED_DESCRIPTOR(HumanPlayerConfig)
VANTORELLE_KEYED_DESCRIPTOR(OpeningsConfig)
VANTORELLE_KEYED_DESCRIPTOR(DrawAdjudication)
VANTORELLE_KEYED_DESCRIPTOR(ResignAdjudication)
VANTORELLE_KEYED_DESCRIPTOR(TbConfig)
VANTORELLE_KEYED_DESCRIPTOR(SprtConfig)
VANTORELLE_KEYED_DESCRIPTOR(OutputConfig)
VANTORELLE_KEYED_DESCRIPTOR(ResourcePolicy)
VANTORELLE_KEYED_DESCRIPTOR(TieBreakPolicy)

#undef VANTORELLE_KEYED_DESCRIPTOR

}  // namespace vantorelle
