# Sourced by the scripts that run sanitized programs. The sanitizers name the functions and lines
# of a report through llvm-symbolizer, but do not find Debian's (a link to a versioned build) in
# PATH on their own: it is named to them. Without one, reports show bare addresses.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] &&
   symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer); then
  export ASAN_SYMBOLIZER_PATH=$symbolizer
fi
