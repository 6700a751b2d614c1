// The result of an operating-system call: a value or the OS error that prevented it.
#pragma once

#include <expected>

#include "error.hpp"

namespace vantorelle::platform {

template <typename T>
using IoResult = std::expected<T, IoError>;

}  // namespace vantorelle::platform
