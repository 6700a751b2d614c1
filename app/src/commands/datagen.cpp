/*
 * Generates an opening-position dataset by running engine shards in parallel, then publishes it
 * with a manifest. generate_dataset checks the request and clears a killed run's leftovers. It
 * refuses an existing output or manifest, loads and validates the config, finds the engine, checks
 * resource limits and plans the shards. run_shards fills one spool per shard, and
 * pool_into_temporary writes the first distinct positions to a temporary file. publish then names
 * the manifest and the dataset. WorkFiles holds the per-process spool directory and temporary
 * path, and its destructor removes the spools on every way out.
 */
#include "commands/datagen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "config/loader.hpp"
#include "config/validation.hpp"
#include "console.hpp"
#include "datagen/datagen_plan.hpp"
#include "datagen/dataset_file.hpp"
#include "engine/genfens.hpp"
#include "host/hardware_probe.hpp"
#include "platform/dir_handle.hpp"
#include "platform/durable_file.hpp"
#include "platform/file_ops.hpp"
#include "platform/leftovers.hpp"
#include "platform/path_text.hpp"
#include "platform/process_id.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

std::string output_exists(const fs::path& output) {
  return fmt::format("dataset output {} already exists", path_display(output));
}

std::string manifest_exists(const fs::path& manifest) {
  return fmt::format("dataset manifest {} already exists", path_display(manifest));
}

template <typename T>
T saturating_product(uint64_t a, uint64_t b) {
  constexpr T kMax = std::numeric_limits<T>::max();
  if (a != 0 && b > kMax / a) return kMax;
  return static_cast<T>(std::min<uint64_t>(a * b, kMax));
}

AppResult<void> admit_shards(const TournamentConfig& spec, const EngineProfile& profile,
                             uint64_t shards) {
  // Every shard runs its own engine, so 4 shards of a 2-thread profile need 8 threads and are
  // refused under max-threads 6.
  auto threads = saturating_product<uint32_t>(shards, profile.threads);
  if (spec.resources.max_threads && threads > *spec.resources.max_threads) {
    return std::unexpected(AppError(fmt::format(
        "datagen shards require {} engine threads, above resources.max-threads", threads)));
  }
  // Memory is only checked when both the profile and the resources state a figure.
  if (profile.memory_mb && spec.resources.max_memory_mb) {
    auto memory = saturating_product<uint64_t>(shards, *profile.memory_mb);
    if (memory > *spec.resources.max_memory_mb) {
      return std::unexpected(AppError(
          fmt::format("datagen shards require {} MiB, above resources.max-memory-mb", memory)));
    }
  }
  return {};
}

// Every shard at once, each on its own thread with its own engine; results in index order. The
// first shard to fail stops the others at once, and its error is the one reported; every thread
// is joined before returning, and each is bounded by the genfens deadline, so no engine outlives
// the command.
AppResult<std::vector<DatagenShardResult>> run_shards(const std::vector<DatagenShardPlan>& plans,
                                                      const std::vector<fs::path>& spools) {
  // An empty result with panicked unset means the thread never ran; a thrown exception sets
  // panicked instead.
  struct Slot {
    std::optional<Result<DatagenShardResult>> result;
    bool panicked = false;
  };
  std::vector<Slot> slots(plans.size());
  std::optional<AppError> start_failure;
  // Passed to every shard, so that one failure ends the others.
  std::atomic<bool> stop = false;
  std::mutex first_failure_mutex;
  std::optional<size_t> first_failure;
  {
    // Declared before the threads, so that it outlives them: they are joined at the end of this
    // block and may still call it until then.
    auto failed = [&](size_t i) {
      std::lock_guard lock(first_failure_mutex);
      // Only the first failing index is kept; later failures do not replace it.
      if (!first_failure) first_failure = i;
      stop = true;
    };
    std::vector<std::jthread> threads;
    threads.reserve(plans.size());
    for (size_t i = 0; i < plans.size(); ++i) {
      try {
        // Captures the shared state by reference and the index by value. Each thread writes only
        // its own slot.
        threads.emplace_back([&, i] {
          try {
            slots[i].result = run_datagen_shard(plans[i], spools[i], &stop);
            if (!*slots[i].result) failed(i);
          } catch (...) {
            slots[i].panicked = true;
            failed(i);
          }
        });
      } catch (const std::exception& e) {
        start_failure = AppError(fmt::format("could not start datagen shard {}: {}", i, e.what()));
        stop = true;
        break;
      }
    }
  }
  // A thread that could not start is reported in preference to any shard's failure.
  if (start_failure) return std::unexpected(std::move(*start_failure));
  if (first_failure) {
    const Slot& slot = slots[*first_failure];
    // A failed slot without a result can only come from a thrown exception.
    if (slot.panicked || !slot.result) return std::unexpected(AppError("a datagen shard panicked"));
    return std::unexpected(AppError::from_core(slot.result->error()));
  }
  std::vector<DatagenShardResult> results;
  results.reserve(slots.size());
  // With no failure recorded, every thread stored a successful result, so each slot holds a value.
  for (Slot& slot : slots) results.push_back(std::move(**slot.result));
  return results;
}

