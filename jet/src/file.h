// The file layer under the page cache: the bytes of a database file (a real
// file through the platform layer, or one in memory), and what the page cache
// hands to its write log (the journal) around each statement's writes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {
class File;
}

namespace jet {

// A run of bytes inside a page.
struct ByteRange {
  uint16_t offset;
  uint16_t length;
};

// One page a statement changes: its bytes before and after the statement,
// and the ranges where they differ (bytes between the ranges are equal).
struct PageChange {
  uint32_t page;
  const uint8_t* before;
  const uint8_t* after;
  std::span<const ByteRange> ranges;
};

// Appends to `out` the ranges where the n bytes at a and b differ, in
// 8-byte steps; ranges less than 32 bytes apart are joined. REQUIRES: n is a
// multiple of 8 and below 65536.
void AppendChangedRanges(const uint8_t* a, const uint8_t* b, size_t n, std::vector<ByteRange>& out);

// Tests only: when set, called after each write of WriteChanges (a range
// into a mapped file, a run of pages otherwise), so that a test can stop a
// writer in the middle of a statement.
extern void (*after_change_write_for_tests)();

// Random-access bytes of one file. Methods throw JetError on I/O failure.
class File {
 public:
  virtual ~File() = default;
  virtual uint64_t Size() = 0;
  // Reads exactly n bytes at offset; returns false when the file is shorter.
  virtual bool Read(uint64_t offset, size_t n, uint8_t* out) = 0;
  virtual void Write(uint64_t offset, const uint8_t* data, size_t n) = 0;
  // Writes the parts one after another from offset.
  virtual void Write(uint64_t offset, std::span<const std::span<const uint8_t>> parts);
  // Writes a statement's changed pages (each page's `after` bytes; the file
  // holds the `before` bytes outside the ranges). By default whole pages, a
  // run of neighbours in one write.
  virtual void WriteChanges(uint32_t page_size, std::span<const PageChange> changes);
  virtual void Truncate(uint64_t size) = 0;
  virtual void Sync() = 0;
  // Tells files apart that have the same name at different times (the
  // inode of a file on disk; 0 in memory).
  virtual uint64_t Identity() { return 0; }
  // Whether another process holds the file open for writing.
  virtual bool WriterActive() { return false; }
  // The open file on disk, for judging files beside it (their owner);
  // nullptr for a file in memory.
  virtual const platform::File* OnDisk() const { return nullptr; }
};

// A file on disk. Open throws "Could not find file" when missing; when
// writable, it takes an exclusive lock so that a second writer is refused
// with Jet's "already opened exclusively" error. A file the process may only
// read is opened for reading, as Jet does; *writable then becomes false.
std::unique_ptr<File> OpenDiskFile(const std::string& path, bool* writable);

// A file in memory (tests, fuzzing). The bytes are shared with the caller's
// vector only at construction.
std::unique_ptr<File> NewMemoryFile(std::vector<uint8_t> bytes);
// The current bytes of a memory file made by NewMemoryFile.
const std::vector<uint8_t>& MemoryFileBytes(const File& file);

// What a page cache tells the log that keeps its file recoverable (the
// journal, journal.h) around each statement's writes.
class WriteLog {
 public:
  virtual ~WriteLog() = default;
  // Before a statement's pages are written: count_before/count_after are the
  // file's page counts before and after the statement, `changes` every page
  // below count_before that it changes, in page order.
  virtual void BeforeWrite(uint32_t count_before, uint32_t count_after,
                           std::span<const PageChange> changes) = 0;
  // After they were written (page_count: the file's pages now).
  virtual void AfterWrite(uint32_t page_count) = 0;
  // The statement's pages, after BeforeWrite, were not all written and the
  // file was put back as before.
  virtual void Forget() = 0;
  // At close: the file is synced and the log is no longer needed.
  virtual void Finish() = 0;
};

}  // namespace jet
