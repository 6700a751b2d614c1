// The formatting engine of {fmt}, compiled once.
//
// fmt::format_to (and the other calls that format into a buffer rather than return a string)
// runs a template that instantiates the whole of {fmt}'s formatting engine, about 80 KB of code
// and three seconds of compiling in every unit that calls it. {fmt} 9 compiles it into its library
// (core/fmt here) but does not declare it extern, as later versions do: a file that formats into a
// buffer includes this header, and uses that one copy.
#pragma once

#include <fmt/format.h>

FMT_BEGIN_NAMESPACE
namespace detail {

extern template FMT_API void vformat_to(buffer<char>&, string_view,
                                        basic_format_args<FMT_BUFFER_CONTEXT(char)>, locale_ref);

}  // namespace detail
FMT_END_NAMESPACE
