// The backup manifest: a manifest read from any text, written and read again, is the same
// manifest; every path it names is either refused or turned into plain names that stay below the
// backup; and verification against a small fixed backup succeeds only for a manifest naming
// exactly its files.
#include <set>

#include "backup/manifest.hpp"
#include "backup/verify.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace vantorelle;

// "a.txt" and "sub/b.txt", beside a manifest the verification must not count as a file. The
// seeds hold the manifest that describes them.
const std::filesystem::path& backup_dir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::create_directories(fuzz::scratch_dir() / "backup" / "sub");
    fuzz::write_scratch("backup/a.txt", "alpha\n");
    fuzz::write_scratch("backup/sub/b.txt", "beta\n");
    fuzz::write_scratch("backup/vantorelle-backup.json", "{}\n");
    return fuzz::scratch_dir() / "backup";
  }();
  return dir;
}

void check_path(const std::string& text) {
  auto names = safe_manifest_path(text);
  if (!names) return;
  fuzz::require(!names->empty(), "a safe path has a name");
  for (const std::string& name : *names) {
    fuzz::require(!name.empty() && name != "." && name != ".." &&
                      name.find_first_of("/\\") == std::string::npos,
                  "a safe path is plain names");
  }
  auto joined = manifest_path_text(*names);
  fuzz::require(joined.has_value(), "the names of a safe path are written");
  fuzz::require(safe_manifest_path(*joined) == names, "the written names read back the same");
  fuzz::require(!backup_path_less(*names, *names), "a path does not sort before itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto manifest = fuzz::read_round_trip(fuzz::as_text(data, size), read_backup_manifest,
                                        render_backup_manifest);
  if (!manifest) return 0;

  for (const BackupFile& file : manifest->files) check_path(file.path);

  if (!verify_backup_contents(backup_dir(), *manifest)) return 0;
  std::set<RelativePath> described;
  for (const BackupFile& file : manifest->files) described.insert(*safe_manifest_path(file.path));
  fuzz::require(manifest->files.size() == 2 &&
                    described == std::set<RelativePath>{{"a.txt"}, {"sub", "b.txt"}},
                "a verified manifest names exactly the backup's files");
  return 0;
}
