/*
 * Moves text between UTF-16 code units, their bytes in either order, UTF-8 and Windows-1252. Two
 * helpers carry the surrogate arithmetic: Next joins a high surrogate and a following low one into
 * one code point, and PutUtf16 splits a code point back into units. The forms that read bytes
 * build each unit from two bytes, choosing which byte is the low one by the order, and give U+FFFD
 * for an odd last byte. UTF-8 decoding and the code page mapping come from DecodeUtf8, AppendUtf8
 * and UnicodeToWindows1252.
 */
#include "text/utf16.h"

#include "text/utf8.h"
#include "text/windows1252.h"

namespace text {

namespace {

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The character at units[i] and how many units it takes; an unpaired
// surrogate is returned as it is, with length 1.
char32_t Next(std::u16string_view units, std::size_t i, std::size_t& length) {
  const char16_t u = units[i];
  // A high surrogate pairs only when a low one follows inside the view; otherwise it comes back
  // alone, and AppendUtf8 turns it into U+FFFD while UnicodeToWindows1252 turns it into '?'.
  if (IsHigh(u) && i + 1 < units.size() && IsLow(units[i + 1])) {
    length = 2;
    // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
  }
  length = 1;
  return u;
}

// Writes the code point's one or two units at out; returns how many.
std::size_t PutUtf16(char16_t* out, char32_t cp) {
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  // Example: 0x1F600 less 0x10000 is 0xF600; its top ten bits, 0x3D, give D83D and its low ten
  // bits, 0x200, give DE00.
  cp -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

}  // namespace

bool HasUtf16ByteOrderMark(std::string_view bytes, ByteOrder* order) {
  // Fewer than two bytes cannot hold a mark; *order is written only when a mark is found.
  if (bytes.size() < 2) return false;
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  const auto b1 = static_cast<unsigned char>(bytes[1]);
  if (b0 == 0xFF && b1 == 0xFE) {
    *order = ByteOrder::kLittleEndian;
    return true;
  }
  if (b0 == 0xFE && b1 == 0xFF) {
    *order = ByteOrder::kBigEndian;
    return true;
  }
  return false;
}

std::u16string Utf16FromBytes(const std::uint8_t* bytes, std::size_t size, ByteOrder order) {
  std::u16string out;
  // An odd size needs one more unit for the U+FFFD.
  out.reserve(size / 2 + size % 2);
  // first is the index of the low byte within each pair: the bytes 41 00 give U+0041 little-endian
  // but U+4100 big-endian.
  const int first = order == ByteOrder::kLittleEndian ? 0 : 1;
  // The condition i + 1 < size stops before an odd last byte, which is handled below.
  for (std::size_t i = 0; i + 1 < size; i += 2)
    out.push_back(static_cast<char16_t>(bytes[i + first] | (bytes[i + 1 - first] << 8)));
  if (size % 2 != 0) out.push_back(u'\uFFFD');
  return out;
}

std::u16string Utf16FromBytes(std::string_view bytes, ByteOrder order) {
  return Utf16FromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), order);
}

std::vector<std::uint8_t> Utf16LeBytes(std::u16string_view units) {
  std::vector<std::uint8_t> out;
  out.reserve(2 * units.size());
  for (const char16_t u : units) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view units) {
  std::string out;
  // Every unit gives at least one byte, so the size of the units is a lower bound for the output.
  out.reserve(units.size());
  // Next sets n on each call, so i advances by one unit, or by two for a surrogate pair.
  for (std::size_t i = 0, n = 0; i < units.size(); i += n) AppendUtf8(out, Next(units, i, n));
  return out;
}

std::string Utf16ToUtf8(std::string_view bytes, ByteOrder order) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // An odd last byte is not counted as a unit; it becomes U+FFFD after the loop.
  const std::size_t units = bytes.size() / 2;
  const int first = order == ByteOrder::kLittleEndian ? 0 : 1;
  const auto unit = [&](std::size_t i) {
    return static_cast<char16_t>(b[2 * i + first] | (b[2 * i + 1 - first] << 8));
  };
  std::string out;
  out.reserve(units + units / 2);
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    if (IsHigh(u) && i + 1 < units && IsLow(unit(i + 1))) {
      AppendUtf8(out,
                 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, u);  // an unpaired surrogate becomes U+FFFD
    }
  }
  if (bytes.size() % 2 != 0) AppendUtf8(out, 0xFFFD);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  // utf8.size() units are always enough: a one-, two- or three-byte sequence gives one unit, a
  // four-byte sequence gives two, and each ill-formed byte gives one U+FFFD. The string is then
  // cut to the count written.
  std::u16string out(utf8.size(), u'\0');
  out.resize(Utf8ToUtf16(utf8, out.data()));
  return out;
}

std::size_t Utf8ToUtf16(std::string_view utf8, char16_t* out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {  // ASCII, nearly every character
      out[n++] = byte;
      ++i;
      continue;
    }
    // An ill-formed byte becomes one U+FFFD and only that byte is skipped, so decoding starts
    // again at the next byte.
    const std::optional<Utf8Char> c = DecodeUtf8(utf8.substr(i));
    n += PutUtf16(out + n, c ? c->code_point : 0xFFFD);
    i += c ? c->length : 1;
  }
  return n;
}

std::string Utf16ToWindows1252(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  // A surrogate pair decodes to one code point above U+FFFF, which the code page lacks, so it
  // gives a single '?'.
  for (std::size_t i = 0, n = 0; i < units.size(); i += n)
    out.push_back(UnicodeToWindows1252(Next(units, i, n)));
  return out;
}

std::string Utf16LeToWindows1252(const std::uint8_t* bytes, std::size_t units) {
  std::string out;
  // bytes must hold 2 * units bytes; units counts code units, not bytes.
  out.reserve(units);
  const auto unit = [bytes](std::size_t i) {
    return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    // For a pair, the high surrogate u is still what gets mapped; as a surrogate it gives '?', so
    // the whole pair gives one '?'.
    if (IsHigh(u) && i + 1 < units && IsLow(unit(i + 1)))
      ++i;  // one character, not in the code page
    out.push_back(UnicodeToWindows1252(u));
  }
  return out;
}

}  // namespace text
