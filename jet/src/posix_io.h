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

// Flushes the file's data (and the size) to the disk. This includes bytes
// written through a shared mapping (Linux keeps one page cache for both).
void SyncData(int fd, const std::string& path);

// A shared read-write mapping of a file from its start, so that bytes are
// written by copying them, without a system call. Copied bytes are in the
// file's page cache at once, as with pwrite: other processes read them and a
// process killed after the copy leaves them. The mapping reserves address
// space for the file to grow into; only bytes below the file's end may be
// touched (past it a copy fails with SIGBUS). Where the address space has 32
// bits or the file system cannot map the file, Cover() gives nullptr and the
// caller writes with pwritev.
class Mapping {
 public:
  Mapping() = default;
  ~Mapping();
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  // The mapped start of the file, with at least `end` bytes mapped, or
  // nullptr when it cannot be mapped.
  uint8_t* Cover(int fd, uint64_t end);
  void Unmap();

 private:
  uint8_t* base_ = nullptr;
  uint64_t length_ = 0;  // bytes of address space mapped
  bool failed_ = false;
};

}  // namespace jet::posix
