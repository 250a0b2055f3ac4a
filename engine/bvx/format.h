// Primitives shared by the bvx family of files: little-endian fixed-width
// integers, varints (unsigned LEB128, at most 10 bytes), zigzag for signed
// deltas, the one-byte-or-escaped flag form, and a Cursor that decodes them
// while distrusting every byte. A Cursor keeps its first failure; after it,
// every read returns 0, so a decoder can read a whole record and test once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace brevane::bvx {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kMaxVarint = 10;

// Writes the varint of v at p, which has room for kMaxVarint bytes;
// returns the end. For encoders that build a record in a buffer of their
// own and append it at once.
inline char* WriteVarint(char* p, std::uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<char>(v);
  return p;
}

// Appends the varint of v; returns the number of bytes written.
inline std::size_t PutVarint(std::string& out, std::uint64_t v) {
  char b[kMaxVarint];
  const auto n = static_cast<std::size_t>(WriteVarint(b, v) - b);
  out.append(b, n);
  return n;
}

inline std::size_t VarintLength(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

inline std::uint64_t ZigzagEncode(std::int64_t d) {
  return (static_cast<std::uint64_t>(d) << 1) ^
         static_cast<std::uint64_t>(d >> 63);
}
inline std::int64_t ZigzagDecode(std::uint64_t u) {
  return static_cast<std::int64_t>((u >> 1) ^ (0 - (u & 1)));
}

// Flag form: a value below 0x80 is one byte; any other is 0x80 + varint.
// Written at p, with room for 1 + kMaxVarint bytes; returns the end.
inline char* WriteFlags(char* p, std::uint64_t v) {
  if (v < 0x80) {
    *p++ = static_cast<char>(v);
    return p;
  }
  *p++ = static_cast<char>(0x80);
  return WriteVarint(p, v);
}

// The flag form of v appended to out.
inline void PutFlags(std::string& out, std::uint64_t v) {
  char b[1 + kMaxVarint];
  out.append(b, static_cast<std::size_t>(WriteFlags(b, v) - b));
}

inline void PutU16(std::string& out, std::uint16_t v) {
  char b[2];
  std::memcpy(b, &v, 2);  // little-endian host
  out.append(b, 2);
}
inline void PutU32(std::string& out, std::uint32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}
inline void PutU64(std::string& out, std::uint64_t v) {
  char b[8];
  std::memcpy(b, &v, 8);
  out.append(b, 8);
}

// Unaligned little-endian loads; the caller checks the bounds.
inline std::uint16_t LoadU16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline std::uint32_t LoadU32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline std::uint64_t LoadU64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void StoreU16(std::uint8_t* p, std::uint16_t v) {
  std::memcpy(p, &v, 2);
}
inline void StoreU32(std::uint8_t* p, std::uint32_t v) {
  std::memcpy(p, &v, 4);
}
inline void StoreU64(std::uint8_t* p, std::uint64_t v) {
  std::memcpy(p, &v, 8);
}

class Cursor {
 public:
  Cursor() = default;
  explicit Cursor(Bytes b) : p_(b.data()), end_(b.data() + b.size()) {}

  bool ok() const { return ok_; }
  void Fail() {
    ok_ = false;
    p_ = end_;
  }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
  const std::uint8_t* position() const { return p_; }

  // A varint; longer than 10 bytes, a 10th byte above 1, or truncated fails.
  std::uint64_t Varint() {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < kMaxVarint; ++i) {
      if (p_ == end_) {
        Fail();
        return 0;
      }
      std::uint8_t b = *p_++;
      if (i == kMaxVarint - 1 && b > 1) {
        Fail();
        return 0;
      }
      v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) return v;
    }
    Fail();
    return 0;
  }

  std::int64_t Zigzag() { return ZigzagDecode(Varint()); }

  // The flag form; a first byte above 0x80 fails.
  std::uint64_t Flags() {
    if (p_ == end_) {
      Fail();
      return 0;
    }
    std::uint8_t b = *p_++;
    if (b < 0x80) return b;
    if (b > 0x80) {
      Fail();
      return 0;
    }
    return Varint();
  }

  // n raw bytes as a view, or an empty view and failure when fewer remain.
  Bytes Take(std::uint64_t n) {
    if (!ok_ || n > remaining()) {
      Fail();
      return {};
    }
    Bytes out(p_, static_cast<std::size_t>(n));
    p_ += n;
    return out;
  }

 private:
  const std::uint8_t* p_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool ok_ = true;
};

inline std::string_view AsText(Bytes b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}
inline Bytes AsBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace brevane::bvx