AppResult<void> create_parent(const fs::path& output) {
  const fs::path parent = output.parent_path();
  // A bare file name such as "data.fen" has no parent to create.
  if (parent.empty()) return {};
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) {
    return std::unexpected(AppError::io(IoError::from_error_code(ec))
                               .with_context(fmt::format("creating {}", path_display(parent))));
  }
  return {};
}

// Where one run's files stand beside the output while it works: the shards' positions as they
// arrive, in a directory of their own, and the dataset before it takes its name.
struct WorkFiles {
  fs::path spool_dir;
  fs::path temporary;

  explicit WorkFiles(const fs::path& output) {
    const fs::path parent = output.parent_path();
    const std::string name = output.filename().string();
    const uint32_t pid = platform::current_process_id();
    // The process id keeps concurrent runs apart. With output "out/data.fen" and pid 4242, this
    // gives "out/data.fen.spool-4242" and "out/data.fen.tmp-4242".
    spool_dir = parent / fmt::format("{}{}{}", name, kSpoolMark, pid);
    temporary = parent / fmt::format("{}{}{}", name, kTemporaryMark, pid);
  }

  // Removes what a killed run to this output left beside it. Done before anything else is
  // checked, so that a re-run refused for a dataset that exists still clears a dead run's spool.
  static void sweep_dead_runs(const fs::path& output) {
    const fs::path parent = output.parent_path();
    const std::string name = output.filename().string();
    // Temporary datasets are looked for as regular files and spools as directories, each under the
    // output's name and mark.
    platform::remove_stale_leftovers(parent, fmt::format("{}{}", name, kTemporaryMark),
                                     fs::file_type::regular);
    platform::remove_stale_leftovers(parent, fmt::format("{}{}", name, kSpoolMark),
                                     fs::file_type::directory);
  }
  // Not copyable, so only one object removes the spool directory.
  WorkFiles(const WorkFiles&) = delete;
  WorkFiles& operator=(const WorkFiles&) = delete;
  // The spools go whatever happened; the temporary dataset only once it has its name.
  ~WorkFiles() {
    std::error_code ec;
    // The error is dropped so the destructor never throws, even when the directory was never
    // created.
    fs::remove_all(spool_dir, ec);
  }

  static constexpr std::string_view kTemporaryMark = ".tmp-";
  static constexpr std::string_view kSpoolMark = ".spool-";
};

AppError temporary_taken(const fs::path& temporary) {
  return AppError(fmt::format("temporary dataset path {} already exists", path_display(temporary)));
}

AppResult<std::vector<fs::path>> make_spools(const WorkFiles& work, uint64_t shards) {
  // An existing spool directory is refused rather than reused, so no earlier run's positions mix
  // into this one.
  if (platform::anything_at(work.spool_dir))
    return std::unexpected(temporary_taken(work.spool_dir));
  if (auto made = platform::create_new_directory(work.spool_dir); !made) {
    return std::unexpected(
        AppError::io(made.error())
            .with_context(fmt::format("creating {}", path_display(work.spool_dir))));
  }
  std::vector<fs::path> spools;
  spools.reserve(shards);
  // One path per shard inside the directory, named by its index, for example
  // ".../data.fen.spool-4242/0".
  for (uint64_t i = 0; i < shards; ++i) spools.push_back(work.spool_dir / std::to_string(i));
  return spools;
}

// The dataset under its temporary name: the first `count` distinct positions of the spools.
AppResult<DatagenPool> pool_into_temporary(const WorkFiles& work,
                                           const std::vector<fs::path>& spools, uint32_t count) {
  if (platform::anything_at(work.temporary))
    return std::unexpected(temporary_taken(work.temporary));
  auto out = LineWriter::create(work.temporary);
  if (!out) {
    return std::unexpected(
        AppError::io(out.error())
            .with_context(fmt::format("writing {}", path_display(work.temporary))));
  }
  auto pool = pool_datagen_positions(spools, count, *out);
  // Finishing is only attempted after a successful pool; otherwise a success placeholder stands so
  // the pool's own error is reported.
  auto finished = pool ? out->finish() : platform::IoResult<void>{};
  if (pool && finished) return std::move(*pool);
  std::error_code ec;
  // Either failure leaves no temporary dataset behind.
  fs::remove(work.temporary, ec);
  if (!pool) return std::unexpected(AppError::from_core(pool.error()));
  return std::unexpected(
      AppError::io(finished.error())
          .with_context(fmt::format("writing {}", path_display(work.temporary))));
}

