// Little-endian encoding and decoding of the integers and floats stored in
// Jet pages, and the one big-endian field: the row pointer of index entries
// (index keys are big-endian too and are encoded by the index code).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace jet::le {

// On a little-endian machine an integer's bytes are already in file order:
// the 16-, 32- and 64-bit fields are then copied whole.
inline constexpr bool kHostLittleEndian = std::endian::native == std::endian::little;

inline uint16_t Get16(const uint8_t* p) {
  if constexpr (kHostLittleEndian) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Get24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16);
}
inline uint32_t Get32(const uint8_t* p) {
  if constexpr (kHostLittleEndian) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  return Get24(p) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Get64(const uint8_t* p) {
  if constexpr (kHostLittleEndian) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  return static_cast<uint64_t>(Get32(p)) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}
// A word in the host's byte order: checksums over raw bytes that only the
// machine that wrote them reads back (the journal's) take the bytes as they lie.
inline uint64_t GetHost64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline int16_t GetI16(const uint8_t* p) { return static_cast<int16_t>(Get16(p)); }
inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(Get32(p)); }
inline int64_t GetI64(const uint8_t* p) { return static_cast<int64_t>(Get64(p)); }
inline float GetFloat(const uint8_t* p) {
  uint32_t bits = Get32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
inline double GetDouble(const uint8_t* p) {
  uint64_t bits = Get64(p);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

inline void Put16(uint8_t* p, uint16_t v) {
  if constexpr (kHostLittleEndian) {
    std::memcpy(p, &v, 2);
    return;
  }
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}
inline void Put32(uint8_t* p, uint32_t v) {
  if constexpr (kHostLittleEndian) {
    std::memcpy(p, &v, 4);
    return;
  }
  Put24(p, v);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void Put64(uint8_t* p, uint64_t v) {
  if constexpr (kHostLittleEndian) {
    std::memcpy(p, &v, 8);
    return;
  }
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void PutFloat(uint8_t* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  Put32(p, bits);
}
inline void PutDouble(uint8_t* p, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  Put64(p, bits);
}

// Row pointer: byte 0 row number, bytes 1-3 page number.
inline uint32_t RowPointerPage(uint32_t rp) { return rp >> 8; }
inline uint32_t RowPointerRow(uint32_t rp) { return rp & 0xFF; }
inline uint32_t MakeRowPointer(uint32_t page, uint32_t row) { return (page << 8) | (row & 0xFF); }

// Index entries store a row pointer big-endian as 3 bytes of page and 1 of
// row, and a node entry's child page as 4 big-endian bytes.
inline uint32_t GetIndexRowPointer(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
          static_cast<uint32_t>(p[2]) << 8) |
         p[3];
}
inline void PutIndexRowPointer(uint8_t* p, uint32_t row_pointer) {
  const uint32_t page = RowPointerPage(row_pointer);
  p[0] = static_cast<uint8_t>(page >> 16);
  p[1] = static_cast<uint8_t>(page >> 8);
  p[2] = static_cast<uint8_t>(page);
  p[3] = static_cast<uint8_t>(RowPointerRow(row_pointer));
}
inline uint32_t GetBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void PutBig32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

}  // namespace jet::le
