/*
 * Helpers for index tests: an in-memory store of 4096-byte pages that records pages handed out for
 * writing and pages allocated, lookup of the fixtures folder, whole-file reading, and CSV rows
 * parsed from mdb-export output. Hex renders bytes as spaced uppercase pairs, the form expected
 * keys are written in.
 */
#include "index_test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace jet::index::testing {

std::span<const uint8_t> MemoryPageStore::ReadPage(uint32_t page) {
  if (page >= page_count()) throw std::out_of_range("page outside the store");
  // The size_t cast keeps page × 4096 from wrapping in 32 bits.
  return {bytes_.data() + size_t{page} * 4096, 4096};
}

std::span<uint8_t> MemoryPageStore::WritePage(uint32_t page) {
  if (page >= page_count()) throw std::out_of_range("page outside the store");
  // Records each page handed out for writing, even if the caller never changes it.
  written.insert(page);
  return {bytes_.data() + size_t{page} * 4096, 4096};
}

uint32_t MemoryPageStore::AllocatePage(uint32_t usage_map) {
  // The new page's number is the count before growing, and its bytes start zeroed.
  uint32_t page = page_count();
  bytes_.resize(bytes_.size() + 4096, 0);
  allocations.emplace_back(page, usage_map);
  return page;
}

std::optional<std::string> FixturesDir() {
  std::string dir = TRAVOXA_FIXTURES_DIR;
  if (!std::filesystem::is_directory(dir + "/mdb")) return std::nullopt;
  return dir;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::vector<Field>> ExportRows(const std::string& file, const std::string& table) {
  // File and table are put in single quotes for the shell.
  std::string cmd = "mdb-export '" + file + "' '" + table + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run mdb-export");
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  if (pclose(pipe) != 0) throw std::runtime_error("mdb-export failed on " + file);

  std::vector<std::vector<Field>> rows;
  std::vector<Field> row;
  size_t i = 0;
  bool header = true;
  while (i < text.size()) {
    Field field;
    // Quoted field: a doubled quote stands for one quote character; the closing quote ends the
    // field.
    if (text[i] == '"') {
      std::string value;
      for (++i; i < text.size(); ++i) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            value.push_back('"');
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          value.push_back(text[i]);
        }
      }
      field = value;
    } else {
      size_t end = text.find_first_of(",\n", i);
      if (end == std::string::npos) end = text.size();
      // An unquoted empty field stays without a value, which tests read as NULL. A quoted ""
      // becomes an empty string instead.
      if (end > i) field = text.substr(i, end - i);
      i = end;
    }
    row.push_back(field);
    if (i >= text.size() || text[i] == '\n') {
      // The first line holds the column names and is dropped.
      if (!header) rows.push_back(row);
      header = false;
      row.clear();
    }
    // Steps over the comma or newline that ended the field.
    ++i;
  }
  return rows;
}

std::string Hex(std::span<const uint8_t> bytes) {
  std::string out;
  char buf[4];
  for (uint8_t b : bytes) {
    // buf holds two hex digits, a space and the terminating NUL.
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  // Drops the trailing space; empty input gives an empty string.
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace jet::index::testing
