// zlib streams in memory: deflate and inflate with the window (zlib or gzip
// framing) the caller chooses.
#include "platform/files/vxZlib.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace vxZlib {
namespace {

// The output block each deflate call fills, and the most output one inflate call in Read is given.
constexpr size_t kChunk = 64 * 1024;

// zlib counts in 32-bit units; feed it at most this much at a time.
constexpr size_t kMaxFeed = UINT_MAX / 2;

// zlib's next_in is not const, but zlib only reads the input, so casting away const leaves the
// caller's bytes unchanged.
Bytef* In(std::string_view s) { return reinterpret_cast<Bytef*>(const_cast<char*>(s.data())); }

}  // namespace

uint32_t Crc32(uint32_t Crc, const void* Buffer, size_t Length) {
  // A null Buffer gives 0 whatever Crc is.
  if (!Buffer) return 0;
  const auto* p = static_cast<const Bytef*>(Buffer);
  uLong c = Crc;
  while (Length > 0) {
    // uInt is 32 bits, so the input goes in pieces: 5 GiB goes in two pieces of kMaxFeed bytes and
    // a rest.
    const size_t feed = std::min(Length, kMaxFeed);
    c = crc32(c, p, static_cast<uInt>(feed));
    p += feed;
    Length -= feed;
  }
  return static_cast<uint32_t>(c);
}

struct TDeflater::Stream {
  z_stream z{};
  // deflateEnd frees zlib's state when TDeflater's unique_ptr goes.
  ~Stream() { deflateEnd(&z); }
};

TDeflater::TDeflater(int level, int windowBits, TOut Out)
    : FStream(std::make_unique<Stream>()), FOut(std::move(Out)), FBuffer(kChunk, '\0') {
  if (deflateInit2(&FStream->z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EZCompressionError("compression error: cannot start the compressor");
}

TDeflater::~TDeflater() = default;

void TDeflater::Run(std::string_view input, int flush) {
  z_stream& z = FStream->z;
  do {
    const size_t feed = std::min(input.size(), kMaxFeed);
    z.next_in = In(input);
    z.avail_in = static_cast<uInt>(feed);
    // Only the last feed carries the caller's flush; earlier feeds of a huge input use Z_NO_FLUSH,
    // so a Finish cannot end the stream before all input is in.
    const int lastFlush = feed == input.size() ? flush : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(FBuffer.data());
      z.avail_out = static_cast<uInt>(FBuffer.size());
      rc = deflate(&z, lastFlush);
      if (rc == Z_STREAM_ERROR) throw EZCompressionError("compression error");
      if (z.avail_out < FBuffer.size()) FOut(std::string_view(FBuffer.data(), FBuffer.size() - z.avail_out));
    } while (z.avail_out == 0 || (lastFlush == Z_FINISH && rc != Z_STREAM_END));
    input.remove_prefix(feed);
  } while (!input.empty());
}

void TDeflater::Write(std::string_view input) {
  // An empty Write is skipped, so feeding nothing does not call deflate.
  if (!input.empty()) Run(input, Z_NO_FLUSH);
}

void TDeflater::Finish() { Run({}, Z_FINISH); }

std::string Deflate(std::initializer_list<std::string_view> parts, int level, int windowBits) {
  std::string out;
  TDeflater deflater(level, windowBits, [&](std::string_view Bytes) { out.append(Bytes); });
  for (std::string_view part : parts) deflater.Write(part);
  deflater.Finish();
  return out;
}

struct TInflater::Stream {
  z_stream z{};
  ~Stream() { inflateEnd(&z); }
};

TInflater::TInflater(std::string_view stream, int windowBits) : FStream(std::make_unique<Stream>()), FInput(stream) {
  if (inflateInit2(&FStream->z, windowBits) != Z_OK)
    throw EZDecompressionError("decompression error: cannot start the decompressor");
}

TInflater::~TInflater() = default;

size_t TInflater::Read(std::string& out, size_t count) {
  z_stream& z = FStream->z;
  size_t delivered = 0;
  while (delivered < count && !FEnded) {
    // New input is taken only when zlib has used all the previous feed, which keeps next_in inside
    // FInput's unread bytes.
    if (z.avail_in == 0 && !FInput.empty()) {
      const size_t feed = std::min(FInput.size(), kMaxFeed);
      z.next_in = In(FInput);
      z.avail_in = static_cast<uInt>(feed);
      FInput.remove_prefix(feed);
    }
    const size_t used = out.size();
    // For a count of 100000, the first call offers 65536 bytes of room and a later one the
    // remaining 34464; out is then cut to what inflate wrote.
    const size_t room = std::min(count - delivered, kChunk);
    out.resize(used + room);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    z.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t got = room - z.avail_out;
    out.resize(used + got);
    delivered += got;
    if (rc == Z_STREAM_END) {
      FEnded = true;
    } else if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR) {
      throw EZDecompressionError("decompression error: the data is damaged or no compressed stream");
    } else if (got == 0 && z.avail_in == 0 && FInput.empty()) {
      throw EZDecompressionError("decompression error: the stream ends early");
    }
  }
  return delivered;
}

}  // namespace vxZlib
