/*
 * Reads and rewrites the header fields of page 0. Part of the page, from kEncodedOffset on, is
 * XORed with an RC4 key stream of a fixed key: Decoded makes a plain copy, and StoreDecoded codes
 * a copy and writes it back over the page. Each public function first calls LayoutOf to pick the
 * Jet 3 or Jet 4 layout. On Jet 4 the password field is also XORed with a mask taken from the
 * creation date, so a new date means re-masking the password.
 */
#include "header.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "errors.h"
#include "le.h"
#include "text/utf16.h"
#include "text/windows1252.h"

namespace jet {
namespace {

// Jet 4 holds 20 UCS-2 characters; Jet 3 holds 20 code-page bytes.
constexpr int kPasswordBytesJet4 = 40;
constexpr int kPasswordBytesJet3 = 20;

// The decoded copy of the coded region of page 0.
std::vector<uint8_t> Decoded(std::span<const uint8_t> page0, const format::Layout& layout) {
  std::vector<uint8_t> out(page0.begin(),
                           page0.begin() + format::kEncodedOffset + layout.header_encoded_size);
  Rc4Xor(format::kHeaderRc4Key,
         std::span<uint8_t>(out).subspan(format::kEncodedOffset, layout.header_encoded_size));
  return out;
}

void StoreDecoded(std::span<uint8_t> page0, const std::vector<uint8_t>& decoded,
                  const format::Layout& layout) {
  // The copy is coded so `decoded` stays plain; memcpy writes only up to the end of the coded
  // region and leaves the rest of the page as it was.
  std::vector<uint8_t> coded = decoded;
  Rc4Xor(format::kHeaderRc4Key,
         std::span<uint8_t>(coded).subspan(format::kEncodedOffset, layout.header_encoded_size));
  std::memcpy(page0.data(), coded.data(), coded.size());
}

// The mask is the date's integer part, truncated toward zero, as 32 bits: 36526.75 gives 36526. A
// non-finite date, or one outside int32 range, gives 0, which leaves the field unmasked.
uint32_t PasswordMask(const uint8_t* decoded) {
  double date = le::GetDouble(decoded + format::kCreationDateOffset);
  if (!std::isfinite(date) || date < -2147483648.0 || date > 2147483647.0) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(date));
}

const format::Layout& LayoutOf(std::span<const uint8_t> page0) {
  // sizeof kMagic counts the terminating NUL, so that byte must match too.
  if (page0.size() < 0x100 || std::memcmp(page0.data() + format::kMagicOffset, format::kMagic,
                                          sizeof format::kMagic) != 0) {
    ThrowDamaged("page 0 is not a Jet database header");
  }
  uint32_t version = le::Get32(page0.data() + format::kVersionOffset);
  if (version == format::kVersionJet3) return format::kJet3;
  if (version == format::kVersionJet4) return format::kJet4;
  ThrowDamaged("database format version " + std::to_string(version) + " is not Jet 3 or Jet 4");
}

void WritePasswordField(std::vector<uint8_t>& d, const format::Layout& layout,
                        const std::string& password) {
  uint8_t* field = d.data() + format::kPasswordOffset;
  // Jet 3 stores Windows-1252 bytes, cut to 20 and not masked.
  if (!layout.jet4) {
    const std::string code_page = text::Utf8ToWindows1252(password);
    std::memset(field, 0, kPasswordBytesJet3);
    std::memcpy(field, code_page.data(), std::min<size_t>(code_page.size(), kPasswordBytesJet3));
    return;
  }
  std::memset(field, 0, kPasswordBytesJet4);
  const std::u16string wide = text::Utf8ToUtf16(password);
  for (size_t i = 0; i < wide.size(); ++i) le::Put16(field + 2 * i, wide[i]);
  uint8_t mask[4];
  // The mask comes from the date already in `d`, so a caller changing the date must write it into
  // `d` before this call.
  le::Put32(mask, PasswordMask(d.data()));
  // All 40 bytes are masked, including the zero padding after the text.
  for (int i = 0; i < kPasswordBytesJet4; ++i) field[i] ^= mask[i % 4];
}

}  // namespace

void Rc4Xor(uint32_t key, std::span<uint8_t> data) {
  uint8_t k[4];
  // The 4-byte key, little-endian, is repeated across the 256-byte key schedule.
  le::Put32(k, key);
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + k[i % 4]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  for (size_t n = 0, i = 0, j = 0; n < data.size(); ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    data[n] ^= s[(s[i] + s[j]) & 0xFF];
  }
}

Header DecodeHeader(std::span<const uint8_t> page0) {
  const format::Layout& layout = LayoutOf(page0);
  std::vector<uint8_t> d = Decoded(page0, layout);
  Header h;
  h.layout = &layout;
  h.version = le::Get32(d.data() + format::kVersionOffset);
  h.code_page = le::Get16(d.data() + format::kCodePageOffset);
  h.encryption_key = le::Get32(d.data() + format::kEncryptionKeyOffset);
  const uint8_t* field = d.data() + format::kPasswordOffset;
  if (layout.jet4) {
    h.sort_order = le::Get16(d.data() + format::kJet4SortOrderOffset);
    // The sort version is the byte 3 past the start of the Jet 4 sort order.
    h.sort_version = d[format::kJet4SortOrderOffset + 3];
    h.creation_date = le::GetDouble(d.data() + format::kCreationDateOffset);
    uint8_t mask[4];
    le::Put32(mask, PasswordMask(d.data()));
    uint8_t plain[kPasswordBytesJet4];
    for (int i = 0; i < kPasswordBytesJet4; ++i) plain[i] = field[i] ^ mask[i % 4];
    size_t chars = 0;
    while (chars < kPasswordBytesJet4 / 2 && le::Get16(plain + 2 * chars) != 0) ++chars;
    h.password =
        text::Utf16ToUtf8(text::Utf16FromBytes(plain, 2 * chars, text::ByteOrder::kLittleEndian));
  } else {
    h.sort_order = le::Get16(d.data() + format::kJet3SortOrderOffset);
    size_t n = 0;
    while (n < kPasswordBytesJet3 && field[n] != 0) ++n;
    h.password = text::Windows1252ToUtf8(std::string_view(reinterpret_cast<const char*>(field), n));
  }
  return h;
}

void EncodePassword(std::span<uint8_t> page0, const std::string& password) {
  const format::Layout& layout = LayoutOf(page0);
  // The limit is counted in UTF-16 units for both versions; on Jet 3 the code-page form is then
  // cut to 20 bytes.
  if (text::Utf8ToUtf16(password).size() > kPasswordBytesJet4 / 2) throw errors::NotValidPassword();
  std::vector<uint8_t> d = Decoded(page0, layout);
  WritePasswordField(d, layout, password);
  StoreDecoded(page0, d, layout);
}

void EncodeCreationDate(std::span<uint8_t> page0, double date) {
  const format::Layout& layout = LayoutOf(page0);
  // Jet 3 keeps no creation date, so page 0 is left unchanged.
  if (!layout.jet4) return;
  // The password is read under the old date's mask, before the date changes.
  std::string password = DecodeHeader(page0).password;
  std::vector<uint8_t> d = Decoded(page0, layout);
  le::PutDouble(d.data() + format::kCreationDateOffset, date);
  WritePasswordField(d, layout, password);
  StoreDecoded(page0, d, layout);
}

}  // namespace jet
