// JSON for the whole program: value trees (json_value), the strict reader (json_reader), the
// compact and pretty writer with the one float format (json_writer), decoding into typed records
// with fixed failure texts (json_decode), and the scanner of the plain form for texts read
// by the million (json_scan).
#pragma once

#include "util/json_decode.hpp"
#include "util/json_reader.hpp"
#include "util/json_scan.hpp"
#include "util/json_value.hpp"
#include "util/json_writer.hpp"
