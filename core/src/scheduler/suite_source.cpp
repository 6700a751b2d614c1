/*
 * Adapts suites of the openings subsystem to the scheduler's OpeningSource interface, and supplies
 * engine-generated openings through files of the run directory. The services from
 * standard_opening_services wrap each loaded or listed suite in a SuiteSource, and each call on it
 * advances the suite it owns. Engine openings are first looked up in a kept file named by a hash
 * of the request. Only when none exists are older kept files and stale spools cleared, and a fresh
 * list is generated through a spool file named after this process.
 */
#include "scheduler/suite_source.hpp"

#include <fmt/format.h>

#include <system_error>
#include <utility>

#include "engine/genfens.hpp"
#include "openings/suite.hpp"
#include "platform/leftovers.hpp"
#include "platform/process_id.hpp"
#include "util/fnv.hpp"

namespace vantorelle {
namespace {

// Turns a shared opening result into an owned one. An error passes through and an exhausted source
// stays empty. Otherwise the three dereferences reach the Opening through the Result, the optional
// and the shared handle.
Result<std::optional<Opening>> copied(Result<std::optional<SharedOpening>> shared) {
  if (!shared) return std::unexpected(std::move(shared).error());
  if (!*shared) return std::nullopt;
  return std::optional<Opening>(***shared);
}

class SuiteSource final : public OpeningSource {
 public:
  explicit SuiteSource(OpeningSuite suite) : suite_(std::move(suite)) {}

  // Takes the next position from the suite, then fetches that opening from its list. The lookup
  // can fail on its own, and that error is returned rather than read as the end of the suite.
  Result<std::optional<SharedOpening>> next_shared_opening() override {
    auto position = next_opening_position(suite_);
    if (!position) return std::nullopt;
    auto opening = suite_.openings->at(*position);
    if (!opening) return std::unexpected(std::move(opening).error());
    return std::optional<SharedOpening>(std::move(*opening));
  }
  Result<std::optional<Opening>> next_opening() override {
    return copied(vantorelle::next_opening(suite_));
  }
  Result<std::optional<Opening>> opening_by_index(std::uint64_t number) const override {
    return copied(vantorelle::opening_by_index(suite_, number));
  }
  std::optional<std::size_t> take_wrap_notice() override {
    // Each wrap notice is reported once, because reading it also clears it.
    return std::exchange(suite_.wrap_notice, std::nullopt);
  }
  std::size_t size() const override { return suite_.openings->size(); }

 private:
  OpeningSuite suite_;
};

// The generated positions pass through a file of the run directory named after this process: a
// file a killed run left there is known by its name and removed by the next.
constexpr std::string_view kGenfensSpoolPrefix = ".genfens-";

// Once whole they stay in the run directory under a name that tells the request they answer, so
// that a resumed tournament plays the same openings however the engine would answer again.
constexpr std::string_view kKeptGenfensPrefix = ".genfens-list-";
constexpr std::string_view kKeptGenfensSuffix = ".epd";

// Each input that can change the engine's answer goes into the hashed text, one per line. A
// changed command, argument, count, book, seed or variant therefore gives a different name, and
// the old file is not reused. For example, a hash of 255 gives .genfens-list-00000000000000ff.epd.
std::string kept_genfens_name(const EngineProfile& engine, const GenfensRequest& request,
                              std::uint64_t seed, VariantKind variant) {
  std::string request_text = fmt::format("{}\n{}\n", engine.name, engine.cmd);
  for (const std::string& arg : engine.args) request_text += arg + "\n";
  request_text += fmt::format("{}\n{}\n{}\n{}", request.count, request.book.value_or(""), seed,
                              static_cast<int>(variant));
  return fmt::format("{}{:016x}{}", kKeptGenfensPrefix, fnv1a_64(request_text), kKeptGenfensSuffix);
}

Result<std::shared_ptr<const OpeningList>> spooled_engine_fens(const EngineProfile& engine,
                                                               const GenfensRequest& request,
                                                               std::uint64_t seed,
                                                               VariantKind variant,
                                                               const std::filesystem::path& dir) {
  const std::filesystem::path kept = dir / kept_genfens_name(engine, request, seed, variant);
  auto kept_list = kept_engine_openings(engine, variant, kept);
  if (!kept_list) return std::unexpected(std::move(kept_list).error());
  // A kept list for the same request is reused as it stands. A failure reading it is returned
  // rather than answered by generating again.
  if (*kept_list) return std::move(**kept_list);
  // Only when nothing matches are kept lists of other requests and spools left by killed runs
  // cleared. Then any file at this process's spool path is removed, so none of its earlier content
  // remains.
  remove_kept_engine_openings(dir);
  platform::remove_stale_leftovers(dir, kGenfensSpoolPrefix, std::filesystem::file_type::regular);
  const std::filesystem::path spool =
      dir / fmt::format("{}{}", kGenfensSpoolPrefix, platform::current_process_id());
  std::error_code ec;
  std::filesystem::remove(spool, ec);
  return spooled_engine_openings(engine, request.count, seed, request.book, variant, spool, kept);
}

}  // namespace

bool is_kept_engine_openings_name(std::string_view name) {
  return name.starts_with(kKeptGenfensPrefix) && name.ends_with(kKeptGenfensSuffix);
}

bool holds_kept_engine_openings(const std::filesystem::path& dir) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (is_kept_engine_openings_name(it->path().filename().string())) return true;
  }
  return false;
}

void remove_kept_engine_openings(const std::filesystem::path& dir) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (!is_kept_engine_openings_name(it->path().filename().string())) continue;
    // Each removal has its own error code, so one failed removal neither stops the walk nor is
    // reported.
    std::error_code removed;
    std::filesystem::remove(it->path(), removed);
  }
}

OpeningServices standard_opening_services() {
  return OpeningServices{
      .load_suite = [](const OpeningsConfig& table, std::uint64_t seed,
                       VariantKind variant) -> Result<std::unique_ptr<OpeningSource>> {
        auto suite = load_opening_suite(table, seed, variant);
        // A load failure is returned as it is. A listed suite is built without a failure path, so
        // new_suite returns its source directly.
        if (!suite) return std::unexpected(std::move(suite).error());
        return std::make_unique<SuiteSource>(std::move(*suite));
      },
      .new_suite = [](std::shared_ptr<const OpeningList> openings, BookOrder order,
                      std::size_t start, ExhaustionPolicy exhaustion,
                      std::uint64_t seed) -> std::unique_ptr<OpeningSource> {
        return std::make_unique<SuiteSource>(
            new_opening_suite(std::move(openings), order, start, exhaustion, seed));
      },
      .generate_fens = spooled_engine_fens,
  };
}

}  // namespace vantorelle
