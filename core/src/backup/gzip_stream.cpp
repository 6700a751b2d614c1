#include "backup/gzip_stream.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <string_view>

#include "platform/fd.hpp"
#include "platform/file_io.hpp"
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

  // Feeds `data` and writes the output it gives to `out`.
  platform::IoResult<void> feed(std::string_view data, int out) {
    return deflate_to(data, Z_NO_FLUSH, out);
  }

  // Ends the stream and writes the rest of the output to `out`.
  platform::IoResult<void> finish(int out) { return deflate_to({}, Z_FINISH, out); }

 private:
  // `flush` is zlib's: Z_NO_FLUSH, or Z_FINISH to end the stream.
  platform::IoResult<void> deflate_to(std::string_view data, int flush, int out) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream_.avail_in = static_cast<uInt>(data.size());
    for (;;) {
      stream_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
      stream_.avail_out = static_cast<uInt>(buffer_.size());
      int code = deflate(&stream_, flush);
      if (code == Z_STREAM_ERROR) return std::unexpected(zlib_error(code));
      size_t produced = buffer_.size() - stream_.avail_out;
      if (auto written = platform::write_all(out, std::string_view(buffer_.data(), produced));
          !written) {
        return written;
      }
      if (flush == Z_FINISH ? code == Z_STREAM_END : stream_.avail_out != 0) return {};
    }
  }

  z_stream stream_{};
  int status_ = Z_OK;
  std::array<char, 65536> buffer_{};
};

// Inflates one gzip stream piece by piece and compares what comes out with the bytes of a plain
// file, in order.
class Comparer {
 public:
  explicit Comparer(int plain) : plain_(plain) {
    status_ = inflateInit2(&stream_, kGzipWindowBits);
  }
  ~Comparer() {
    if (status_ == Z_OK) inflateEnd(&stream_);
  }
  Comparer(const Comparer&) = delete;
  Comparer& operator=(const Comparer&) = delete;

  bool ready() const { return status_ == Z_OK; }
  int status() const { return status_; }

  platform::IoResult<void> feed(std::span<const char> data) {
    if (!same_) return {};
    if (ended_) {
      same_ = data.empty();
      return {};
    }
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream_.avail_in = static_cast<uInt>(data.size());
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(inflated_.data());
      stream_.avail_out = static_cast<uInt>(inflated_.size());
      const int code = inflate(&stream_, Z_NO_FLUSH);
      if (code == Z_BUF_ERROR) return {};  // every byte given is used: the next piece goes on
      if (code != Z_OK && code != Z_STREAM_END) {
        same_ = false;
        return {};
      }
      auto matched = matches_plain(inflated_.size() - stream_.avail_out);
      if (!matched) return std::unexpected(matched.error());
      if (!*matched) {
        same_ = false;
        return {};
      }
      if (code == Z_STREAM_END) {
        ended_ = true;
        same_ = stream_.avail_in == 0;
        return {};
      }
    } while (stream_.avail_out == 0 || stream_.avail_in != 0);
    return {};
  }

  // After the last piece: the stream ended and the plain file has nothing more.
  platform::IoResult<bool> holds() {
    if (!same_ || !ended_) return false;
    char extra;
    auto more = platform::read_at(plain_, offset_, std::span(&extra, 1));
    if (!more) return std::unexpected(more.error());
    return *more == 0;
  }

 private:
  // Whether the next `size` bytes of the plain file are the first `size` inflated ones.
  platform::IoResult<bool> matches_plain(size_t size) {
    auto got = platform::read_at(plain_, offset_, std::span(plain_bytes_.data(), size));
    if (!got) return std::unexpected(got.error());
    offset_ += *got;
    return *got == size && std::memcmp(plain_bytes_.data(), inflated_.data(), size) == 0;
  }

  int plain_;
  uint64_t offset_ = 0;
  z_stream stream_{};
  int status_ = Z_OK;
  bool ended_ = false;
  bool same_ = true;
  std::array<char, 65536> inflated_{};
  std::array<char, 65536> plain_bytes_{};
};

}  // namespace

platform::IoResult<bool> gzip_holds(int gz, int plain) {
  Comparer comparer(plain);
  if (!comparer.ready()) return std::unexpected(zlib_error(comparer.status()));
  std::array<char, 65536> input;
  auto fed = platform::read_pieces(
      gz, input, [&](std::span<const char> piece) { return comparer.feed(piece); });
  if (!fed) return std::unexpected(fed.error());
  return comparer.holds();
}

platform::IoResult<void> gzip_stream(int in, int out) {
  Deflater deflater;
  if (!deflater.ready()) return std::unexpected(zlib_error(deflater.status()));
  std::array<char, 65536> input;
  auto fed = platform::read_pieces(in, input, [&](std::span<const char> piece) {
    return deflater.feed(std::string_view(piece.data(), piece.size()), out);
  });
  if (!fed) return fed;
  return deflater.finish(out);
}

}  // namespace vantorelle
