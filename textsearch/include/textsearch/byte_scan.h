// Finding one byte in a long text with SSE2 (where the machine has it), inline: the scans over a
// whole source stop at many nearby "<", where a library call per hit costs more than the search
// itself.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace travoxa::detail {

// First `c` in [p, end), or nullptr.
inline const char* FindByte(const char* p, const char* end, char c) {
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi8(c);
  while (end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, needle));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p)
    if (*p == c) return p;
  return nullptr;
}

#if defined(__SSE2__)
// The first position from p at which `hits` (a mask of the sixteen positions
// from its argument that match) sets a bit, searching while at least
// `needed` bytes remain from the position; where fewer remain, the position
// where the search stopped (the caller looks at the rest byte by byte).
template <class Hits>
const char* FirstHit(const char* p, const char* end, std::ptrdiff_t needed, Hits hits) {
  // Thirty-two positions a round: one test and one branch for both halves.
  while (end - p >= 31 + needed) {
    const unsigned mask = hits(p) | hits(p + 16) << 16;
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 32;
  }
  while (end - p >= 15 + needed) {
    const unsigned mask = hits(p);
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
  return p;
}

inline __m128i Load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Bit i set where p[i] == c, for the sixty-four bytes from p: a scan that
// stops at a byte that comes every few dozen bytes takes them from one mask
// instead of starting a search for each.
inline std::uint64_t ByteMask64(const char* p, char c) {
  const __m128i needle = _mm_set1_epi8(c);
  const auto part = [&](int at) {
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(Load16(p + at), needle))));
  };
  return part(0) | part(16) << 16 | part(32) << 32 | part(48) << 48;
}
#endif

// First i in [p, end - 1) with i[0] == a and i[1] with its 0x20 bit set
// equal to b1 or b2 (each with that bit set), or nullptr: a letter in either
// case for one comparison (and with it the byte 0x20 below it).
inline const char* FindPairFolded(const char* p, const char* end, char a, char b1, char b2) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i fold = _mm_set1_epi8(0x20);
  const __m128i vb1 = _mm_set1_epi8(b1);
  const __m128i vb2 = _mm_set1_epi8(b2);
  p = FirstHit(p, end, 2, [&](const char* at) {
    const __m128i second = _mm_or_si128(Load16(at + 1), fold);
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(Load16(at), va),
                      _mm_or_si128(_mm_cmpeq_epi8(second, vb1), _mm_cmpeq_epi8(second, vb2)))));
  });
#endif
  for (; end - p >= 2; ++p)
    if (p[0] == a && ((p[1] | 0x20) == b1 || (p[1] | 0x20) == b2)) return p;
  return nullptr;
}

// First i in [p, end - 1) with i[0] == a and i[1] equal to b1 or b2, or
// nullptr. Two-byte candidates are rare in markup, so this skips far more
// than a search for the first byte alone.
inline const char* FindPair(const char* p, const char* end, char a, char b1, char b2) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb1 = _mm_set1_epi8(b1);
  const __m128i vb2 = _mm_set1_epi8(b2);
  p = FirstHit(p, end, 2, [&](const char* at) {
    const __m128i second = Load16(at + 1);
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(Load16(at), va),
                      _mm_or_si128(_mm_cmpeq_epi8(second, vb1), _mm_cmpeq_epi8(second, vb2)))));
  });
#endif
  for (; end - p >= 2; ++p)
    if (p[0] == a && (p[1] == b1 || p[1] == b2)) return p;
  return nullptr;
}

// Index of the first occurrence of `needle` (at least 2 bytes) at or after
// `from`, or npos.
inline std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from) {
  if (from > text.size() || text.size() - from < needle.size()) return std::string_view::npos;
  const char* const end = text.data() + text.size();
  for (const char* p = text.data() + from;;) {
    p = FindPair(p, end, needle[0], needle[1], needle[1]);
    if (p == nullptr || static_cast<std::size_t>(end - p) < needle.size())
      return std::string_view::npos;
    if (std::memcmp(p + 2, needle.data() + 2, needle.size() - 2) == 0)
      return static_cast<std::size_t>(p - text.data());
    ++p;
  }
}

}  // namespace travoxa::detail
