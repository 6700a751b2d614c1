// The dataset manifest "{dataset}.manifest.json": the request, every shard's seed and counts, a
// fingerprint of the dataset's bytes and the host that made it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/hardware_profile.hpp"
#include "util/json.hpp"

namespace vantorelle {

struct DatagenShard {
  uint64_t index = 0;
  uint64_t seed = 0;
  uint32_t requested = 0;
  uint64_t received = 0;
  friend bool operator==(const DatagenShard&, const DatagenShard&) = default;
};

struct DatagenManifest {
  uint32_t schema_version = 1;
  std::string engine;
  uint64_t seed = 0;
  uint32_t requested = 0;  // the count asked for on the command line
  uint64_t generated = 0;
  uint64_t duplicates_removed = 0;
  uint64_t excess_discarded = 0;
  std::string output;    // as given on the command line
  std::string manifest;  // the manifest's path
  std::string dataset_fingerprint;
  HardwareProfile hardware;
  std::vector<DatagenShard> shards;
};

void serialize_datagen_manifest(json::Writer& w, const DatagenManifest& manifest);

// Pretty JSON with two-space indentation and no final line feed: the manifest file's content.
std::string datagen_manifest_to_json(const DatagenManifest& manifest);

// "data-v1-" and `hash`, the 64-bit FNV-1a hash of the dataset's bytes (taken as they are
// written), in 16 hexadecimal digits.
std::string dataset_fingerprint(std::uint64_t hash);

}  // namespace vantorelle
