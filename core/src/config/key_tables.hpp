// Where the keys of the tournament specification's tables belong: the headers of the tables below
// the top level that declare a key, for the answer to a key written in another table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantorelle {

// The headers, as written in a file ("[openings]", "[[engine]]", "[resources.cpus]"), of every
// table below the top level that declares `key`, in declaration order; empty when none does.
std::vector<std::string> tables_declaring(std::string_view key);

}  // namespace vantorelle
