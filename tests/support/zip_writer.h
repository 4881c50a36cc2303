// Writes small ZIP files for tests, with the faults the reader must refuse:
// a wrong CRC, an encrypted member, sizes over 2 GiB, ZIP64 markers,
// other compression methods, names in code page 437 or UTF-8.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct ZipEntry {
  ZipEntry(std::string name_bytes, std::string bytes, bool deflated = true)
      : name(std::move(name_bytes)), data(std::move(bytes)), deflate(deflated) {}
  // Changes for the faults, in the style ZipEntry("a.gpx", x).Crc(1).
  ZipEntry& Flags(std::uint16_t f) {
    flags = f;
    return *this;
  }
  ZipEntry& Method(std::uint16_t m) {
    method = m;
    return *this;
  }
  ZipEntry& Crc(std::uint32_t c) {
    crc = c;
    return *this;
  }
  ZipEntry& Size(std::uint32_t s) {
    size = s;
    return *this;
  }
  ZipEntry& Packed(std::string p) {
    compressed = std::move(p);
    return *this;
  }

  std::string name;  // the bytes of the name as stored
  std::string data;  // uncompressed
  bool deflate = true;
  std::uint16_t flags = 0;                // e.g. 1 << 11 (UTF-8 name), 1 (encrypted)
  std::optional<std::uint16_t> method;    // stored instead of 0 / 8
  std::optional<std::uint32_t> crc;       // stored instead of the right CRC
  std::optional<std::uint32_t> size;      // uncompressed size stored instead of the right one
  std::optional<std::string> compressed;  // stored instead of the packed data
};

struct ZipOptions {
  bool zip64_locator = false;  // a ZIP64 end-of-directory locator before the end record
  bool entries_ffff = false;   // the end record's entry counts at 0xFFFF
};

inline void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

inline std::string RawDeflate(const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string MakeZip(const std::vector<ZipEntry>& entries, const ZipOptions& options = {}) {
  std::string out, directory;
  for (const ZipEntry& e : entries) {
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::string packed = e.compressed ? *e.compressed
                               : e.deflate  ? RawDeflate(e.data)
                                            : e.data;
    const std::uint16_t method = e.method ? *e.method : e.deflate ? 8 : 0;
    const std::uint32_t crc =
        e.crc ? *e.crc
              : static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                 static_cast<uInt>(e.data.size())));
    const std::uint32_t size = e.size ? *e.size : static_cast<std::uint32_t>(e.data.size());
    const auto common = [&](std::string& h) {
      Put16(h, 20);  // version needed
      Put16(h, e.flags);
      Put16(h, method);
      Put16(h, 0x6000);  // 12:00
      Put16(h, 0x5988);  // 2024-12-08
      Put32(h, crc);
      Put32(h, static_cast<std::uint32_t>(packed.size()));
      Put32(h, size);
      Put16(h, static_cast<std::uint32_t>(e.name.size()));
      Put16(h, 0);  // extra
    };
    Put32(out, 0x04034b50);
    common(out);
    out += e.name;
    out += packed;
    Put32(directory, 0x02014b50);
    Put16(directory, 0x031E);  // made by: Unix, 3.0
    common(directory);
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory += e.name;
  }
  const std::uint32_t directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  if (options.zip64_locator) {
    Put32(out, 0x07064b50);
    Put32(out, 0);
    Put32(out, directory_offset);
    Put32(out, 0);
    Put32(out, 1);
  }
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  const std::uint32_t count =
      options.entries_ffff ? 0xFFFF : static_cast<std::uint32_t>(entries.size());
  Put16(out, count);
  Put16(out, count);
  Put32(out, static_cast<std::uint32_t>(directory.size()));
  Put32(out, directory_offset);
  Put16(out, 0);  // comment
  return out;
}

}  // namespace test_support
