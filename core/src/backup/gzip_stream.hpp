// gzip (RFC 1952) compression from one open file to another, streamed through fixed buffers.
#pragma once

#include "platform/io_result.hpp"

namespace vantorelle {

// Compresses all the data of `in` into `out` at deflate level 6. The header carries no file name,
// comment or extra field and a modification time of 0, so equal input gives equal output.
platform::IoResult<void> gzip_stream(int in, int out);

}  // namespace vantorelle
