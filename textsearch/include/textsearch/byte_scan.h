// Finding one byte in a long text with SSE2 (where the machine has it), inline: the scans over a
// whole source stop at many nearby "<", where a library call per hit costs more than the search
// itself.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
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

// First i in [p, end - 1) with i[0] == a and i[1] equal to b1 or b2, or
// nullptr. Two-byte candidates are rare in markup, so this skips far more
// than a search for the first byte alone.
inline const char* FindPair(const char* p, const char* end, char a, char b1, char b2) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb1 = _mm_set1_epi8(b1);
  const __m128i vb2 = _mm_set1_epi8(b2);
  const auto hits = [&](const char* at) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(first, va),
                      _mm_or_si128(_mm_cmpeq_epi8(second, vb1), _mm_cmpeq_epi8(second, vb2)))));
  };
  // Thirty-two positions a round: one test and one branch for both halves.
  while (end - p >= 33) {
    const unsigned mask = hits(p) | hits(p + 16) << 16;
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 32;
  }
  while (end - p >= 17) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i hit =
        _mm_and_si128(_mm_cmpeq_epi8(first, va),
                      _mm_or_si128(_mm_cmpeq_epi8(second, vb1), _mm_cmpeq_epi8(second, vb2)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; end - p >= 2; ++p)
    if (p[0] == a && (p[1] == b1 || p[1] == b2)) return p;
  return nullptr;
}

// The same with i[1] equal to b1, b2 or b3.
inline const char* FindPair(const char* p, const char* end, char a, char b1, char b2, char b3) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb1 = _mm_set1_epi8(b1);
  const __m128i vb2 = _mm_set1_epi8(b2);
  const __m128i vb3 = _mm_set1_epi8(b3);
  const auto hits = [&](const char* at) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpeq_epi8(first, va),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(second, vb1), _mm_cmpeq_epi8(second, vb2)),
                     _mm_cmpeq_epi8(second, vb3)))));
  };
  while (end - p >= 33) {
    const unsigned mask = hits(p) | hits(p + 16) << 16;
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 32;
  }
  while (end - p >= 17) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i hit = _mm_and_si128(
        _mm_cmpeq_epi8(first, va),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(second, vb1), _mm_cmpeq_epi8(second, vb2)),
                     _mm_cmpeq_epi8(second, vb3)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; end - p >= 2; ++p)
    if (p[0] == a && (p[1] == b1 || p[1] == b2 || p[1] == b3)) return p;
  return nullptr;
}

// First i in [p, end - 1) with i[0] == a and either i[1] == b, or i[1] == c
// and i[2] == d; or nullptr. Finds the start tags of one name and the end
// tags of another without stopping at every "</".
inline const char* FindTagPair(const char* p, const char* end, char a, char b, char c, char d) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c);
  const __m128i vd = _mm_set1_epi8(d);
  while (end - p >= 18) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    const __m128i hit = _mm_and_si128(
        _mm_cmpeq_epi8(first, va),
        _mm_or_si128(_mm_cmpeq_epi8(second, vb),
                     _mm_and_si128(_mm_cmpeq_epi8(second, vc), _mm_cmpeq_epi8(third, vd))));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; end - p >= 2; ++p)
    if (p[0] == a && (p[1] == b || (p[1] == c && end - p >= 3 && p[2] == d))) return p;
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
