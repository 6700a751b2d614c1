/*
 * Serializes a dataset manifest as one JSON object. The run's request, counts, paths, fingerprint
 * and host come first, then one small object per shard in the vector's order.
 * datagen_manifest_to_json runs the same serializer through a pretty writer into a fresh string.
 * dataset_fingerprint only adds the versioned prefix to a hash the caller computed over the
 * dataset's bytes.
 */
#include "datagen/datagen_manifest.hpp"

#include "util/fnv.hpp"

namespace vantorelle {
namespace {

void serialize_shard(json::Writer& w, const DatagenShard& shard) {
  w.begin_object();
  w.key("index").unsigned_integer(shard.index);
  w.key("seed").unsigned_integer(shard.seed);
  w.key("requested").unsigned_integer(shard.requested);
  w.key("received").unsigned_integer(shard.received);
  w.end_object();
}

}  // namespace

void serialize_datagen_manifest(json::Writer& w, const DatagenManifest& manifest) {
  w.begin_object();
  // Keys are written in this fixed order, so the file's layout follows these lines one for one.
  w.key("schema_version").unsigned_integer(manifest.schema_version);
  w.key("engine").string(manifest.engine);
  w.key("seed").unsigned_integer(manifest.seed);
  w.key("requested").unsigned_integer(manifest.requested);
  w.key("generated").unsigned_integer(manifest.generated);
  w.key("duplicates_removed").unsigned_integer(manifest.duplicates_removed);
  w.key("excess_discarded").unsigned_integer(manifest.excess_discarded);
  w.key("output").string(manifest.output);
  w.key("manifest").string(manifest.manifest);
  w.key("dataset_fingerprint").string(manifest.dataset_fingerprint);
  w.key("hardware");
  // The hardware profile becomes the value of the "hardware" key written just before it.
  write_json(w, manifest.hardware);
  w.key("shards").begin_array();
  // Shards appear in the order the vector holds them; nothing here sorts them.
  for (const DatagenShard& shard : manifest.shards) serialize_shard(w, shard);
  w.end_array();
  w.end_object();
}

std::string datagen_manifest_to_json(const DatagenManifest& manifest) {
  std::string text;
  json::Writer w(text, json::Style::Pretty);
  serialize_datagen_manifest(w, manifest);
  return text;
}

std::string dataset_fingerprint(std::uint64_t hash) {
  return fnv_fingerprint_of_hash("data-v1-", hash);
}

}  // namespace vantorelle