AppError manifest_write_failed(const fs::path& manifest_path, const IoError& error) {
  // A manifest that appeared while the engines ran gets the same message as one found at the
  // start.
  if (error.kind() == IoError::Kind::AlreadyExists) {
    return AppError(manifest_exists(manifest_path));
  }
  return AppError::io(error).with_context(fmt::format("writing {}", path_display(manifest_path)));
}

// The manifest takes its name first and the dataset second, so that no dataset is ever seen
// without the manifest that describes it: a run stopped between the two leaves a manifest whose
// dataset is missing, which the next run names. A dataset that cannot take its name takes the
// manifest written for it away again and stays under its temporary name.
AppResult<void> publish(const WorkFiles& work, const fs::path& output,
                        const fs::path& manifest_path, std::string_view manifest) {
  // write_new_file refuses an existing file, so a manifest written meanwhile by another run is not
  // overwritten.
  if (auto written = write_new_file(manifest_path, manifest); !written) {
    return std::unexpected(manifest_write_failed(manifest_path, written.error()));
  }
  auto published = publish_dataset(work.temporary, output);
  if (published) return {};
  // Only a dataset still under its temporary name loses its manifest: where the rename was done
  // and the directory's sync failed, the dataset stands under its name and keeps it.
  if (platform::anything_at(work.temporary)) (void)platform::remove_durably(manifest_path);
  // Checks whether the output itself now exists, to tell that case apart from the temporary name
  // being taken.
  if (published.error().kind() == IoError::Kind::AlreadyExists) {
    // The output or the temporary name was taken while the engines ran.
    return std::unexpected(platform::anything_at(output) ? AppError(output_exists(output))
                                                         : temporary_taken(work.temporary));
  }
  return std::unexpected(AppError::io(published.error())
                             .with_context(fmt::format("writing {}", path_display(output))));
}

}  // namespace

cli::CommandSpec datagen_command_spec() {
  return {"datagen",
          "Generate a deterministic, validated opening-position dataset",
          {{.id = "config",
            .value_name = "CONFIG",
            .help = "Config containing the engine profile and its UCI options/resources",
            .type = cli::ValueType::Path,
            .required = true},
           {.id = "engine",
            .long_name = "engine",
            .value_name = "ENGINE",
            .help = "Explicit engine profile that implements the genfens extension",
            .required = true},
           {.id = "count",
            .long_name = "count",
            .value_name = "COUNT",
            .help = "Number of unique FEN records to write",
            .type = cli::ValueType::U32,
            .required = true},
           {.id = "seed",
            .long_name = "seed",
            .value_name = "SEED",
            .help = "Reproducible base seed",
            .type = cli::ValueType::U64,
            .required = true},
           {.id = "shards",
            .long_name = "shards",
            .value_name = "SHARDS",
            .help = "Parallel engine processes",
            .type = cli::ValueType::U64,
            .default_value = "1"},
           {.id = "output",
            .long_name = "output",
            .value_name = "OUTPUT",
            .help = "New output file; existing datasets are never overwritten",
            .type = cli::ValueType::Path,
            .required = true},
           {.id = "book",
            .long_name = "book",
            .value_name = "BOOK",
            .help = "Optional book argument passed to the engine's genfens command"},
           {.id = "json",
            .long_name = "json",
            .help = "Emit the stable versioned manifest as JSON",
            .takes = cli::Takes::Flag}}};
}

