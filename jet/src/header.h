// Page 0, the database header: the RC4-coded region, format version, code
// page, sort order, creation date and the database password.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "format.h"

namespace jet {

struct Header {
  const format::Layout* layout = &format::kJet4;
  uint32_t version = format::kVersionJet4;
  uint16_t code_page = 1252;
  uint16_t sort_order = 0x0409;  // LCID of the default text sort order
  uint8_t sort_version = 0;
  double creation_date = 0;     // Jet 4 only
  uint32_t encryption_key = 0;  // non-zero: pages are RC4-encrypted
  std::string password;         // UTF-8; empty for none
};

// XORs `data` with the RC4 key stream of the 4-byte key (coding and decoding
// are the same operation).
void Rc4Xor(uint32_t key, std::span<uint8_t> data);

// Reads the header from the first bytes of the file (at least 0x100 bytes
// of page 0). Throws DamagedFile when the magic or version is not Jet 3/4.
Header DecodeHeader(std::span<const uint8_t> page0);

// Stores a new password into page 0 as the file holds it (coded region),
// masked with the page's creation date (Jet 4). Throws JetError when the
// password is longer than 20 characters.
void EncodePassword(std::span<uint8_t> page0, const std::string& password);

// Stores a new creation date into page 0 (Jet 4) and re-masks the password
// with it, keeping the password.
void EncodeCreationDate(std::span<uint8_t> page0, double date);

}  // namespace jet
