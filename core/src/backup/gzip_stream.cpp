#include "backup/gzip_stream.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <array>
#include <string_view>

#include "platform/fd.hpp"
#include "platform/file_ops.hpp"

namespace vantorelle {
namespace {

constexpr int kLevel = 6;
constexpr int kGzipWindowBits = 15 + 16;  // the largest window, with a gzip wrapper
constexpr int kMemLevel = 8;

IoError zlib_error(int code) {
  return IoError::custom(IoError::Kind::Other,
                         fmt::format("gzip compression failed (zlib {})", code));
}

class Deflater {
 public:
  Deflater() {
    status_ =
        deflateInit2(&stream_, kLevel, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
  }
  ~Deflater() {
    if (status_ == Z_OK) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool ready() const { return status_ == Z_OK; }
  int status() const { return status_; }

  // Feeds `data` (finishing the stream when `finish`) and writes all output to `out`.
  platform::IoResult<void> feed(std::string_view data, bool finish, int out) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream_.avail_in = static_cast<uInt>(data.size());
    for (;;) {
      stream_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
      stream_.avail_out = static_cast<uInt>(buffer_.size());
      int code = deflate(&stream_, finish ? Z_FINISH : Z_NO_FLUSH);
      if (code == Z_STREAM_ERROR) return std::unexpected(zlib_error(code));
      size_t produced = buffer_.size() - stream_.avail_out;
      if (auto written = platform::write_all(out, std::string_view(buffer_.data(), produced));
          !written) {
        return written;
      }
      if (finish ? code == Z_STREAM_END : stream_.avail_out != 0) return {};
    }
  }

 private:
  z_stream stream_{};
  int status_ = Z_OK;
  std::array<char, 65536> buffer_{};
};

}  // namespace

platform::IoResult<void> gzip_stream(int in, int out) {
  Deflater deflater;
  if (!deflater.ready()) return std::unexpected(zlib_error(deflater.status()));
  std::array<char, 65536> input;
  auto fed = platform::read_pieces(in, input, [&](std::span<const char> piece) {
    return deflater.feed(std::string_view(piece.data(), piece.size()), false, out);
  });
  if (!fed) return fed;
  return deflater.feed({}, true, out);
}

}  // namespace vantorelle
