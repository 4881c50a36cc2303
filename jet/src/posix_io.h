// Whole reads and writes on POSIX file descriptors: retried after
// interruptions and short counts, failures reported as Jet's disk error
// naming the file. Used by the database file and its journal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace jet::posix {

// Writes the parts one after another from offset (one pwritev where they fit
// into one call).
void WriteAll(int fd, uint64_t offset, std::span<const std::span<const uint8_t>> parts,
              const std::string& path);
void WriteAll(int fd, uint64_t offset, std::span<const uint8_t> data, const std::string& path);

// Reads exactly out.size() bytes at offset; false when the file ends before.
bool ReadAll(int fd, uint64_t offset, std::span<uint8_t> out, const std::string& path);

// Flushes the file's data (and the size) to the disk.
void SyncData(int fd, const std::string& path);

}  // namespace jet::posix