AppResult<DatagenManifest> generate_dataset(const DatagenRequest& request) {
  if (request.count == 0) return std::unexpected(AppError("datagen count must be positive"));
  // For example, a count of 10 with 12 shards is refused, as is 0 shards.
  if (request.shards == 0 || request.shards > request.count) {
    return std::unexpected(AppError("datagen shards must be between 1 and the requested count"));
  }
  if (request.book) {
    if (auto problem = genfens_book_problem(*request.book)) {
      return std::unexpected(AppError(std::move(*problem)));
    }
  }
  // Runs before any refusal below.
  WorkFiles::sweep_dead_runs(request.output);
  if (platform::anything_at(request.output))
    return std::unexpected(AppError(output_exists(request.output)));
  fs::path manifest_path = request.output;
  // For output "data.fen" the manifest is "data.fen.manifest.json".
  manifest_path += ".manifest.json";
  if (platform::anything_at(manifest_path)) {
    // Its dataset is missing (checked above): what a run stopped while publishing leaves.
    return std::unexpected(AppError(
        fmt::format("{}; its dataset {} is missing, as a run stopped while publishing leaves it: "
                    "remove the manifest to generate the dataset again",
                    manifest_exists(manifest_path), path_display(request.output))));
  }

  auto spec = context_loading_path(load_tournament_config(request.config), request.config);
  if (!spec) return std::unexpected(std::move(spec.error()));
  auto profiles = validate_engine_tournament(*spec);
  if (!profiles) return std::unexpected(AppError::from_core(profiles.error()));
  // The engine is picked by exact profile name among the validated profiles.
  auto profile = std::ranges::find(*profiles, request.engine, &EngineProfile::name);
  if (profile == profiles->end()) {
    return std::unexpected(
        AppError(fmt::format("engine '{}' is not in the config", request.engine)));
  }
  if (auto admitted = admit_shards(*spec, *profile, request.shards); !admitted) {
    return std::unexpected(std::move(admitted.error()));
  }

  // Shards are planned from the count, shard number, seed, profile and optional book, before
  // anything is written to disk.
  auto plans =
      plan_datagen_shards(request.count, request.shards, request.seed, *profile, request.book);
  if (auto made = create_parent(request.output); !made) {
    return std::unexpected(std::move(made.error()));
  }
  // Created only after every check has passed, so a refused request makes no spool directory.
  WorkFiles work(request.output);
  // The spool count follows the plans, not the requested shard number.
  auto spools = make_spools(work, plans.size());
  if (!spools) return std::unexpected(std::move(spools.error()));
  auto shards = run_shards(plans, *spools);
  if (!shards) return std::unexpected(std::move(shards.error()));
  auto pool = pool_into_temporary(work, *spools, request.count);
  if (!pool) return std::unexpected(std::move(pool.error()));
  // Too few distinct positions: the temporary dataset is removed and nothing is published.
  if (pool->distinct < request.count) {
    std::error_code ec;
    fs::remove(work.temporary, ec);
    return std::unexpected(AppError(fmt::format(
        "engine produced only {} unique positions after requesting {}; choose another seed or "
        "generate fewer positions",
        pool->distinct, datagen_request_total(request.count))));
  }
  const uint64_t distinct = pool->distinct;
  DatagenManifest manifest;
  manifest.engine = profile->name;
  manifest.seed = request.seed;
  manifest.requested = request.count;
  // Only the first count distinct positions are written, so generated always equals requested
  // here.
  manifest.generated = request.count;
  // For example, 1050 received, 1020 distinct and a count of 1000 give 30 duplicates removed and
  // 20 excess discarded.
  manifest.duplicates_removed = pool->received - distinct;
  manifest.excess_discarded = distinct - request.count;
  manifest.output = path_display(request.output);
  manifest.manifest = path_display(manifest_path);
  manifest.dataset_fingerprint = dataset_fingerprint(pool->fingerprint_hash);
  manifest.hardware = capture_hardware_profile();
  for (const DatagenShardResult& shard : *shards) {
    manifest.shards.push_back(
        DatagenShard{shard.index, shard.seed, shard.requested, shard.produced});
  }
  // The manifest text is written before the dataset is renamed into place.
  if (auto published =
          publish(work, request.output, manifest_path, datagen_manifest_to_json(manifest));
      !published) {
    return std::unexpected(std::move(published.error()));
  }
  return manifest;
}

// The shard count shown is the number of shard entries in the manifest.
std::string render_datagen_text(const DatagenManifest& manifest) {
  return fmt::format(
      "Generated {} unique positions with {} shard(s)\ndataset: {}\nmanifest: {}\n"
      "fingerprint: {}\nduplicates removed: {} \u00b7 excess discarded: {}\n",
      manifest.generated, manifest.shards.size(), manifest.output, manifest.manifest,
      manifest.dataset_fingerprint, manifest.duplicates_removed, manifest.excess_discarded);
}

AppResult<void> run_datagen(const cli::ArgMatches& matches) {
  DatagenRequest request{*matches.value("config"),
                         *matches.value("engine"),
                         static_cast<uint32_t>(*matches.number("count")),
                         *matches.number("seed"),
                         *matches.number("shards"),
                         *matches.value("output"),
                         matches.value("book")};
  auto manifest = generate_dataset(request);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  if (matches.flag("json")) {
    std::string text;
    // Pretty-printed manifest, followed by a newline.
    json::Writer w(text, json::Style::Pretty);
    serialize_datagen_manifest(w, *manifest);
    print_out(text + "\n");
  } else {
    print_out(render_datagen_text(*manifest));
  }
  return {};
}

}  // namespace vantorelle
