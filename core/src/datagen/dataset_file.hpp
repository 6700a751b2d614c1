// Writing a dataset and its manifest as new files, never in place of anything that exists.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_result.hpp"

namespace vantorelle {

// Writes each line and a line feed into a new file at `temporary`, syncs it and moves it to
// `output` unless something exists there (AlreadyExists). The temporary file stays when a step
// fails after its creation, so a finished dataset is never lost to a late clash.
platform::IoResult<void> write_new_dataset(const std::filesystem::path& output,
                                           const std::filesystem::path& temporary,
                                           const std::vector<std::string>& lines);

// Creates `path` as a new file holding `text`; AlreadyExists when something is there.
platform::IoResult<void> write_new_file(const std::filesystem::path& path, std::string_view text);

}  // namespace vantorelle
