// gzip (RFC 1952) compression from one open file to another, and the check that a compressed file
// holds another's bytes, both streamed through fixed buffers.
#pragma once

#include "platform/io_result.hpp"

namespace vantorelle {

// Compresses all the data of `in` into `out` at deflate level 6. The header carries no file name,
// comment or extra field and a modification time of 0, so equal input gives equal output.
platform::IoResult<void> gzip_stream(int in, int out);

// Whether `gz` (read from its current position) is one complete gzip stream, its check value and
// length intact and nothing after it, whose data are exactly the bytes of `plain`. Read failures
// of either file are errors; anything else that is not such a copy is false.
platform::IoResult<bool> gzip_holds(int gz, int plain);

}  // namespace vantorelle
