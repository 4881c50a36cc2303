// Helpers for the index tests: an in-memory page store, fixture files, and
// the rows of a fixture table as mdb-export prints them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "index/index_page.h"
#include "page_store.h"
#include "shared_fixtures.h"

namespace jet::index::testing {

// Byte keys in index order, for sets and maps of keys (index::CompareEntries;
// std::vector's own comparison makes GCC 12 report a false
// -Wstringop-overread at -O3).
struct KeyLess {
  bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
    return CompareEntries(a, 0, b, 0) < 0;
  }
};

// Pages in memory; AllocatePage appends a zeroed page and records which
// usage map it was given for.
class MemoryPageStore : public PageStore {
 public:
  MemoryPageStore() = default;
  explicit MemoryPageStore(std::vector<uint8_t> file) : bytes_(std::move(file)) {}

  const format::Layout& layout() const override { return format::kJet4; }
  uint32_t page_count() const override { return static_cast<uint32_t>(bytes_.size() / 4096); }
  std::span<const uint8_t> ReadPage(uint32_t page) override;
  std::span<uint8_t> WritePage(uint32_t page) override;
  uint32_t AllocatePage(uint32_t usage_map) override;

  // Pages given out by AllocatePage, with the usage map each was marked in.
  std::vector<std::pair<uint32_t, uint32_t>> allocations;
  std::set<uint32_t> written;
  std::vector<uint8_t> bytes_;
};

// The fixtures folder, or nullopt (tests then skip).
std::optional<std::string> FixturesDir();
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);

// One field of an mdb-export row: nullopt for NULL (an empty unquoted field).
using Field = std::optional<std::string>;
// Runs mdb-export on a table and parses its CSV (quoted texts, doubled
// quotes, line breaks inside quotes). The header line is dropped. Text is UTF-8.
std::vector<std::vector<Field>> ExportRows(const std::string& file, const std::string& table);

std::string Hex(std::span<const uint8_t> bytes);

}  // namespace jet::index::testing
